#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "io/Settings.hpp"

namespace fuzzytune {

// Told why a line was refused as an answer ("not a whole number", "empty line", ...), for
// someone typing at a terminal.
using RefusalListener = std::function<void(const char* reason)>;

// Reads lines of at most 99 characters (longer lines arrive in pieces) until one holds a
// base-10 integer followed directly by the line break; values beyond 32 bits saturate.
// At end of input returns the last conversion of this call (0 for a line without digits);
// throws Failure (exit status 2) naming `setting` when input ends before any line was read.
// Each refused line is reported to `refused`, when set.
int getint(std::FILE* in, const char* setting, const RefusalListener& refused = {});

// `text` judged as a typed line holding only it: the answer, or nothing when that line would
// be refused.
std::optional<int> convert_answer(const std::string& text);

// One whitespace-delimited token; throws Failure (exit status 2) when input ends first or the
// token holds a NUL byte.
std::string read_folder_token(std::FILE* in);

// Answers given beforehand (as options).
struct GivenAnswers {
    std::optional<std::int32_t> pop_size;
    std::optional<std::int32_t> mutation;
    std::optional<std::int32_t> new_pop;
    std::optional<std::int32_t> iteration;
};

// The four integer prompts and their answers, in dialogue order; a given answer is taken
// without its prompt.
Settings ask_settings(std::FILE* in, std::FILE* out, const GivenAnswers& given = {},
                      const RefusalListener& refused = {});

// The folder prompt and its answer, unless it is given.
std::string ask_folder(std::FILE* in, std::FILE* out, const std::optional<std::string>& given = {});

}  // namespace fuzzytune
