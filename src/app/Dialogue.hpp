#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "app/GivenAnswers.hpp"
#include "tuner/Settings.hpp"

namespace fuzzytune {

// Told why a line was refused as an answer ("not a whole number", "empty line", ...), for
// someone typing at a terminal.
using RefusalListener = std::function<void(const char* reason)>;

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
// Each refused line is counted in `refused` and its reason told to `listener`, when set.
int getint(std::FILE* in, const char* setting, RefusedLines& refused, const RefusalListener& listener = {});
int getint(std::FILE* in, const char* setting, const RefusalListener& listener = {});

// `text` judged as a typed line holding only it: the answer, or nothing when that line would
// be refused.
[[nodiscard]] std::optional<int> convert_answer(const std::string& text);

// One whitespace-delimited token; throws Failure (exit status 2) when input ends first or the
// token holds a NUL byte.
[[nodiscard]] std::string read_folder_token(std::FILE* in);

// The four integer prompts and their answers, in dialogue order; a given answer is taken
// without its prompt.
Settings ask_settings(std::FILE* in, std::FILE* out, const GivenAnswers& given = {},
                      const RefusalListener& listener = {});

// The folder prompt and its answer, unless it is given.
std::string ask_folder(std::FILE* in, std::FILE* out, const std::optional<std::string>& given = {});

}  // namespace fuzzytune
