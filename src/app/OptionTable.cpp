/*
 * Holds the command line's options as one table of rows, from which both the parsing of values and
 * the help text are drawn. A row pairs an option's name, value kind, range and modes with a store
 * function that writes the parsed value into a Request. The synopsis and help builders walk the
 * same rows, so a new row shows up in the usage text by itself. Once the options are stored,
 * apply_defaults fills in what a run still lacks and checks --bounds against the chosen controller
 * structure. The tables are built at program start, with rows for the export formats inserted on
 * the way.
 */
#include "app/OptionTable.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "app/ControllerChoice.hpp"
#include "app/OutputTable.hpp"
#include "fuzzy/ControllerStructures.hpp"
#include "base/Failure.hpp"
#include "base/ShortestFormat.hpp"
#include "search/SearchBox.hpp"

namespace fuzzytune {

namespace {
// The modes that carry out a search, fresh or resumed. Modes are single bits joined with |, so a
// row's modes can be tested against a mode with &.
constexpr unsigned kRun = kModeTune | kModeResume;
// 2^31 - 1, the upper end of the range for --stall and --pick. A --stall value within it survives
// the cast to int in that row's store function.
constexpr long long kIntMax = 2147483647;

// Where a run's trace goes without --trace; apply_defaults puts it in. The help text of --trace
// spells out the same path, so the two have to be changed together.
const char* const kDefaultTrace = "D:/x1.txt";

// Stands between the synopses and the option list in usage_text. The last line brings its own
// '\n', so the one usage_text adds after it makes the blank line.
const char* const kAbout =
    "Tunes the 21 breakpoints of a fuzzy pendulum controller with a genetic algorithm.\n"
    "The settings and the output folder not given as options are asked for on standard input.\n"
    "With --evaluate it instead simulates a saved controller once and prints its cost.\n";

// `text` broken at its spaces into lines of at most `width` characters, one a '\n'.
std::string wrapped(const std::string& text, std::size_t width) {
    // Words are added greedily, with line_start holding the index in `lines` where the current
    // line begins, so that lines.size() - line_start is that line's length so far.
    std::string lines;
    std::size_t line_start = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        // After the last word find gives npos, which min turns into the text's length. The word
        // then runs to the end, and `at` becomes size + 1, which ends the loop.
        const std::size_t space = std::min(text.find(' ', at), text.size());
        const std::string word = text.substr(at, space - at);
        // The 1 counts the space that would go before the word. With width 10, "aaaa bbbb cccc"
        // gives 4 + 1 + 4 = 9 for the second word, which stays, and 9 + 1 + 4 = 14 for the third,
        // which starts a new line. The first condition lets a word longer than the width stand on
        // a line of its own instead of putting an empty line before it.
        if (lines.size() > line_start && lines.size() - line_start + 1 + word.size() > width) {
            lines += '\n';
            line_start = lines.size();
        } else if (lines.size() > line_start) {
            lines += ' ';
        }
        lines += word;
        at = space + 1;
    }
    return lines;
}

// The help line of --method: every method of the registry, the built-in GA first.
const char* method_help_line() {
    // Static because the option row keeps only the pointer from c_str(): the string has to outlive
    // the call and stay unchanged. It is built on the first call, which happens while kOptions is
    // being initialised.
    static const std::string line = [] {
        const std::vector<std::string>& names = method_names();
        // The list must not be empty, since front() is taken unconditionally; the loop below
        // therefore starts at index 1.
        std::string text = "search with method NAME: " + names.front() +
                           " (the default, the genetic algorithm of --mutants and --immigrants) or ";
        // The comma after the last name is wanted: it leads into "with the method's own
        // parameters".
        for (std::size_t i = 1; i < names.size(); ++i) {
            text += names[i] + ", ";
        }
        // The width of the lines the list was once broken into by hand.
        return wrapped(text + "with the method's own parameters (see --help-method NAME)", 64);
    }();
    return line.c_str();
}

// The row of an output's option (see OutputTable.hpp): its path goes to the output's file, in
// the modes that write the output.
OptionRow output_option(const char* name, const char* value_name, const char* synopsis, const char* help,
                        const char* needs = nullptr) {
    // Captures nothing, so one function serves all the output rows: it finds the output to set
    // from the option's name in v.option. That name is stored beside the path.
    const auto store = [](Request& r, const OptionValue& v) {
        output_file(r.outputs, output_row(v.option)) = {v.option, v.text};
    };
    // The modes are read from the output's own row rather than passed in, so OutputTable stays the
    // one place that says which modes write an output. The two zeros are the range, which means
    // nothing for a path.
    OptionRow row{name, value_name, ValueKind::path, 0, 0, output_row(name).modes, store, synopsis, help};
    // Null for an output that can be asked for by itself; --report and --trace-csv pass
    // "--scenarios" here.
    row.needs[0] = needs;
    return row;
}

// --c-type, after the C export's row: the number type of that export.
OptionRow c_type_option() {
    // The kind is path although the value is no file: the text reaches the store function as
    // written, and the lookup there decides whether it is a known type.
    return {"--c-type", "TYPE", ValueKind::path, 0, 0, kRun | kModeEvaluate,
         [](Request& r, const OptionValue& v) {
             r.outputs.c_export = find_c_export(v.text);
             // A null result means the name is not a known number type. The message takes the
             // accepted names from c_export_types(), so it needs no list of its own.
             if (r.outputs.c_export == nullptr) {
                 throw Failure(kExitUsage, std::string("option --c-type needs ") + c_export_types() + ", got '" + v.text + "'");
             }
         },
         nullptr,
         "the C export's number type: double (the default, bit for bit), float\n"
         "(single precision), q15 or q31 (fixed point), each but double stating its\n"
         "measured deviation",
         {"--export-c"}};
}

// `rows` with the export formats' rows after the row named `after`, --c-type after the C
// export's.
std::vector<OptionRow> with_export_rows(std::vector<OptionRow> rows, const char* after) {
    // Compared with strcmp because the names are C strings, where == would compare addresses.
    // `after` has to name a row that is present, as the insertions below go to the place after the
    // match.
    auto at = std::find_if(rows.begin(), rows.end(),
                           [&](const OptionRow& row) { return std::strcmp(row.name, after) == 0; });
    for (const ExportFormat* format : export_formats()) {
        // insert may move the vector's storage, so `at` is renewed from its result each time. As
        // it then points at the new row, the next one goes behind it and the formats keep the
        // order of export_formats().
        at = rows.insert(at + 1, output_option(format->option, "FILE", format->synopsis, format->help));
        // Compares addresses, so this relies on find_export_format returning the very object that
        // export_formats() lists. `at` then moves on to the --c-type row, and the following
        // formats come after that.
        if (format == find_export_format("C")) {
            at = rows.insert(at + 1, c_type_option());
        }
    }
    return rows;
}

// The rows in the order the help lists them, the export formats' after --best.
// name, value name, kind, min, max, modes, store, synopsis, help[, needs]
const std::vector<OptionRow> kOptions = with_export_rows({
    {"--seed", "N", ValueKind::digits, 0, 4294967295, kModeTune,
     [](Request& r, const OptionValue& v) { r.seed = static_cast<std::uint32_t>(v.whole); },
     "[--seed N]", "seed the random source with N (0 ... 4294967295) instead of the clock"},
    output_option("--trace", "PATH", "[--trace PATH]",
                  "write the best trajectory to PATH instead of D:/x1.txt; with\n"
                  "--evaluate, the trace is written only when this is given"),
    {"--threads", "N", ValueKind::count, 1, 1024, kRun | kModeEvaluate,
     [](Request& r, const OptionValue& v) { r.threads = static_cast<int>(v.whole); },
     "[--threads N]", "score with N threads, 1 ... 1024 (default: one per CPU the process may use)"},
    output_option("--plot", "FILE", "[--plot FILE]",
                  "write an SVG picture of the run to FILE (updated about once a second);\n"
                  "with --compare, the box plot of the final costs"),
    {"--population", "N", ValueKind::answer, 0, 0, kModeTune,
     [](Request& r, const OptionValue& v) { r.answers.pop_size = static_cast<std::int32_t>(v.whole); },
     "\n[--population N]", "total population size (pop_size)"},
    {"--mutants", "N", ValueKind::answer, 0, 0, kModeTune,
     [](Request& r, const OptionValue& v) { r.answers.mutation = static_cast<std::int32_t>(v.whole); },
     "[--mutants N]", "mutants per generation (mutation)"},
    {"--immigrants", "N", ValueKind::answer, 0, 0, kModeTune,
     [](Request& r, const OptionValue& v) { r.answers.new_pop = static_cast<std::int32_t>(v.whole); },
     "[--immigrants N]", "new random individuals per generation (new_pop)"},
    {"--generations", "N", ValueKind::answer, 0, 0, kRun,
     [](Request& r, const OptionValue& v) { r.answers.iteration = static_cast<std::int32_t>(v.whole); },
     "[--generations N]", "number of generations (iteration)"},
    {"--method", "NAME[:KEY=VALUE,...]", ValueKind::path, 0, 0, kModeTune,
     [](Request& r, const OptionValue& v) { r.method = parse_method(v.text); },
     "\n[--method NAME[:KEY=VALUE,...]]", method_help_line()},
    {"--start", "CONTROLLER", ValueKind::path, 0, 0, kModeTune,
     [](Request& r, const OptionValue& v) { r.start = {v.option, v.text}; }, "[--start CONTROLLER]",
     "start from the controller file CONTROLLER: the GA's last first parent or\n"
     "a library method's first member takes its parameters before scoring"},
    {"--folder", "DIR", ValueKind::path, 0, 0, kModeTune,
     [](Request& r, const OptionValue& v) { r.answers.folder = v.text; },
     "\n[--folder DIR]", "output folder for the log"},
    {"--stall", "N", ValueKind::count, 1, kIntMax, kRun,
     [](Request& r, const OptionValue& v) { r.stopping.stall = static_cast<int>(v.whole); },
     "[--stall N]", "stop when the best cost is not lower than N generations before"},
    {"--target", "COST", ValueKind::decimal, 0, 0, kRun,
     [](Request& r, const OptionValue& v) { r.stopping.target = v.number; },
     "[--target COST]", "stop after the first generation whose best cost is at most COST"},
    {"--time-limit", "S", ValueKind::seconds, 0, 1000000000, kRun,
     [](Request& r, const OptionValue& v) { r.stopping.time_limit = v.number; },
     "[--time-limit SECONDS]", "stop at the first generation boundary after S seconds of wall time"},
    {"--until-met", nullptr, ValueKind::flag, 0, 0, kRun,
     [](Request& r, const OptionValue&) { r.stopping.until_met = true; }, "\n[--until-met]",
     "stop after the first generation whose best row meets every requirement\n"
     "of --require (a resumed run: those of its checkpoint)"},
    {"--quiet", nullptr, ValueKind::flag, 0, 0, kRun, [](Request& r, const OptionValue&) { r.quiet = true; },
     "\n[--quiet]", "print only the final generation's block, at the end"},
    {"--progress", nullptr, ValueKind::flag, 0, 0, kRun,
     [](Request& r, const OptionValue&) { r.progress = true; },
     "[--progress | --no-progress]", "draw a progress line on stderr; by default it is drawn when stderr"},
    {"--no-progress", nullptr, ValueKind::flag, 0, 0, kRun,
     [](Request& r, const OptionValue&) { r.progress = false; },
     nullptr, "is a terminal and stdout is not (or with --quiet), never under CI"},
    output_option("--best", "FILE", "[--best FILE]",
                  "save the best controller to FILE as JSON (updated about once a second)"),
    {"--evaluate", "FILE", ValueKind::path, 0, 0, kModeEvaluate,
     [](Request& r, const OptionValue& v) { r.input = {v.option, v.text}; }, nullptr,
     "simulate the controller in FILE (a JSON document from --best, or\n"
     "21 numbers in slot order) and print its cost; no prompts, no log"},
    {"--scenarios", "SET", ValueKind::path, 0, 0, kModeTune | kModeEvaluate,
     [](Request& r, const OptionValue& v) { r.assessment.scenarios = v.text; }, "\n[--scenarios SET]",
     "tune for a set of runs instead of the one (a row's cost is the\n"
     "aggregate of its scores), or assess the evaluated controller on it:\n"
     "nominal, kicks, corners, robust[:N[:SEED]] or a JSON file of\n"
     "scenarios; corners: the 128 ends of robust's ranges, numbered in\n"
     "binary over start angle, rate, kick, mass, centripetal factor,\n"
     "actuator gain, damping (the first the highest bit; 0 the negative\n"
     "end or the factor 0.8)"},
    {"--band", "RAD", ValueKind::positive, 0, 0, kModeTune | kModeEvaluate,
     [](Request& r, const OptionValue& v) { r.assessment.band = v.number; }, "[--band RAD]",
     "the angle band for settling (default 0.01)", {"--scenarios", "--settle-weight"}},
    {"--effort-weight", "W", ValueKind::weight, 0, 0, kModeTune,
     [](Request& r, const OptionValue& v) { r.scoring.effort_weight = v.number; }, "\n[--effort-weight W]",
     "a scenario's score adds W times its effort (N s; default 0)"},
    {"--settle-weight", "W", ValueKind::weight, 0, 0, kModeTune,
     [](Request& r, const OptionValue& v) { r.scoring.settle_weight = v.number; }, "[--settle-weight W]",
     "a scenario's score adds W times its residual swing over the band\n"
     "(default 0)"},
    {"--aggregate", "HOW", ValueKind::path, 0, 0, kModeTune,
     [](Request& r, const OptionValue& v) {
         // The result is stored before it is tested: text that cannot be parsed leaves the field
         // empty, and the exception below then ends the option's handling with a usage error.
         r.scoring.aggregate = parse_aggregate(v.text);
         if (!r.scoring.aggregate) {
             throw Failure(kExitUsage, "option --aggregate needs mean, max or cvar:ALPHA with 0 < ALPHA <= 1, got '" +
                                           v.text + "'");
         }
     },
     "[--aggregate mean|max|cvar:ALPHA]",
     "a row's cost from its scores: their mean (the default), the\n"
     "largest, or the mean of the worst ceil(ALPHA N)"},
    {"--objectives", "LIST", ValueKind::path, 0, 0, kModeTune,
     [](Request& r, const OptionValue& v) { r.scoring.objectives = v.text; }, "\n[--objectives LIST]",
     "minimise two or three objectives at once with a multi-objective\n"
     "--method: NAME[.STAT],... of cost, effort, peak_force, residual,\n"
     "settling_time, iae, itae; STAT mean (default), max, pNN or cvar:A"},
    output_option("--front", "FILE", "[--front FILE]",
                  "save a multi-objective run's front to FILE as JSON: every controller\n"
                  "no other found dominates, each read by --evaluate FILE#K"),
    {"--force-limit", "N", ValueKind::positive, 0, 0, kModeTune | kModeEvaluate,
     [](Request& r, const OptionValue& v) { r.scoring.force_limit = v.number; }, "\n[--force-limit N]",
     "clamp the force to [-N, N] newtons in every scenario of the run; with\n"
     "--evaluate (and --scenarios), instead of the limit the file records"},
    {"--bounds", "E,R,O", ValueKind::widths, 0, 0, kModeTune,
     [](Request& r, const OptionValue& v) {
         // Groups past the widths given repeat the last; only the structure's groups are used.
         SearchBox box{};
         for (int g = 0; g < kMaxGroups; ++g) {
             // The widths 5,1,50 give [-5, 5], [-1, 1] and [-50, 50], and groups from the fourth
             // on get [-50, 50] too. At least one width is needed, since count - 1 is used as an
             // index.
             const double w = v.widths[static_cast<std::size_t>(g < v.count ? g : v.count - 1)];
             box[static_cast<std::size_t>(g)] = {-w, w};
         }
         r.bounds = box;
         // The number of widths and the text as typed are kept for apply_defaults, which compares
         // the number with the groups of the chosen structure and quotes the text in its message.
         // It can't be judged here, where the box is already filled up to kMaxGroups.
         r.bounds_count = v.count;
         r.bounds_text = v.text;
         // An empty string means the box is acceptable; otherwise the string is the reason, which
         // goes into the message after the option's text.
         if (const std::string fault = search_box_fault(*r.bounds); !fault.empty()) {
             throw Failure(kExitUsage, "option --bounds " + v.text + ": " + fault);
         }
     },
     "[--bounds E,R,O]",
     "a library method searches error breakpoints in [-E, E], rate ones in\n"
     "[-R, R] and output ones in [-O, O] (default 5,1,50, the draw ranges);\n"
     "with --controller, a half-width a group of its parameters"},
    {"--controller", "NAME", ValueKind::path, 0, 0, kModeTune,
     [](Request& r, const OptionValue& v) { r.controller = &parse_controller_choice(v.text); },
     "[--controller NAME]",
     "tune the controller of structure NAME (default breakpoints; see\n"
     "--help-controller)"},
    {"--require", "FILE|TEXT", ValueKind::path, 0, 0, kModeTune | kModeEvaluate,
     [](Request& r, const OptionValue& v) { r.require = v.text; }, "\n[--require FILE|TEXT]",
     "what the controller must do over the --scenarios set: a file of\n"
     "requirements METRIC[.STAT] OP VALUE, one a line, or TEXT such as\n"
     "'fell.count = 0, peak_force <= 120'; a run ranks its rows feasibility\n"
     "first, an evaluation prints the verdict",
     {"--scenarios"}},
    output_option("--report", "FILE", "[--report FILE]", "write the assessment's metrics to FILE (.json or .csv)",
                  "--scenarios"),
    output_option("--trace-csv", "FILE", "[--trace-csv FILE]", "write every step of every scenario to FILE as CSV",
                  "--scenarios"),
    {"--at", "ERROR,RATE", ValueKind::pair, 0, 0, kModeEvaluate,
     [](Request& r, const OptionValue& v) { r.output_at = std::make_pair(v.number, v.second); }, "[--at ERROR,RATE]",
     "also print the evaluated controller's output at that error and rate"},
    {"--check", nullptr, ValueKind::flag, 0, 0, kModeEvaluate, [](Request& r, const OptionValue&) { r.check = true; },
     "[--check]", "exit with status 3 when the evaluated controller fails a requirement",
     {"--require"}},
    {"--pick", "K", ValueKind::count, 0, kIntMax, kModeEvaluate,
     [](Request& r, const OptionValue& v) { r.pick = static_cast<long>(v.whole); }, "\n[--pick K]",
     "evaluate entry K (from 0) of the front file --evaluate names"},
    output_option("--checkpoint", "FILE", "\n[--checkpoint FILE [--checkpoint-every SECONDS]]",
                  "save the whole run to FILE after the first generation, then every\n"
                  "--checkpoint-every seconds, at the end and when stopped"),
    {"--checkpoint-every", "SECONDS", ValueKind::seconds, 0, 1000000000, kRun,
     [](Request& r, const OptionValue& v) { r.outputs.checkpoint_every = v.number; }, nullptr,
     "seconds between checkpoints (default 10; 0: after every generation)", {"--checkpoint", "--resume"}},
    output_option("--stats", "FILE", "[--stats FILE]",
                  "write a CSV line a generation to FILE: the evaluations so far, then\n"
                  "the best, median, mean, spread and worst cost of the population (ga)"),
    output_option("--summary", "FILE", "\n[--summary FILE]",
                  "append one JSON line about the run to FILE when it ends (settings,\n"
                  "seed, why it stopped, final cost); many runs may share FILE"),
    {"--resume", "FILE", ValueKind::path, 0, 0, kModeResume,
     [](Request& r, const OptionValue& v) { r.input = {v.option, v.text}; }, nullptr,
     "go on with the run saved in FILE, without prompts: settings, folder\n"
     "and seed come from FILE; the log is cut back to its generations and\n"
     "continued; checkpoints go on to FILE unless --checkpoint names another;\n"
     "--generations N gives the run a new total"},
    {"--compare", "SUMMARY", ValueKind::path, 0, 0, kModeCompare,
     [](Request& r, const OptionValue& v) { r.input = {v.option, v.text}; }, nullptr,
     "print the final costs in SUMMARY (lines of --summary) per setting:\n"
     "best, quartiles, median and worst; with --plot, draw them too"},
    {"--help-method", "NAME", ValueKind::path, 0, 0, kModeHelpMethod,
     [](Request& r, const OptionValue& v) { r.help_method = v.text; }, nullptr,
     "list the parameters of search method NAME with their defaults"},
    {"--help-controller", nullptr, ValueKind::flag, 0, 0, kModeHelpController, [](Request&, const OptionValue&) {},
     nullptr, "list the controller structures with their parameters and ranges"},
    {"--help", nullptr, ValueKind::flag, 0, 0, kModeHelp, [](Request&, const OptionValue&) {}, nullptr,
     "print this text and exit"},
    {"--version", nullptr, ValueKind::flag, 0, 0, kModeVersion, [](Request&, const OptionValue&) {}, nullptr,
     "print the version and exit"},
}, "--best");

// Help and version outrank everything; an evaluation refuses the options of a run,
// --resume among them.
const std::vector<ModeRow> kModes = {
    {Action::resume, "--resume", "[--generations N] [output and stopping options]", false,
     "it comes from the checkpoint"},
    {Action::evaluate, "--evaluate", nullptr, true, "it belongs to a tuning run"},
    {Action::compare, "--compare", nullptr, true, "it belongs to a run"},
    {Action::help_method, "--help-method", nullptr, false, nullptr},
    {Action::help_controller, "--help-controller", nullptr, false, nullptr},
    {Action::version, "--version", nullptr, false, nullptr},
    {Action::help, "--help", nullptr, false, nullptr},
};

constexpr std::size_t kHelpColumn = 19;  // the labels' width, after two spaces

// The option as the user types it, such as "--seed N"; a flag has no value name and gives its bare
// name. Used for the option list and for the start of a mode's usage line.
std::string label(const OptionRow& row) {
    return row.value_name == nullptr ? row.name : std::string(row.name) + " " + row.value_name;
}

// The rows of `modes` with a synopsis, joined; a leading line break starts a new line.
std::string synopsis_of(unsigned modes, bool keep_breaks, const std::string& indent) {
    std::string text;
    for (const OptionRow& row : kOptions) {
        // A row counts when it shares at least one bit with `modes`. Rows without a synopsis are
        // left out because another row already shows them, as --progress does for --no-progress,
        // or because they head a usage line of their own, as --evaluate does.
        if ((row.modes & modes) == 0 || row.synopsis == nullptr) {
            continue;
        }
        std::string piece = row.synopsis;
        // The leading '\n' is a layout mark and not part of the text, so it is removed in either
        // case. It becomes a real line break only with keep_breaks, and otherwise a plain space.
        const bool breaks = !piece.empty() && piece[0] == '\n';
        if (breaks) {
            piece.erase(0, 1);
        }
        // The first piece gets no separator, so a break mark on it has no effect and the text
        // starts right after the program's name.
        if (!text.empty()) {
            text += breaks && keep_breaks ? "\n" + indent : " ";
        }
        text += piece;
    }
    return text;
}

// One option's entry in the help: the label in the left column, the help text from column 21 on,
// counted from 0, which is the two leading spaces plus kHelpColumn.
std::string help_lines(const OptionRow& row) {
    const std::string indent(2 + kHelpColumn, ' ');
    const std::string name = label(row);
    std::string text = "  " + name;
    // Keeps at least two spaces between label and help. "--effort-weight W" has 17 characters and
    // is padded with 2 spaces to 19; "--help-method NAME" has 18, so its help starts on the next
    // line.
    if (name.size() < kHelpColumn - 1) {
        text += std::string(kHelpColumn - name.size(), ' ');
    } else {
        text += "\n" + indent;
    }
    for (const char* c = row.help; *c != '\0'; ++c) {
        text += *c;
        // Help texts hold their line breaks without indentation; adding it here lines the
        // continuation lines up with the first.
        if (*c == '\n') {
            text += indent;
        }
    }
    return text + "\n";
}
}  // namespace

// Turns the one action of a request into the bit that the rows' modes are tested with. The switch
// has no default: version leaves it by break and takes the return at the end, as would a value
// without a case.
unsigned mode_bit(Action action) {
    switch (action) {
    case Action::tune:
        return kModeTune;
    case Action::resume:
        return kModeResume;
    case Action::evaluate:
        return kModeEvaluate;
    case Action::help:
        return kModeHelp;
    case Action::help_method:
        return kModeHelpMethod;
    case Action::help_controller:
        return kModeHelpController;
    case Action::compare:
        return kModeCompare;
    case Action::version:
        break;
    }
    return kModeVersion;
}

// Both tables are filled during this source file's dynamic initialisation, so they must not be
// read from the initialisers of globals in other source files, which may run earlier.
const std::vector<OptionRow>& option_table() { return kOptions; }
const std::vector<ModeRow>& mode_table() { return kModes; }

// Matches the whole name, dashes included, and returns null for an unknown one. The pointer stays
// good for the rest of the program, since the table is never changed after it is built.
const OptionRow* find_option(const std::string& name) {
    for (const OptionRow& row : kOptions) {
        if (name == row.name) {
            return &row;
        }
    }
    return nullptr;
}

// To be called once the options are stored, as it tells a missing option from a given one by what
// the request holds. Other actions return at once, which is why an evaluation has no default trace
// and writes one only when asked.
void apply_defaults(Request& request) {
    if (request.action != Action::tune && request.action != Action::resume) {
        return;
    }
    const ControllerStructure& structure = request.controller ? *request.controller : default_structure();
    const std::size_t groups = structure.groups().size();
    // Checked here because the right number of widths depends on the structure, which --controller
    // may set independently of --bounds. Without --controller the default structure's groups
    // count.
    if (request.bounds && static_cast<std::size_t>(request.bounds_count) != groups) {
        std::string names;
        for (const ParameterGroup& g : structure.groups()) {
            names += (names.empty() ? "" : ",") + std::string(g.name);
        }
        // Without --controller the message names the three familiar widths. With it, the message
        // gives the structure's group count and names instead: two groups a and b would read "2
        // decimal numbers above 0 for --controller NAME, a,b".
        throw Failure(kExitUsage, "option --bounds needs " +
                                      (request.controller == nullptr ? std::string("three decimal numbers above 0, ERROR,RATE,OUTPUT")
                                                                     : std::to_string(groups) + " decimal numbers above 0 for --controller " +
                                                                           structure.name() + ", " + names) +
                                      ", got '" + request.bounds_text + "'");
    }
    if (!request.outputs.trace.given()) {
        // Stored with the option's name, in the same form that a --trace on the command line would
        // leave, so later code need not tell the two apart.
        request.outputs.trace = {"--trace", kDefaultTrace};
    }
    // A resumed run goes on saving to the file it was read from. The request's input already holds
    // that path, together with "--resume" as the option it came from.
    if (request.action == Action::resume && !request.outputs.checkpoint.given()) {
        request.outputs.checkpoint = request.input;
    }
}

std::string usage_text() {
    // 17 is the length of "usage: fuzzytune ", and the later usage lines start with 7 spaces and
    // "fuzzytune ", which is as long, so wrapped synopses align under the first option.
    const std::string indent(17, ' ');
    std::string text = "usage: fuzzytune " + synopsis_of(kModeTune, true, indent) + "\n";
    for (const ModeRow& mode : kModes) {
        // A mode with neither a fixed synopsis nor a list of options, such as --help or --version,
        // gets no usage line and appears only in the option list below.
        if (mode.synopsis == nullptr && !mode.lists_options) {
            continue;
        }
        // The lookup is dereferenced untested, so the option of a mode that gets a usage line must
        // be a row of kOptions. --resume uses its fixed text, while --evaluate and --compare
        // collect the synopses of the rows that carry their bit.
        text += "       fuzzytune " + label(*find_option(mode.option)) + " " +
                (mode.lists_options ? synopsis_of(mode_bit(mode.action), true, indent) : mode.synopsis) + "\n";
    }
    text += std::string("\n") + kAbout + "\n";
    for (const OptionRow& row : kOptions) {
        text += help_lines(row);
    }
    return text;
}

// The option that a stopping rule stands for, written as on the command line: a stall of 50 gives
// "--stall 50". Except for until_met, the value belonging to `rule` must be set in `rules`,
// because it is dereferenced without a test.
std::string stop_rule_text(StopRule rule, const StoppingRules& rules) {
    switch (rule) {
    case StopRule::stall:
        return "--stall " + std::to_string(*rules.stall);
    case StopRule::target:
        // format_shortest is used rather than std::to_string, which would print six decimals
        // whatever the value, turning 0.5 into 0.500000 and a very small target into zero.
        return "--target " + format_shortest(*rules.target);
    case StopRule::until_met:
        return "--until-met";
    case StopRule::time_limit:
        break;
    }
    return "--time-limit " + format_shortest(*rules.time_limit);
}

}  // namespace fuzzytune
