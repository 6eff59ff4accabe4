#pragma once

#include <array>
#include <string>
#include <vector>

#include "app/Request.hpp"
#include "tuner/StoppingRules.hpp"

namespace fuzzytune {

// The modes an option belongs to, as bits.
enum ModeBit : unsigned {
    kModeTune = 1u << 0,
    kModeResume = 1u << 1,
    kModeEvaluate = 1u << 2,
    kModeHelp = 1u << 3,
    kModeVersion = 1u << 4,
    kModeHelpMethod = 1u << 5,
    kModeCompare = 1u << 6,
    kModeHelpController = 1u << 7,
};

unsigned mode_bit(Action action);

// How an option's value is read, and the value error it gives.
enum class ValueKind {
    flag,     // no value
    count,    // digits only, from `min` to `max`: "a whole number from MIN to MAX"
    digits,   // digits only, from 0 to `max`: "a decimal number from 0 to MAX"
    answer,   // taken as the same text typed at its prompt would be: "a whole number"
    decimal,  // a finite decimal number such as 12, -0.5 or 1e-3
    seconds,  // digits with at most one point, from 0 to `max`
    path,     // any text but the empty one
    positive, // a finite decimal number above 0
    pair,     // two finite decimal numbers with a comma between them, such as 0.1,-2
    weight,   // a finite decimal number of at least 0
    widths,   // three finite decimal numbers above 0 with commas between them, such as 5,1,50
};

// An option's value once read.
struct OptionValue {
    const char* option;    // the option's name, for messages about what it names
    std::string text;      // as given
    long long whole = 0;   // count, digits and answer
    double number = 0.0;   // decimal, positive, seconds and the pair's first
    double second = 0.0;   // the pair's second
    double third = 0.0;    // the widths' third
    std::array<double, kMaxGroups> widths{};  // the widths, all of them
    int count = 0;         // the widths given: 2 ... kMaxGroups
};

struct OptionRow {
    const char* name;
    const char* value_name;  // as the help shows it; nullptr for a flag
    ValueKind kind;
    long long min;  // the range of count, digits and seconds
    long long max;
    unsigned modes;  // ModeBits
    void (*store)(Request& request, const OptionValue& value);
    // In the usage line of a run (a leading line break starts a new line); nullptr: not shown.
    const char* synopsis;
    const char* help;  // one line a '\n'
    // When set, one of these options must be given too.
    const char* needs[2] = {nullptr, nullptr};
};

// A mode that an option asks for; with several asked for, the later in the table wins.
struct ModeRow {
    Action action;
    const char* option;
    const char* synopsis;  // its usage line after "fuzzytune OPTION VALUE"; nullptr: none
    bool lists_options;    // its usage line lists the mode's options instead
    // Why an option outside the mode is refused; nullptr: the mode ignores every other option.
    const char* refusal;
};

const std::vector<OptionRow>& option_table();
const std::vector<ModeRow>& mode_table();

// The option named exactly `name`, or nullptr.
const OptionRow* find_option(const std::string& name);

// What a request gets for the options not given, once its action is known.
void apply_defaults(Request& request);

// The --help text.
std::string usage_text();

// A stopping rule as its option reads, such as "--stall 50": the shortest text that reads
// back as the same value, as it could have been typed.
std::string stop_rule_text(StopRule rule, const StoppingRules& rules);

}  // namespace fuzzytune
