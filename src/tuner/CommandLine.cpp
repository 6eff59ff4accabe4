/*
 * Parses the program's arguments into an Options value, or throws a Failure at the first thing it
 * cannot accept. parse_command_line walks the arguments once, taking a value either from the same
 * argument after an equals sign or from the following one, and passes numbers to parse_unsigned
 * and parse_seconds. Rules that involve two options are checked after the walk, so the order in
 * which options are given does not matter for them. When an option is repeated, the last value
 * stands.
 */
#include "tuner/CommandLine.hpp"

#include <cstdlib>

#include "io/Failure.hpp"

namespace fuzzytune {

// The header's extern declaration gives this const pointer external linkage. The defaults quoted
// in the text (D:/x1.txt, 10 seconds) are repeated by hand from the initialisers in Options, so a
// change there needs one here.
const char* const kUsage =
    "usage: fuzzytune [--seed N] [--trace PATH] [--threads N] [--plot FILE]\n"
    "                 [--checkpoint FILE [--checkpoint-every SECONDS]]\n"
    "       fuzzytune --resume FILE [--generations N] [--threads N] [--trace PATH] [--plot FILE]\n"
    "                 [--checkpoint FILE] [--checkpoint-every SECONDS]\n"
    "\n"
    "Tunes the 21 breakpoints of a fuzzy pendulum controller with a genetic algorithm.\n"
    "The settings and the output folder are asked for on standard input.\n"
    "\n"
    "  --seed N       seed the random source with N (0 ... 4294967295) instead of the clock\n"
    "  --trace PATH   write the best trajectory to PATH instead of D:/x1.txt\n"
    "  --threads N    score with N threads (default: one per hardware thread)\n"
    "  --plot FILE    write an SVG picture of the run to FILE (updated about once a second)\n"
    "  --checkpoint FILE\n"
    "                 save the whole run to FILE after the first generation, then every\n"
    "                 --checkpoint-every seconds, at the end and when stopped\n"
    "  --checkpoint-every SECONDS\n"
    "                 seconds between checkpoints (default 10; 0: after every generation)\n"
    "  --resume FILE  go on with the run saved in FILE, without prompts: settings, folder and\n"
    "                 seed come from FILE; the log is cut back to its generations and continued;\n"
    "                 checkpoints go on to FILE unless --checkpoint names another\n"
    "  --generations N\n"
    "                 with --resume: the run's new total of generations\n"
    "  --help         print this text and exit\n"
    "  --version      print the version and exit\n";

const char* const kVersion = "fuzzytune 1.0.0\n";

namespace {
// Being noreturn, it lets callers treat the code after a refusal as unreachable, with no dummy
// return value.
[[noreturn]] void refuse(const std::string& message) { throw Failure(kExitUsage, message); }

// Accepts digits only: signs, blanks and an empty text are refused. Leading zeros are allowed but
// count towards the 20 characters.
unsigned long long parse_unsigned(const std::string& option, const std::string& text,
                                  unsigned long long limit) {
    if (text.empty() || text.size() > 20) {
        refuse("option " + option + " needs a decimal number from 0 to " + std::to_string(limit) +
               ", got '" + text + "'");
    }
    unsigned long long value = 0;
    for (char c : text) {
        // Testing the value before it grows keeps the multiplication from overflowing: the
        // callers' limits are at most 4294967295, so the next value stays far below 64 bits. With
        // limit 1024, "10250" is refused here at its last digit, when the value is already 1025.
        if (c < '0' || c > '9' || value > limit) {
            refuse("option " + option + " needs a decimal number from 0 to " +
                   std::to_string(limit) + ", got '" + text + "'");
        }
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    // Catches a value that passes the limit with its very last digit, which the loop no longer
    // looks at: "1025" against 1024.
    if (value > limit) {
        refuse("option " + option + " needs a decimal number from 0 to " + std::to_string(limit) +
               ", got '" + text + "'");
    }
    return value;
}

// A plain decimal number of seconds, such as 0, 30 or 2.5.
double parse_seconds(const std::string& option, const std::string& text) {
    bool digits = false;
    bool point = false;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            digits = true;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            // Clearing the flag marks the whole text as malformed, even after valid digits. So
            // "1e3", "-1" and "1.2.3" are refused, while "2.5" and "5." pass; a lone "." fails
            // because no digit was seen.
            digits = false;
            break;
        }
    }
    // Malformed text becomes -1, which the range check below refuses with the same message as a
    // number out of range.
    const double value = digits && text.size() <= 20 ? std::strtod(text.c_str(), nullptr) : -1.0;
    if (!(value >= 0.0 && value <= 1e9)) {
        refuse("option " + option + " needs a number of seconds from 0 to 1000000000, got '" + text +
               "'");
    }
    return value;
}
}  // namespace

Options parse_command_line(const std::vector<std::string>& args) {
    Options options;
    // Needed because checkpoint_every has a default: its value alone cannot tell whether the
    // option was given.
    bool every_given = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> inline_value;
        // Only the first equals sign splits, so --plot=a=b.svg names the file a=b.svg.
        const std::size_t equals = name.find('=');
        if (name.rfind("--", 0) == 0 && equals != std::string::npos) {
            inline_value = name.substr(equals + 1);
            name = name.substr(0, equals);
        }
        // Fetches the current option's value, moving i past the argument it uses. It must be
        // called at most once per option, and only for options that take a value. The following
        // argument is taken whatever it looks like: in "--trace --plot", the trace path is
        // "--plot".
        const auto value = [&]() -> std::string {
            if (inline_value) {
                return *inline_value;
            }
            if (i + 1 >= args.size()) {
                refuse("option " + name + " needs a value");
            }
            return args[++i];
        };
        // Parsing goes on after these, so a wrong option later on the line is still refused.
        if (name == "--help" || name == "--version") {
            if (inline_value) {
                refuse("option " + name + " takes no value");
            }
            (name == "--help" ? options.help : options.version) = true;
        } else if (name == "--seed") {
            options.seed = static_cast<std::uint32_t>(parse_unsigned(name, value(), 4294967295ULL));
        } else if (name == "--trace") {
            options.trace_path = value();
            if (options.trace_path.empty()) {
                refuse("option --trace needs a non-empty path");
            }
        } else if (name == "--threads") {
            const auto n = parse_unsigned(name, value(), 1024);
            // Zero is refused because Options uses it to mean one thread per hardware thread,
            // which is asked for by leaving the option out.
            if (n == 0) {
                refuse("option --threads needs a number from 1 to 1024, got 0");
            }
            options.threads = static_cast<int>(n);
        } else if (name == "--plot") {
            options.plot_path = value();
            if (options.plot_path.empty()) {
                refuse("option --plot needs a non-empty path");
            }
        } else if (name == "--checkpoint" || name == "--resume") {
            std::string& path = name == "--checkpoint" ? options.checkpoint_path : options.resume_path;
            path = value();
            if (path.empty()) {
                refuse("option " + name + " needs a non-empty path");
            }
        } else if (name == "--checkpoint-every") {
            options.checkpoint_every = parse_seconds(name, value());
            every_given = true;
        } else if (name == "--generations") {
            // The limit is the largest 32-bit signed value, so the cast cannot change the number.
            options.generations =
                static_cast<std::int32_t>(parse_unsigned(name, value(), 2147483647ULL));
        } else {
            // Quotes the argument as typed, including any inline value; i still points at it
            // because this branch never asks for a value.
            refuse("unknown option '" + args[i] + "' (try --help)");
        }
    }
    // Either path will do, since a resumed run goes on saving to the file it came from.
    if (every_given && options.checkpoint_path.empty() && options.resume_path.empty()) {
        refuse("option --checkpoint-every needs --checkpoint FILE or --resume FILE");
    }
    if (options.resume_path.empty() && options.generations) {
        refuse("option --generations needs --resume FILE");
    }
    if (!options.resume_path.empty() && options.seed) {
        refuse("option --seed cannot be given with --resume: the seed comes from the checkpoint");
    }
    return options;
}

}  // namespace fuzzytune
