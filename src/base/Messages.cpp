/*
 * Turns text into single-line messages: print_warning adds its tag and calls print_message, which
 * escapes, shortens and writes through escape_controls.
 */
#include "base/Messages.hpp"

#include <cstring>

namespace fuzzytune {

std::string escape_controls(const std::string& text, const char* also) {
    std::string out;
    out.reserve(text.size());
    for (const char byte : text) {
        // Where char is signed, UTF-8 bytes are negative and would pass the < 0x20 test below.
        const unsigned char c = static_cast<unsigned char>(byte);
        if (c == '\0') {
            out += "\\0";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c < 0x20 || c == 0x7f) {
            // High half first: 0x1b gives digits 1 and 11, so \x1b.
            const char digits[] = "0123456789abcdef";
            out += "\\x";
            out += digits[c >> 4];
            out += digits[c & 15];
        } else {
            // strchr also matches the terminator, but NUL was handled above.
            if (std::strchr(also, byte) != nullptr) {
                out += '\\';
            }
            out += byte;
        }
    }
    return out;
}

void print_message(std::FILE* err, const std::string& text) {
    std::string shown = escape_controls(text);
    // The limit counts bytes after escaping, without prefix or note: 16390 leaves out 6.
    if (shown.size() > kMaxMessageBytes) {
        // Only a message quoting hostile input gets this long: its end is left out.
        const std::size_t left_out = shown.size() - kMaxMessageBytes;
        shown.resize(kMaxMessageBytes);
        shown += "... (" + std::to_string(left_out) + " more bytes)";
    }
    const std::string line = kMessagePrefix + shown + "\n";
    std::fwrite(line.data(), 1, line.size(), err);
    std::fflush(err);
}

void print_warning(std::FILE* err, const std::string& text) { print_message(err, "warning: " + text); }

}  // namespace fuzzytune
