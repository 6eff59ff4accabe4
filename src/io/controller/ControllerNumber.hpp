#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace fuzzytune {

// The one grammar of a number in a controller file, in either form: JSON's,
//     [-] (0 | 1-9 digits) [. digits] [(e | E) [+ | -] digits]
// standing for the double nearest to its decimal value, sign included (so -0 is negative
// zero). A number too large for a double, or one that is not 0 but would read as 0, is
// refused rather than changed. Hexadecimal, inf, nan, a leading + or . are not numbers.

// The length of the number starting at `at` in `text`, as long as the grammar allows (0 when
// none starts there).
std::size_t number_length(const std::string& text, std::size_t at);

enum class NumberFault { none, not_a_number, too_large, too_small };

struct NumberReading {
    double value = 0;
    NumberFault fault = NumberFault::none;
};

// `token` whole as a number.
NumberReading read_number(const std::string& token);

// The number tokens of a JSON text, in the order the parser meets them. Only meaningful up to
// the first syntax error, which the parser reports before it reaches any later number.
std::vector<std::string> json_number_tokens(const std::string& text);

}  // namespace fuzzytune
