/*
 * Asks for the run's settings and output folder on a pair of C streams and converts the replies.
 * Each setting is read as a line by getint, which repeats until convert accepts one, while the
 * folder is read as a single whitespace-delimited token. Input is consumed strictly in the order
 * of the prompts, so answers can also be piped in. Ranges are not judged here beyond fitting an
 * int.
 */
#include "tuner/Dialogue.hpp"

#include <climits>

#include "io/Failure.hpp"

namespace fuzzytune {

namespace {
// Characters taken per line, the line break included, which leaves 98 for the answer itself.
constexpr int kLineCapacity = 99;

// Whitespace as the C locale's isspace has it.
bool is_space(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The value is filled in even for a refused line that starts with a number, because getint may
// fall back on it when input ends.
struct Conversion {
    int value = 0;
    bool accepted = false;
    const char* reason = nullptr;  // why a refused line was refused
};

bool only_blanks(const char* text) {
    for (; *text != '\0' && *text != '\n'; ++text) {
        if (!is_space(static_cast<unsigned char>(*text))) {
            return false;
        }
    }
    return true;
}

// Base-10 conversion as strtol does it, on the text up to the first NUL.
Conversion convert(const char* text) {
    int i = 0;
    while (is_space(static_cast<unsigned char>(text[i]))) {
        ++i;
    }
    bool negative = false;
    if (text[i] == '+' || text[i] == '-') {
        negative = text[i] == '-';
        ++i;
    }
    long long magnitude = 0;
    const int first_digit = i;
    // Surplus digits are skipped without being added, so a long run of them cannot overflow. For
    // 99999999999, magnitude stops at 9999999999 and is then clamped to INT_MAX, 2147483647; such
    // a line is still accepted.
    while (text[i] >= '0' && text[i] <= '9') {
        if (magnitude <= static_cast<long long>(INT_MAX) + 1) {
            magnitude = magnitude * 10 + (text[i] - '0');
        }
        ++i;
    }
    Conversion result;
    if (i == first_digit) {
        // The line break counts as whitespace and was skipped above, so a blank line arrives here
        // without digits too.
        result.reason = only_blanks(text) ? "empty line" : "not a whole number";
        return result;
    }
    long long value = negative ? -magnitude : magnitude;
    if (value > INT_MAX) {
        value = INT_MAX;
    } else if (value < INT_MIN) {
        value = INT_MIN;
    }
    result.value = static_cast<int>(value);
    // The line break must follow the last digit directly: "12" with a trailing blank is refused,
    // although its value is 12.
    result.accepted = text[i] == '\n';
    if (!result.accepted) {
        result.reason = text[i] != '\0' ? "characters after the number" : "no line break after the number";
    }
    return result;
}

void prompt(std::FILE* out, const char* text) {
    std::fputs(text, out);
    // The prompts end without a line break, so a buffered stream could hold them back while the
    // program already waits for input.
    std::fflush(out);
}
}  // namespace

std::optional<int> convert_answer(const std::string& text) {
    // The length 2 is needed for the NUL to be part of the search set. Refusing both characters
    // keeps convert from stopping early and accepting only the first part of the text.
    if (text.size() >= static_cast<std::size_t>(kLineCapacity) || text.find_first_of(std::string("\n\0", 2)) != std::string::npos) {
        return std::nullopt;
    }
    // Adds the line break convert insists on, so an answer given as text follows the same rules as
    // a typed line.
    const Conversion conversion = convert((text + "\n").c_str());
    return conversion.accepted ? std::optional<int>(conversion.value) : std::nullopt;
}

int getint(std::FILE* in, const char* setting, const RefusalListener& refused) {
    bool read_any = false;
    int last = 0;
    for (;;) {
        char line[kLineCapacity + 1];
        int length = 0;
        int c = 0;
        while (length < kLineCapacity && (c = std::getc(in)) != EOF) {
            line[length++] = static_cast<char>(c);
            if (c == '\n') {
                break;
            }
        }
        // Nothing read means the input has ended. Once some line was read, its value is returned
        // although it was refused: a final "12" without a line break gives 12, and "abc" gives 0.
        if (length == 0) {
            if (!read_any) {
                throw Failure(kExitUsage,
                              std::string("input ended before ") + setting + " was given");
            }
            return last;
        }
        line[length] = '\0';
        read_any = true;
        const Conversion conversion = convert(line);
        last = conversion.value;
        if (conversion.accepted) {
            return conversion.value;
        }
        if (refused) {
            // Checked ahead of the conversion's own reason, which for an overlong run of digits
            // would only report the missing line break.
            refused(length == kLineCapacity && line[length - 1] != '\n' ? "longer than 98 characters"
                                                                        : conversion.reason);
        }
    }
}

// The token ends at the first whitespace, which is consumed with it, so a folder name cannot
// contain blanks: "C:/My Files" gives "C:/My". End of input also ends a token once it has begun.
std::string read_folder_token(std::FILE* in) {
    int c = std::getc(in);
    while (c != EOF && is_space(c)) {
        c = std::getc(in);
    }
    if (c == EOF) {
        throw Failure(kExitUsage, "input ended before the output folder was given");
    }
    std::string token;
    while (c != EOF && !is_space(c)) {
        if (c == '\0') {
            throw Failure(kExitUsage, "the output folder holds a NUL byte");
        }
        token += static_cast<char>(c);
        c = std::getc(in);
    }
    return token;
}

Settings ask_settings(std::FILE* in, std::FILE* out, const GivenAnswers& given,
                      const RefusalListener& refused) {
    // A given answer replaces its prompt and its line of input.
    const auto ask = [&](const std::optional<std::int32_t>& answer, const char* text, const char* setting) {
        if (answer) {
            return static_cast<int>(*answer);
        }
        prompt(out, text);
        return getint(in, setting, refused);
    };
    Settings s;
    s.pop_size = ask(given.pop_size, " Enter Total Population Size for Genetic Algorithm : ", "pop_size");
    s.mutation = ask(given.mutation, "\n Enter Population Size for Mutation : ", "mutation");
    s.new_pop = ask(given.new_pop, "\n Enter Population Size for create New Population : ", "new_pop");
    s.iteration = ask(given.iteration, "\n Enter Iteration for Genetic Algorithm : ", "iteration");
    return s;
}

std::string ask_folder(std::FILE* in, std::FILE* out, const std::optional<std::string>& given) {
    if (given) {
        return *given;
    }
    prompt(out, "\nPlease Enter The Address for Output File(e.g: C:/Folder or D:/) :\n - ");
    return read_folder_token(in);
}

}  // namespace fuzzytune
