#pragma once

#include <cstdio>
#include <string>

#include "io/Settings.hpp"

namespace fuzzytune {

// Reads lines of at most 99 characters (longer lines arrive in pieces) until one holds a
// base-10 integer followed directly by the line break; values beyond 32 bits saturate.
// At end of input returns the last conversion of this call (0 for a line without digits);
// throws Failure (exit status 2) naming `setting` when input ends before any line was read.
int getint(std::FILE* in, const char* setting);

// One whitespace-delimited token; throws Failure (exit status 2) when input ends first or the
// token holds a NUL byte.
std::string read_folder_token(std::FILE* in);

// The four integer prompts and their answers, in dialogue order.
Settings ask_settings(std::FILE* in, std::FILE* out);

// The folder prompt and its answer.
std::string ask_folder(std::FILE* in, std::FILE* out);

}  // namespace fuzzytune
