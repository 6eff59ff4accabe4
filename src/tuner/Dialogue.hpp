#pragma once

#include <cstdio>
#include <string>

#include "io/Settings.hpp"

namespace fuzzytune {

// The lines the dialogue's integer reader refused so far, for the message at end of input.
struct RefusedLines {
    int count = 0;
    std::string last;  // quoted and shortened, control characters made visible
};

// Reads lines until one holds a base-10 integer followed directly by the line break; values
// beyond 32 bits saturate. The line break is a line feed, with a carriage return right before
// it belonging to it. A line with more than 98 characters before its line break is refused
// whole, none of it converted. At end of input returns the last conversion of this call (0
// for a line without digits or a refused long one); throws Failure (exit status 2) naming
// `setting`, and the lines refused so far, when input ends before any line was read.
int getint(std::FILE* in, const char* setting, RefusedLines& refused);
int getint(std::FILE* in, const char* setting);

// One whitespace-delimited token; throws Failure (exit status 2) when input ends first or the
// token holds a NUL byte.
std::string read_folder_token(std::FILE* in);

// The four integer prompts and their answers, in dialogue order.
Settings ask_settings(std::FILE* in, std::FILE* out);

// The folder prompt and its answer.
std::string ask_folder(std::FILE* in, std::FILE* out);

}  // namespace fuzzytune
