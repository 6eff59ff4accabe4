/*
 * Turns the argument words into one Request. Each word is split into a name and an optional inline
 * value, looked up in the option table, converted according to its row's kind and stored through
 * that row straight away. The rows met are also collected in order, because the mode and the rules
 * on combinations can be settled only after the last word. Defaults come last, once the action is
 * set and the checks have passed. Any refusal throws Failure with kExitUsage, so a caller never
 * receives a half-filled request.
 */
#include "app/CommandLine.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <optional>

#include "app/Dialogue.hpp"
#include "app/OptionTable.hpp"
#include "base/Failure.hpp"

namespace fuzzytune {

const char* const kVersion = "fuzzytune 1.0.0\n";
// Repeats the line in kVersion by hand, so the two strings have to change together.
const char* const kVersionText = "fuzzytune 1.0.0\nsine and cosine: correctly rounded\n";

namespace {
// Being noreturn, it lets callers go on to use a value or pointer right after the test that
// refuses it.
[[noreturn]] void refuse(const std::string& message) { throw Failure(kExitUsage, message); }

[[noreturn]] void refuse_value(const OptionRow& row, const std::string& wanted, const std::string& text) {
    refuse("option " + std::string(row.name) + " needs " + wanted + ", got '" + text + "'");
}

// Digits only, at most `limit`; nothing otherwise.
std::optional<unsigned long long> parse_unsigned_or(const std::string& text, unsigned long long limit) {
    // 20 characters are enough for 18446744073709551615, the largest 64-bit value. Leading zeros
    // count towards the length too.
    if (text.empty() || text.size() > 20) {
        return std::nullopt;
    }
    unsigned long long value = 0;
    for (char c : text) {
        // The limit is compared before the new digit joins, so an excess made by the last digit is
        // left to the check after the loop. With a limit of 100, "1005" leaves the loop as 1005
        // and fails there, while "10050" stops at its fifth character.
        if (c < '0' || c > '9' || value > limit) {
            return std::nullopt;
        }
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value > limit) {
        return std::nullopt;
    }
    return value;
}

// Both bounds are cast to unsigned, so a row of this kind needs a min and max of at least 0. A
// sign in the text is refused as a non-digit.
long long read_digits(const OptionRow& row, const std::string& text, const char* wanted) {
    const auto value = parse_unsigned_or(text, static_cast<unsigned long long>(row.max));
    if (!value || *value < static_cast<unsigned long long>(row.min)) {
        refuse_value(row,
                     std::string(wanted) + " from " + std::to_string(row.min) + " to " + std::to_string(row.max),
                     text);
    }
    return static_cast<long long>(*value);
}

// A setting's value is taken as the same text typed at its prompt would be; the settings'
// own checks follow once all of them are known.
long long read_answer(const OptionRow& row, const std::string& text) {
    const auto value = convert_answer(text);
    if (!value) {
        refuse_value(row, "a whole number", text);
    }
    return *value;
}

// A plain decimal number such as 12, -0.5 or 1e-3, finite.
double read_decimal(const OptionRow& row, const std::string& text) {
    char* end = nullptr;
    // strtod would skip leading white space, so such text, like empty text, never reaches it;
    // `end` then stays null and the next test refuses it.
    const double value = text.empty() || std::isspace(static_cast<unsigned char>(text[0]))
                             ? 0
                             : std::strtod(text.c_str(), &end);
    // strtod accepts more than plain decimals. `*end` catches trailing characters as in "12k",
    // isfinite catches an overflow such as 1e999, and the letter search catches hexadecimal, since
    // "0x10" would otherwise be read as 16.
    if (end == nullptr || *end != '\0' || !std::isfinite(value) || text.find_first_of("xXnN") != std::string::npos) {
        refuse_value(row, "a decimal number", text);
    }
    return value;
}

// A plain decimal number of seconds, such as 0, 30 or 2.5.
double read_seconds(const OptionRow& row, const std::string& text) {
    // True only while at least one digit has been seen and nothing else but a single point, so
    // "5." and ".5" pass but "." does not.
    bool digits = false;
    bool point = false;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            digits = true;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            // Clearing the flag and leaving at once keeps later digits from setting it again:
            // "1e3" is refused at the "e".
            digits = false;
            break;
        }
    }
    // Malformed or overlong text becomes -1, which the range test below refuses with the same
    // message as a number that is too large.
    const double value = digits && text.size() <= 20 ? std::strtod(text.c_str(), nullptr) : -1.0;
    if (!(value >= 0.0 && value <= static_cast<double>(row.max))) {
        refuse_value(row, "a number of seconds from 0 to " + std::to_string(row.max), text);
    }
    return value;
}

// Flags and paths need only the name and text set at construction; the other kinds also fill the
// numeric fields that their row's store can use.
OptionValue read_value(const OptionRow& row, const std::string& text) {
    OptionValue value{row.name, text};
    switch (row.kind) {
    case ValueKind::flag:
        break;
    case ValueKind::count:
        value.whole = read_digits(row, text, "a whole number");
        break;
    case ValueKind::digits:
        value.whole = read_digits(row, text, "a decimal number");
        break;
    case ValueKind::answer:
        value.whole = read_answer(row, text);
        break;
    case ValueKind::decimal:
        value.number = read_decimal(row, text);
        break;
    case ValueKind::seconds:
        value.number = read_seconds(row, text);
        break;
    case ValueKind::positive:
        value.number = read_decimal(row, text);
        if (!(value.number > 0)) {
            refuse_value(row, "a decimal number above 0", text);
        }
        break;
    case ValueKind::pair: {
        const std::size_t comma = text.find(',');
        // Requires exactly one comma. An empty half, as in "1,", passes here and is refused by
        // read_decimal.
        if (comma == std::string::npos || text.find(',', comma + 1) != std::string::npos) {
            refuse_value(row, "two decimal numbers ERROR,RATE", text);
        }
        value.number = read_decimal(row, text.substr(0, comma));
        value.second = read_decimal(row, text.substr(comma + 1));
        break;
    }
    case ValueKind::weight:
        value.number = read_decimal(row, text);
        if (!(value.number >= 0)) {
            refuse_value(row, "a decimal number of at least 0", text);
        }
        break;
    case ValueKind::widths: {
        // From two (a structure of two groups) to kMaxGroups are taken here; the run checks the
        // count against its structure's.
        std::vector<std::string> pieces;
        // For "5,10,20" `at` goes 0, 2, 5, and the third search finds no comma and ends the loop.
        // A trailing comma gives an empty last piece, which read_decimal refuses later.
        for (std::size_t at = 0;;) {
            const std::size_t comma = text.find(',', at);
            pieces.push_back(text.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
            if (comma == std::string::npos) {
                break;
            }
            at = comma + 1;
        }
        if (pieces.size() < 2 || pieces.size() > static_cast<std::size_t>(kMaxGroups)) {
            refuse_value(row, "three decimal numbers above 0, ERROR,RATE,OUTPUT", text);
        }
        value.count = static_cast<int>(pieces.size());
        for (int i = 0; i < value.count; ++i) {
            value.widths[static_cast<std::size_t>(i)] = read_decimal(row, pieces[static_cast<std::size_t>(i)]);
            if (!(value.widths[static_cast<std::size_t>(i)] > 0)) {
                refuse_value(row, "three decimal numbers above 0, ERROR,RATE,OUTPUT", text);
            }
        }
        // The three single fields mirror the leading widths. With only two given, the third
        // repeats the second: "5,10" gives 5, 10, 10.
        value.number = value.widths[0];
        value.second = value.widths[1];
        value.third = value.widths[value.count > 2 ? 2 : 1];
        break;
    }
    case ValueKind::path:
        if (text.empty()) {
            refuse("option " + std::string(row.name) + " needs a non-empty path");
        }
        break;
    }
    return value;
}

// A word such as "--seed=7" carries its value after the "="; any other word is an option alone.
struct Word {
    std::string name;
    // Absent when the word has no "=", but present and empty for "--name=", which therefore
    // doesn't take the next word as its value.
    std::optional<std::string> inline_value;
};

Word split_word(const std::string& word) {
    // The first "=" splits the word, so a value may itself contain "=". Words without the leading
    // "--" are looked up whole.
    const std::size_t equals = word.find('=');
    if (word.rfind("--", 0) == 0 && equals != std::string::npos) {
        return {word.substr(0, equals), word.substr(equals + 1)};
    }
    return {word, std::nullopt};
}

// The option's value text: inline, or the next word, which `next` then moves past.
std::string value_text(const OptionRow& row, const Word& word, const std::vector<std::string>& args,
                       std::size_t& next) {
    if (row.kind == ValueKind::flag) {
        if (word.inline_value) {
            refuse("option " + word.name + " takes no value");
        }
        return "";
    }
    if (word.inline_value) {
        return *word.inline_value;
    }
    if (next >= args.size()) {
        refuse("option " + word.name + " needs a value");
    }
    // The next word is taken whatever it looks like, even if it begins with "--".
    return args[next++];
}

bool given(const std::vector<const OptionRow*>& options, const char* name) {
    for (const OptionRow* row : options) {
        if (std::string(row->name) == name) {
            return true;
        }
    }
    return false;
}

// The mode the options ask for; with none, a tuning run.
const ModeRow* chosen_mode(const std::vector<const OptionRow*>& options) {
    const ModeRow* chosen = nullptr;
    for (const ModeRow& mode : mode_table()) {
        if (given(options, mode.option)) {
            // The search goes on after a match, so with two mode options the later row of the mode
            // table wins, whatever their order on the command line.
            chosen = &mode;
        }
    }
    return chosen;
}

// "--checkpoint FILE or --resume FILE"
std::string either(const std::vector<const char*>& names) {
    std::string text;
    for (const char* name : names) {
        // The row is used without a null test, so each name in a mode row or a `needs` list must
        // exist in the option table.
        const OptionRow* row = find_option(name);
        text += (text.empty() ? "" : " or ") + std::string(name);
        if (row->value_name != nullptr) {
            text += std::string(" ") + row->value_name;
        }
    }
    return text;
}

// Each option given belongs to the mode asked for. Help and version ignore the others.
void check_modes(const std::vector<const OptionRow*>& options, const ModeRow* mode) {
    // A null refusal marks a mode that tolerates any other option. Values have been read by then,
    // so a malformed one is still refused.
    if (mode != nullptr && mode->refusal == nullptr) {
        return;
    }
    const unsigned allowed = mode == nullptr ? kModeTune : mode_bit(mode->action);
    for (const OptionRow* row : options) {
        // `modes` is a set of bits, one bit per mode that accepts the option.
        if ((row->modes & allowed) != 0) {
            continue;
        }
        if (mode != nullptr) {
            refuse("option " + std::string(row->name) + " cannot go with " + mode->option + ": " + mode->refusal);
        }
        // An option of some mode other than a tuning run, given without that mode's option.
        std::vector<const char*> modes;
        for (const ModeRow& other : mode_table()) {
            if ((row->modes & mode_bit(other.action)) != 0) {
                modes.push_back(other.option);
            }
        }
        refuse("option " + std::string(row->name) + " needs " + either(modes));
    }
}

// Each option given that needs another has one of them beside it.
void check_needs(const std::vector<const OptionRow*>& options) {
    for (const OptionRow* row : options) {
        std::vector<const char*> needed;
        // `needs` is a fixed array whose unused slots are null; an option with none filled needs
        // nothing.
        std::copy_if(std::begin(row->needs), std::end(row->needs), std::back_inserter(needed),
                     [](const char* name) { return name != nullptr; });
        const auto met = [&](const char* name) { return given(options, name); };
        if (!needed.empty() && std::none_of(needed.begin(), needed.end(), met)) {
            refuse("option " + std::string(row->name) + " needs " + either(needed));
        }
    }
}

// Every rule about which options go together, on the options in the order given: the
// words' order changes only which of several refused options is named.
void check_combinations(const std::vector<const OptionRow*>& options, const ModeRow* mode) {
    // Modes are checked first, so an option foreign to the mode is reported as that and not as
    // lacking a companion.
    check_modes(options, mode);
    if (mode == nullptr || mode->refusal != nullptr) {
        check_needs(options);
    }
}
}  // namespace

Request parse_command_line(const std::vector<std::string>& args) {
    Request request;
    std::vector<const OptionRow*> options;
    for (std::size_t next = 0; next < args.size();) {
        const std::string& written = args[next++];
        const Word word = split_word(written);
        const OptionRow* row = find_option(word.name);
        if (row == nullptr) {
            refuse("unknown option '" + written + "' (try --help)");
        }
        // Stored before the mode is known; value_text also moves `next` past a value given as a
        // separate word.
        row->store(request, read_value(*row, value_text(*row, word, args, next)));
        options.push_back(row);
    }
    const ModeRow* mode = chosen_mode(options);
    request.action = mode == nullptr ? Action::tune : mode->action;
    check_combinations(options, mode);
    apply_defaults(request);
    return request;
}

}  // namespace fuzzytune
