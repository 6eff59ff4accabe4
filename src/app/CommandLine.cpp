#include "app/CommandLine.hpp"

#include <cctype>
#include <cmath>
#include <cstdlib>

#include "base/Failure.hpp"
#include "app/Dialogue.hpp"

namespace fuzzytune {

const char* const kUsage =
    "usage: fuzzytune [--seed N] [--trace PATH] [--threads N] [--plot FILE]\n"
    "                 [--population N] [--mutants N] [--immigrants N] [--generations N]\n"
    "                 [--folder DIR] [--stall N] [--target COST] [--time-limit SECONDS]\n"
    "                 [--quiet] [--progress | --no-progress] [--best FILE] [--export-c FILE]\n"
    "                 [--checkpoint FILE [--checkpoint-every SECONDS]]\n"
    "       fuzzytune --resume FILE [--generations N] [output and stopping options]\n"
    "       fuzzytune --evaluate FILE [--trace PATH] [--plot FILE] [--export-c FILE]\n"
    "\n"
    "Tunes the 21 breakpoints of a fuzzy pendulum controller with a genetic algorithm.\n"
    "The settings and the output folder not given as options are asked for on standard input.\n"
    "With --evaluate it instead simulates a saved controller once and prints its cost.\n"
    "\n"
    "  --seed N           seed the random source with N (0 ... 4294967295) instead of the clock\n"
    "  --trace PATH       write the best trajectory to PATH instead of D:/x1.txt; with\n"
    "                     --evaluate, the trace is written only when this is given\n"
    "  --threads N        score with N threads, 1 ... 1024 (default: one per hardware thread)\n"
    "  --plot FILE        write an SVG picture of the run to FILE (updated about once a second)\n"
    "  --population N     total population size (pop_size)\n"
    "  --mutants N        mutants per generation (mutation)\n"
    "  --immigrants N     new random individuals per generation (new_pop)\n"
    "  --generations N    number of generations (iteration)\n"
    "  --folder DIR       output folder for the log\n"
    "  --stall N          stop when the best cost is not lower than N generations before\n"
    "  --target COST      stop after the first generation whose best cost is at most COST\n"
    "  --time-limit S     stop at the first generation boundary after S seconds of wall time\n"
    "  --quiet            print only the final generation's block, at the end\n"
    "  --progress         draw a progress line on stderr; by default it is drawn when stderr\n"
    "  --no-progress      is a terminal and stdout is not (or with --quiet), never under CI\n"
    "  --best FILE        save the best controller to FILE as JSON (updated about once a second)\n"
    "  --export-c FILE    write the final best controller, or the evaluated one, as C source\n"
    "  --evaluate FILE    simulate the controller in FILE (a JSON document from --best, or\n"
    "                     21 numbers in slot order) and print its cost; no prompts, no log\n"
    "  --checkpoint FILE  save the whole run to FILE after the first generation, then every\n"
    "                     --checkpoint-every seconds, at the end and when stopped\n"
    "  --checkpoint-every SECONDS\n"
    "                     seconds between checkpoints (default 10; 0: after every generation)\n"
    "  --resume FILE      go on with the run saved in FILE, without prompts: settings, folder\n"
    "                     and seed come from FILE; the log is cut back to its generations and\n"
    "                     continued; checkpoints go on to FILE unless --checkpoint names another;\n"
    "                     --generations N gives the run a new total\n"
    "  --help             print this text and exit\n"
    "  --version          print the version and exit\n";

const char* const kVersion = "fuzzytune 1.0.0\n";

namespace {
[[noreturn]] void refuse(const std::string& message) { throw Failure(kExitUsage, message); }

// Digits only, at most `limit`; nothing otherwise.
std::optional<unsigned long long> parse_unsigned_or(const std::string& text, unsigned long long limit) {
    if (text.empty() || text.size() > 20) {
        return std::nullopt;
    }
    unsigned long long value = 0;
    for (char c : text) {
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

unsigned long long parse_unsigned(const std::string& option, const std::string& text,
                                  unsigned long long limit) {
    const auto value = parse_unsigned_or(text, limit);
    if (!value) {
        refuse("option " + option + " needs a decimal number from 0 to " + std::to_string(limit) +
               ", got '" + text + "'");
    }
    return *value;
}

// A setting's value is taken as the same text typed at its prompt would be; the settings'
// own checks follow once all of them are known.
std::int32_t parse_setting(const std::string& option, const std::string& text) {
    const auto value = convert_answer(text);
    if (!value) {
        refuse("option " + option + " needs a whole number, got '" + text + "'");
    }
    return *value;
}

// A plain decimal number such as 12, -0.5 or 1e-3, finite.
double parse_decimal(const std::string& option, const std::string& text) {
    char* end = nullptr;
    const double value = text.empty() || std::isspace(static_cast<unsigned char>(text[0]))
                             ? 0
                             : std::strtod(text.c_str(), &end);
    if (end == nullptr || *end != '\0' || !std::isfinite(value) || text.find_first_of("xXnN") != std::string::npos) {
        refuse("option " + option + " needs a decimal number, got '" + text + "'");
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
            digits = false;
            break;
        }
    }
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
    bool every_given = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> inline_value;
        const std::size_t equals = name.find('=');
        if (name.rfind("--", 0) == 0 && equals != std::string::npos) {
            inline_value = name.substr(equals + 1);
            name = name.substr(0, equals);
        }
        const auto value = [&]() -> std::string {
            if (inline_value) {
                return *inline_value;
            }
            if (i + 1 >= args.size()) {
                refuse("option " + name + " needs a value");
            }
            return args[++i];
        };
        const auto flag = [&] {
            if (inline_value) {
                refuse("option " + name + " takes no value");
            }
        };
        if (name == "--help" || name == "--version") {
            flag();
            (name == "--help" ? options.help : options.version) = true;
        } else if (name == "--quiet") {
            flag();
            options.quiet = true;
        } else if (name == "--progress" || name == "--no-progress") {
            flag();
            options.progress = name == "--progress";
        } else if (name == "--population") {
            options.population = parse_setting(name, value());
        } else if (name == "--mutants") {
            options.mutants = parse_setting(name, value());
        } else if (name == "--immigrants") {
            options.immigrants = parse_setting(name, value());
        } else if (name == "--generations") {
            options.generations = parse_setting(name, value());
        } else if (name == "--folder") {
            options.folder = value();
            if (options.folder->empty()) {
                refuse("option --folder needs a non-empty path");
            }
        } else if (name == "--stall") {
            const std::string text = value();
            const auto n = parse_unsigned_or(text, 2147483647ULL);
            if (!n || *n == 0) {
                refuse("option --stall needs a whole number from 1 to 2147483647, got '" + text + "'");
            }
            options.stall = static_cast<int>(*n);
        } else if (name == "--target") {
            options.target = parse_decimal(name, value());
        } else if (name == "--time-limit") {
            options.time_limit = parse_seconds(name, value());
        } else if (name == "--seed") {
            options.seed = static_cast<std::uint32_t>(parse_unsigned(name, value(), 4294967295ULL));
        } else if (name == "--trace") {
            options.trace_path = value();
            options.trace_given = true;
            if (options.trace_path.empty()) {
                refuse("option --trace needs a non-empty path");
            }
        } else if (name == "--threads") {
            const std::string text = value();
            const auto n = parse_unsigned_or(text, 1024);
            if (!n || *n == 0) {
                refuse("option --threads needs a whole number from 1 to 1024, got '" + text + "'");
            }
            options.threads = static_cast<int>(*n);
        } else if (name == "--plot" || name == "--best" || name == "--evaluate" || name == "--export-c") {
            std::string& path = name == "--plot"       ? options.picture_path
                                : name == "--best"     ? options.best_path
                                : name == "--evaluate" ? options.evaluate_path
                                                       : options.export_c_path;
            path = value();
            if (path.empty()) {
                refuse("option " + name + " needs a non-empty path");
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
        } else {
            refuse("unknown option '" + args[i] + "' (try --help)");
        }
    }
    if (every_given && options.checkpoint_path.empty() && options.resume_path.empty()) {
        refuse("option --checkpoint-every needs --checkpoint FILE or --resume FILE");
    }
    if (!options.resume_path.empty()) {
        const std::pair<const char*, bool> from_checkpoint[] = {
            {"--population", options.population.has_value()},
            {"--mutants", options.mutants.has_value()},
            {"--immigrants", options.immigrants.has_value()},
            {"--folder", options.folder.has_value()},
        };
        for (const auto& [option, given] : from_checkpoint) {
            if (given) {
                refuse(std::string("option ") + option + " cannot be given with --resume: the settings come from the checkpoint");
            }
        }
    }
    if (!options.resume_path.empty() && options.seed) {
        refuse("option --seed cannot be given with --resume: the seed comes from the checkpoint");
    }
    return options;
}

}  // namespace fuzzytune
