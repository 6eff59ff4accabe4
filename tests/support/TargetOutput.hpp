#pragma once

// What a program built for a small target printed (its hexadecimal words, the object's size),
// and a fixed-point export's stated scales.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace fuzzytune::testing {

// The hexadecimal words a target printed, one a line; simavr shows a line of the chip's serial
// output in colour, ended by '.', among lines of its own.
inline std::vector<std::string> words_of(const std::string& out) {
    std::vector<std::string> words;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        std::string plain;
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (line[i] == '\x1b') {
                i = line.find('m', i);  // a colour
                if (i == std::string::npos) {
                    break;
                }
            } else {
                plain += line[i];
            }
        }
        if (!plain.empty() && plain.back() == '.') {
            plain.pop_back();
        }
        if (!plain.empty() && plain.find_first_not_of("0123456789abcdef") == std::string::npos) {
            words.push_back(plain);
        }
    }
    return words;
}

// A fixed-point file's scale of a value: value = center + step * integer, from its comment.
struct FixedScale {
    double center = NAN;
    double step = NAN;
};
inline FixedScale fixed_scale(const std::string& text, const std::string& what) {
    FixedScale scale;
    const std::size_t at = text.find("   " + what + " = ");
    EXPECT_NE(at, std::string::npos) << what;
    if (at != std::string::npos) {
        char* end = nullptr;
        scale.center = std::strtod(text.c_str() + at + what.size() + 6, &end);
        scale.step = std::strtod(end + 3, nullptr);  // past " + "
    }
    return scale;
}

// The size of code and constants avr-size printed for an object (its first column).
inline unsigned long object_size(const std::string& avr_size_output) {
    std::istringstream size(avr_size_output);
    std::string header;
    std::getline(size, header);
    unsigned long text_bytes = 0;
    size >> text_bytes;
    return text_bytes;
}

}  // namespace fuzzytune::testing
