/*
 * Asks for the run's settings and output folder, taking each answer from the given ones or else
 * from the input stream. getint reads a line at a time, hands it to convert and repeats until one
 * is accepted or the input ends; convert_answer puts a string through the same conversion without
 * a stream. ask_settings passes one RefusedLines through its four questions, so a message at end
 * of input also covers lines refused for earlier ones. The folder is read last, as a token rather
 * than a line.
 */
#include "app/Dialogue.hpp"

#include <climits>
#include <string>

#include "base/Failure.hpp"
#include "base/Messages.hpp"

namespace fuzzytune {

namespace {
constexpr std::size_t kMaxLineText = 98;  // characters before the line break

// Whitespace as the C locale's isspace has it.
bool is_space(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The value is filled in even for a refused line with digits, because getint returns it when input
// ends.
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
    while (text[i] >= '0' && text[i] <= '9') {
        // Growth stops once the magnitude passes 2147483648, so it cannot overflow however many
        // digits follow, yet the digits are still consumed. "99999999999" stops at 9999999999 and
        // is clamped to 2147483647 below.
        if (magnitude <= static_cast<long long>(INT_MAX) + 1) {
            magnitude = magnitude * 10 + (text[i] - '0');
        }
        ++i;
    }
    Conversion result;
    // A lone sign also ends up here, as "not a whole number".
    if (i == first_digit) {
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
    // The line break must follow the last digit directly: "12 " is refused, though its value stays
    // 12.
    result.accepted = text[i] == '\n';
    if (!result.accepted) {
        result.reason = text[i] != '\0' ? "characters after the number" : "no line break after the number";
    }
    return result;
}

void prompt(std::FILE* out, const char* text) {
    std::fputs(text, out);
    // The prompts end without a line break, so a line-buffered stream would hold them back while
    // the program waits for input.
    std::fflush(out);
}
}  // namespace

namespace {
// A refused line as a message shows it: quoted, shortened, control characters made visible.
std::string shown(const std::string& text, bool longer) {
    constexpr std::size_t kShown = 40;
    // The text is cut before it is escaped, so the limit counts characters as typed and no escape
    // sequence is split.
    return "\"" + escape_controls(text.substr(0, kShown), "\"\\") +
           (longer || text.size() > kShown ? "\"..." : "\"");
}

std::string ended_before(const char* setting, const RefusedLines& refused) {
    std::string message = std::string("input ended before ") + setting + " was given";
    if (refused.count > 0) {
        message += " (" + std::to_string(refused.count) + (refused.count == 1 ? " line" : " lines") +
                   " refused, the last: " + refused.last + ")";
    }
    return message;
}
}  // namespace

std::optional<int> convert_answer(const std::string& text) {
    // A line break or NUL inside would end the conversion early: "5\n6" would pass as 5. The
    // explicit length 2 keeps the NUL in the searched set.
    if (text.size() > kMaxLineText || text.find_first_of(std::string("\n\0", 2)) != std::string::npos) {
        return std::nullopt;
    }
    const Conversion conversion = convert((text + "\n").c_str());
    return conversion.accepted ? std::optional<int>(conversion.value) : std::nullopt;
}

int getint(std::FILE* in, const char* setting, RefusedLines& refused, const RefusalListener& listener) {
    // Tells input that ended before this call got a line, which is a failure, from input that
    // ended after a refused one.
    bool read_any = false;
    int last = 0;
    for (;;) {
        // The first characters of the line; one more than a line may hold tells a long one.
        std::string kept;
        std::size_t length = 0;  // every character before the line feed
        bool line_feed = false;
        int c = 0;
        while ((c = std::getc(in)) != EOF) {
            if (c == '\n') {
                line_feed = true;
                break;
            }
            if (kept.size() <= kMaxLineText) {
                kept += static_cast<char>(c);
            }
            ++length;
        }
        // Nothing was read before end of input. A last line without a line feed does not stop
        // here: "42" is first refused, then the next round returns 42.
        if (length == 0 && !line_feed) {
            if (!read_any) {
                throw Failure(kExitUsage, ended_before(setting, refused));
            }
            return last;
        }
        read_any = true;
        // A carriage return right before the line feed belongs to the line break.
        if (line_feed && length > 0 && length <= kMaxLineText + 1 && kept.back() == '\r') {
            // One extra character was kept for this case, so 98 characters followed by a carriage
            // return still fit.
            kept.pop_back();
            --length;
        }
        // A line too long leaves this default, so its value counts as 0.
        Conversion conversion;
        if (length <= kMaxLineText) {
            conversion = convert((kept + (line_feed ? "\n" : "")).c_str());
        }
        // A longer line is refused whole: no piece of it is converted.
        last = conversion.value;
        if (conversion.accepted) {
            return conversion.value;
        }
        ++refused.count;
        refused.last = shown(kept, length > kept.size());
        if (listener) {
            // A long line was never converted and has no reason of its own. The text repeats the
            // value of kMaxLineText and must change with it.
            listener(length > kMaxLineText ? "longer than 98 characters" : conversion.reason);
        }
    }
}

int getint(std::FILE* in, const char* setting, const RefusalListener& listener) {
    // The count starts afresh and the failure comes only before a line is read, so here its
    // message never mentions refused lines.
    RefusedLines refused;
    return getint(in, setting, refused, listener);
}

std::string read_folder_token(std::FILE* in) {
    int c = std::getc(in);
    // Skips line breaks too, so blank lines before the folder do no harm. The token ends at the
    // next whitespace: "C:/My Folder" gives "C:/My".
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
                      const RefusalListener& listener) {
    RefusedLines refused;
    // A given answer replaces its prompt and its line of input.
    const auto ask = [&](const std::optional<std::int32_t>& answer, const char* text, const char* setting) {
        if (answer) {
            return static_cast<int>(*answer);
        }
        prompt(out, text);
        return getint(in, setting, refused, listener);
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
