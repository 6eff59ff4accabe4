#pragma once

#include <cstdio>
#include <string>

namespace fuzzytune {

// Every message on stderr starts with the program's name.
constexpr const char* kMessagePrefix = "fuzzytune: ";

// "fuzzytune: <text>" as one line, flushed at once.
void print_message(std::FILE* err, const std::string& text);

// "fuzzytune: warning: <text>" as one line, flushed at once.
void print_warning(std::FILE* err, const std::string& text);

}  // namespace fuzzytune
