#pragma once

#include <cstdio>
#include <string>

namespace fuzzytune {

// Every message on stderr starts with the program's name.
constexpr const char* kMessagePrefix = "fuzzytune: ";

// `text` with every control byte (0x00-0x1f, 0x7f) written out as \0, \t, \n, \r or \xNN,
// and every byte of `also` behind a backslash, so that text taken from input shows whole
// and on one line. Other bytes, UTF-8 included, stay as they are.
std::string escape_controls(const std::string& text, const char* also = "");

// The longest message shown whole: room for two paths of the longest length the system takes.
constexpr std::size_t kMaxMessageBytes = 16384;

// "fuzzytune: <text>" as one line, flushed at once; control bytes in `text` are escaped, and
// beyond kMaxMessageBytes of it the rest is only counted.
void print_message(std::FILE* err, const std::string& text);

// "fuzzytune: warning: <text>" as one line, flushed at once.
void print_warning(std::FILE* err, const std::string& text);

}  // namespace fuzzytune
