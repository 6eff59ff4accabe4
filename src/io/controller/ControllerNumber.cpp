/*
 * Recognises and converts numbers by one shared grammar. number_length does the scanning;
 * read_number demands that it cover the whole token, and json_number_tokens uses it to cut the
 * numbers out of a JSON text.
 */
#include "io/controller/ControllerNumber.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

namespace fuzzytune {

namespace {
bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::size_t digits_from(const std::string& text, std::size_t at) {
    std::size_t end = at;
    while (end < text.size() && is_digit(text[end])) {
        ++end;
    }
    return end;
}
}  // namespace

// Takes the longest valid prefix: each optional part is added only when a digit follows, so
// "1.5e-3" gives 6, "1.x" and "1e+" give 1, and "-" gives 0. After a leading 0 no digit is taken,
// so "01" gives 1.
std::size_t number_length(const std::string& text, std::size_t at) {
    std::size_t i = at;
    if (i < text.size() && text[i] == '-') {
        ++i;
    }
    if (i >= text.size() || !is_digit(text[i])) {
        return 0;
    }
    i = text[i] == '0' ? i + 1 : digits_from(text, i);
    if (i + 1 < text.size() && text[i] == '.' && is_digit(text[i + 1])) {
        i = digits_from(text, i + 1);
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t e = i + 1;
        if (e < text.size() && (text[e] == '+' || text[e] == '-')) {
            ++e;
        }
        if (e < text.size() && is_digit(text[e])) {
            i = digits_from(text, e);
        }
    }
    return i - at;
}

NumberReading read_number(const std::string& token) {
    NumberReading reading;
    // The grammar comes first because from_chars alone would also accept "inf", "nan", "01" and
    // "1.".
    if (token.empty() || number_length(token, 0) != token.size()) {
        reading.fault = NumberFault::not_a_number;
        return reading;
    }
    // from_chars rounds to nearest whatever the locale, and tells a result out of range.
    const auto result = std::from_chars(token.data(), token.data() + token.size(), reading.value);
    // from_chars leaves the value untouched here, so it does not say which end was passed: 1e999
    // is too large, 1e-999 too small.
    if (result.ec == std::errc::result_out_of_range) {
        // Which way it left the range, from the value strtod gives (HUGE_VAL or 0).
        reading.fault = std::fabs(std::strtod(token.c_str(), nullptr)) > 1 ? NumberFault::too_large
                                                                             : NumberFault::too_small;
    } else if (result.ec != std::errc() || result.ptr != token.data() + token.size()) {
        reading.fault = NumberFault::not_a_number;
    }
    return reading;
}

std::vector<std::string> json_number_tokens(const std::string& text) {
    std::vector<std::string> tokens;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '"') {
            // A string, escapes and all: digits in it are no numbers.
            for (++i; i < text.size() && text[i] != '"'; ++i) {
                // The character after a backslash is skipped, so an escaped quote does not end the
                // string early.
                if (text[i] == '\\') {
                    ++i;
                }
            }
            ++i;
        } else if (c == '-' || is_digit(c)) {
            const std::size_t length = number_length(text, i);
            if (length == 0) {
                break;  // a syntax error: the parser stops here too
            }
            tokens.push_back(text.substr(i, length));
            i += length;
        } else {
            ++i;
        }
    }
    return tokens;
}

}  // namespace fuzzytune
