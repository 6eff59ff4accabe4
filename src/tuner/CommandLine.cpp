#include "tuner/CommandLine.hpp"

#include "io/Failure.hpp"

namespace fuzzytune {

const char* const kUsage =
    "usage: fuzzytune [--seed N] [--trace PATH] [--threads N] [--plot FILE] [--best FILE]\n"
    "                 [--export-c FILE]\n"
    "       fuzzytune --evaluate FILE [--trace PATH] [--plot FILE] [--export-c FILE]\n"
    "\n"
    "Tunes the 21 breakpoints of a fuzzy pendulum controller with a genetic algorithm.\n"
    "The settings and the output folder are asked for on standard input.\n"
    "With --evaluate it instead simulates a saved controller once and prints its cost.\n"
    "\n"
    "  --seed N         seed the random source with N (0 ... 4294967295) instead of the clock\n"
    "  --trace PATH     write the best trajectory to PATH instead of D:/x1.txt; with\n"
    "                   --evaluate, the trace is written only when this is given\n"
    "  --threads N      score with N threads (default: one per hardware thread)\n"
    "  --plot FILE      write an SVG picture of the run to FILE (updated about once a second)\n"
    "  --best FILE      save the best controller to FILE as JSON (updated about once a second)\n"
    "  --export-c FILE  write the final best controller, or the evaluated one, as C source\n"
    "  --evaluate FILE  simulate the controller in FILE (a JSON document from --best, or\n"
    "                   21 numbers in slot order) and print its cost; no prompts, no log\n"
    "  --help           print this text and exit\n"
    "  --version        print the version and exit\n";

const char* const kVersion = "fuzzytune 1.0.0\n";

namespace {
[[noreturn]] void refuse(const std::string& message) { throw Failure(kExitUsage, message); }

unsigned long long parse_unsigned(const std::string& option, const std::string& text,
                                  unsigned long long limit) {
    if (text.empty() || text.size() > 20) {
        refuse("option " + option + " needs a decimal number from 0 to " + std::to_string(limit) +
               ", got '" + text + "'");
    }
    unsigned long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9' || value > limit) {
            refuse("option " + option + " needs a decimal number from 0 to " +
                   std::to_string(limit) + ", got '" + text + "'");
        }
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value > limit) {
        refuse("option " + option + " needs a decimal number from 0 to " + std::to_string(limit) +
               ", got '" + text + "'");
    }
    return value;
}
}  // namespace

Options parse_command_line(const std::vector<std::string>& args) {
    Options options;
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
        if (name == "--help" || name == "--version") {
            if (inline_value) {
                refuse("option " + name + " takes no value");
            }
            (name == "--help" ? options.help : options.version) = true;
        } else if (name == "--seed") {
            options.seed = static_cast<std::uint32_t>(parse_unsigned(name, value(), 4294967295ULL));
        } else if (name == "--trace") {
            options.trace_path = value();
            options.trace_given = true;
            if (options.trace_path.empty()) {
                refuse("option --trace needs a non-empty path");
            }
        } else if (name == "--threads") {
            const auto n = parse_unsigned(name, value(), 1024);
            if (n == 0) {
                refuse("option --threads needs a number from 1 to 1024, got 0");
            }
            options.threads = static_cast<int>(n);
        } else if (name == "--plot" || name == "--best" || name == "--evaluate" || name == "--export-c") {
            std::string& path = name == "--plot"       ? options.plot_path
                                : name == "--best"     ? options.best_path
                                : name == "--evaluate" ? options.evaluate_path
                                                       : options.export_c_path;
            path = value();
            if (path.empty()) {
                refuse("option " + name + " needs a non-empty path");
            }
        } else {
            refuse("unknown option '" + args[i] + "' (try --help)");
        }
    }
    return options;
}

}  // namespace fuzzytune
