/*
 * Checks, within the test process, how a command line becomes a Request and what the help text
 * says. Helpers return a fault as text, or "" when there is none, so a failed comparison prints
 * its own reason: refusal() does so for a command line, and the two fault functions for the parts
 * of the help that are generated from tables. cut_exports() takes the export lines out of the
 * usage first, so the rest can be compared with a fixed text. The fault functions have tests of
 * their own, fed with help text damaged on purpose.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <sstream>
#include <string>
#include <vector>

#include "app/CommandLine.hpp"
#include "app/OutputTable.hpp"
#include "app/OptionTable.hpp"
#include "base/Failure.hpp"
#include "io/export/ExportFormat.hpp"
#include "search/Methods.hpp"

namespace fuzzytune {
namespace {

// Splits at every single blank: "--seed 1" gives two words, a doubled blank gives an empty word
// between, and a blank at the end adds nothing. An argument that holds a blank or is empty on
// purpose is better passed as a list, as some tests below do.
std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < line.size()) {
        const std::size_t space = line.find(' ', at);
        // Without a further blank the word runs to the end of the line; at then becomes size + 1,
        // which ends the loop.
        const std::size_t end = space == std::string::npos ? line.size() : space;
        out.push_back(line.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

// The message a refused command line gives, or "" when it parses.
std::string refusal(const std::vector<std::string>& args) {
    try {
        parse_command_line(args);
    } catch (const Failure& failure) {
        // Every refusal has to carry status 2, the one for bad input. As an EXPECT it records a
        // wrong status and still lets the message be returned and compared.
        EXPECT_EQ(failure.status(), 2) << failure.what();
        return failure.what();
    }
    return "";
}

// What is wrong with the help paragraph of --method, or "": it must hold, word for word, the
// sentence that names every method of the table in its order (the built-in GA first), in
// lines indented 21 spaces, each at most 64 characters after that and none that the next
// word would have fitted on.
std::string method_paragraph_fault(const std::string& paragraph) {
    const std::vector<std::string>& names = method_names();
    std::string sentence = "search with method NAME: " + names.front() +
                           " (the default, the genetic algorithm of --mutants and --immigrants) or";
    // Starts at 1 because the first name stands before the "or". Each further name brings its own
    // comma, so the list runs straight on into "with the method's own parameters".
    for (std::size_t i = 1; i < names.size(); ++i) {
        sentence += " " + names[i] + ",";
    }
    sentence += " with the method's own parameters (see --help-method NAME)";
    const std::string indent(21, ' ');
    std::vector<std::string> lines;
    // Cuts the paragraph at its newlines. The last line may lack one: then end is npos, substr
    // takes the rest, and at is set to the size to stop the loop.
    for (std::size_t at = 0; at < paragraph.size();) {
        const std::size_t end = paragraph.find('\n', at);
        lines.push_back(paragraph.substr(at, end - at));
        at = end == std::string::npos ? paragraph.size() : end + 1;
    }
    std::string joined;
    for (const std::string& line : lines) {
        // A line of blanks alone gives npos here; the min below turns that into the line's length,
        // so it adds an empty text instead of making substr throw.
        const std::size_t start = line.find_first_not_of(' ');
        // Lines are joined by one blank after their indentation is dropped, so where the breaks
        // fall plays no part in the comparison of the words, but a doubled blank inside a line
        // does.
        joined += (joined.empty() ? "" : " ") + line.substr(std::min(start, line.size()));
    }
    // Words are judged before layout, so the messages further down can only mean that the right
    // sentence is broken or indented wrongly.
    if (joined != sentence) {
        return "words '" + joined + "', not '" + sentence + "'";
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The first test also catches a line shorter than 21 characters, so the character at 21 is
        // read only when the line reaches that far. A line of exactly 21 blanks yields the
        // terminating null character there.
        if (lines[i].compare(0, indent.size(), indent) != 0 || lines[i][indent.size()] == ' ') {
            return "a line not indented 21 spaces: '" + lines[i] + "'";
        }
        const std::string text = lines[i].substr(indent.size());
        if (text.size() > 64) {
            return "a line past the width: '" + text + "'";
        }
        if (i + 1 < lines.size()) {
            // The next line's indentation has not been checked yet at this point, so it may be
            // shorter than 21 characters; the min keeps substr within it.
            const std::string next = lines[i + 1].substr(std::min(indent.size(), lines[i + 1].size()));
            // The line, one blank and the next word must come to more than 64. After a line of 58
            // characters a word of 5 gives 58 + 1 + 5 = 64 and should have stood on it, while a
            // word of 6 rightly starts a new line.
            if (text.size() + 1 + next.substr(0, next.find(' ')).size() <= 64) {
                return "a line the next word would have fitted on: '" + text + "'";
            }
        }
    }
    return "";
}

// Splits at any run of white space, newlines included, and never yields an empty word, unlike
// words(). Texts that differ only in line breaks and indentation therefore compare equal.
std::vector<std::string> words_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string word; in >> word;) {
        out.push_back(word);
    }
    return out;
}

// The usage with each run of lines about export options replaced by a line EXPORTS: the
// synopsis' lines that name one, the option list's rows of one with their continuations.
// Also the runs cut out, in order.
std::pair<std::string, std::vector<std::string>> cut_exports(const std::string& usage) {
    std::string rest;
    std::vector<std::string> runs;
    // in_run says that the line before was cut out, in_row that the text is inside the option row
    // of an export. They differ on the synopsis lines, which belong to a run but have no
    // continuation lines.
    bool in_run = false;
    bool in_row = false;
    for (std::size_t at = 0; at < usage.size();) {
        const std::size_t end = usage.find('\n', at);
        // The length takes in the newline, so rest and runs keep whole lines. The usage has to end
        // with a newline, because the next start is reckoned from the one found.
        const std::string line = usage.substr(at, end - at + 1);
        at = end + 1;
        const bool row = line.rfind("  --export-", 0) == 0;
        // A line indented 21 blanks is a continuation only while an export row is open, otherwise
        // the help of other options would be cut as well. A row such as --c-type closes it, which
        // is why the export rows before and after that one form two runs.
        in_row = row || (in_row && line.rfind(std::string(21, ' '), 0) == 0);
        const bool synopsis = line.find("[--export-") != std::string::npos;
        if (in_row || synopsis) {
            // The marker is written only when a run begins, so the number of formats and of lines
            // they take does not show in the remaining text.
            if (!in_run) {
                rest += "EXPORTS\n";
                runs.emplace_back();
            }
            runs.back() += line;
            in_run = true;
        } else {
            rest += line;
            in_run = false;
        }
    }
    return {rest, runs};
}

// What is wrong with the cut export lines, or "": the synopsis of a run and of --evaluate
// each hold every format's piece in the table's order, each of its lines indented 17 spaces;
// the option rows, word for word, every format's option, FILE and help in that order.
std::string export_lines_fault(const std::vector<std::string>& runs) {
    // Both expected lists are built from the table of formats itself, word by word, so a new
    // format needs no change here as long as the help text is made from the same table in the same
    // order.
    std::vector<std::string> synopsis;
    std::vector<std::string> rows;
    for (const ExportFormat* format : export_formats()) {
        for (const std::string& word : words_of(format->synopsis)) {
            synopsis.push_back(word);
        }
        rows.push_back(format->option);
        rows.push_back("FILE");
        for (const std::string& word : words_of(format->help)) {
            rows.push_back(word);
        }
    }
    // Has to come before the runs are used, as indexes 0 to 3 are read below: 0 and 1 are the
    // synopses, 2 and 3 the option rows on either side of --c-type.
    if (runs.size() != 4) {
        return "the runs: " + std::to_string(runs.size()) + ", not the two synopses and two runs of rows";
    }
    for (int s = 0; s < 2; ++s) {
        if (words_of(runs[s]) != synopsis) {
            return "the synopsis '" + runs[s] + "' is not the formats' pieces in their order";
        }
        std::istringstream lines(runs[s]);
        for (std::string line; std::getline(lines, line);) {
            // Asking for the bracket right after the 17 blanks also rules out a break inside a
            // piece: a line that began with "FILE]" would be reported.
            if (line.rfind(std::string(17, ' ') + "[", 0) != 0) {
                return "the synopsis line '" + line + "' is not indented 17 spaces";
            }
        }
    }
    // The two runs of rows are put together before comparing, so it is the order over both that
    // counts; which format stands before --c-type and which after is not checked here.
    std::vector<std::string> listed = words_of(runs[2]);
    const std::vector<std::string> more = words_of(runs[3]);
    listed.insert(listed.end(), more.begin(), more.end());
    return listed == rows ? "" : "the option rows '" + runs[2] + runs[3] + "' are not the formats' in their order";
}

// Compares the help in three parts: the fixed text word for word, the paragraph listing the
// methods, and the export lines. In the expected text EXPORTS and METHODS mark the places of the
// two parts that come from tables, so adding a method or a format does not touch the fixed text.
TEST(OptionTable, HelpText) {
    const std::string expected =
    "usage: fuzzytune [--seed N] [--trace PATH] [--threads N] [--plot FILE]\n"
    "                 [--population N] [--mutants N] [--immigrants N] [--generations N]\n"
    "                 [--method NAME[:KEY=VALUE,...]] [--start CONTROLLER]\n"
    "                 [--folder DIR] [--stall N] [--target COST] [--time-limit SECONDS]\n"
    "                 [--until-met]\n"
    "                 [--quiet] [--progress | --no-progress] [--best FILE]\n"
    "EXPORTS\n"
    "                 [--scenarios SET] [--band RAD]\n"
    "                 [--effort-weight W] [--settle-weight W] [--aggregate mean|max|cvar:ALPHA]\n"
    "                 [--objectives LIST] [--front FILE]\n"
    "                 [--force-limit N] [--bounds E,R,O] [--controller NAME]\n"
    "                 [--require FILE|TEXT]\n"
    "                 [--checkpoint FILE [--checkpoint-every SECONDS]] [--stats FILE]\n"
    "                 [--summary FILE]\n"
    "       fuzzytune --resume FILE [--generations N] [output and stopping options]\n"
    "       fuzzytune --evaluate FILE [--trace PATH] [--threads N] [--plot FILE]\n"
    "EXPORTS\n"
    "                 [--scenarios SET] [--band RAD]\n"
    "                 [--force-limit N]\n"
    "                 [--require FILE|TEXT] [--report FILE] [--trace-csv FILE] [--at ERROR,RATE] [--check]\n"
    "                 [--pick K]\n"
    "       fuzzytune --compare SUMMARY [--plot FILE]\n"
    "\n"
    "Tunes the 21 breakpoints of a fuzzy pendulum controller with a genetic algorithm.\n"
    "The settings and the output folder not given as options are asked for on standard input.\n"
    "With --evaluate it instead simulates a saved controller once and prints its cost.\n"
    "\n"
    "  --seed N           seed the random source with N (0 ... 4294967295) instead of the clock\n"
    "  --trace PATH       write the best trajectory to PATH instead of D:/x1.txt; with\n"
    "                     --evaluate, the trace is written only when this is given\n"
    "  --threads N        score with N threads, 1 ... 1024 (default: one per CPU the process may use)\n"
    "  --plot FILE        write an SVG picture of the run to FILE (updated about once a second);\n"
    "                     with --compare, the box plot of the final costs\n"
    "  --population N     total population size (pop_size)\n"
    "  --mutants N        mutants per generation (mutation)\n"
    "  --immigrants N     new random individuals per generation (new_pop)\n"
    "  --generations N    number of generations (iteration)\n"
    "  --method NAME[:KEY=VALUE,...]\n"
    "METHODS"
    "  --start CONTROLLER\n"
    "                     start from the controller file CONTROLLER: the GA's last first parent or\n"
    "                     a library method's first member takes its parameters before scoring\n"
    "  --folder DIR       output folder for the log\n"
    "  --stall N          stop when the best cost is not lower than N generations before\n"
    "  --target COST      stop after the first generation whose best cost is at most COST\n"
    "  --time-limit S     stop at the first generation boundary after S seconds of wall time\n"
    "  --until-met        stop after the first generation whose best row meets every requirement\n"
    "                     of --require (a resumed run: those of its checkpoint)\n"
    "  --quiet            print only the final generation's block, at the end\n"
    "  --progress         draw a progress line on stderr; by default it is drawn when stderr\n"
    "  --no-progress      is a terminal and stdout is not (or with --quiet), never under CI\n"
    "  --best FILE        save the best controller to FILE as JSON (updated about once a second)\n"
    "EXPORTS\n"
    "  --c-type TYPE      the C export's number type: double (the default, bit for bit), float\n"
    "                     (single precision), q15 or q31 (fixed point), each but double stating its\n"
    "                     measured deviation\n"
    "EXPORTS\n"
    "  --evaluate FILE    simulate the controller in FILE (a JSON document from --best, or\n"
    "                     21 numbers in slot order) and print its cost; no prompts, no log\n"
    "  --scenarios SET    tune for a set of runs instead of the one (a row's cost is the\n"
    "                     aggregate of its scores), or assess the evaluated controller on it:\n"
    "                     nominal, kicks, corners, robust[:N[:SEED]] or a JSON file of\n"
    "                     scenarios; corners: the 128 ends of robust's ranges, numbered in\n"
    "                     binary over start angle, rate, kick, mass, centripetal factor,\n"
    "                     actuator gain, damping (the first the highest bit; 0 the negative\n"
    "                     end or the factor 0.8)\n"
    "  --band RAD         the angle band for settling (default 0.01)\n"
    "  --effort-weight W  a scenario's score adds W times its effort (N s; default 0)\n"
    "  --settle-weight W  a scenario's score adds W times its residual swing over the band\n"
    "                     (default 0)\n"
    "  --aggregate HOW    a row's cost from its scores: their mean (the default), the\n"
    "                     largest, or the mean of the worst ceil(ALPHA N)\n"
    "  --objectives LIST  minimise two or three objectives at once with a multi-objective\n"
    "                     --method: NAME[.STAT],... of cost, effort, peak_force, residual,\n"
    "                     settling_time, iae, itae; STAT mean (default), max, pNN or cvar:A\n"
    "  --front FILE       save a multi-objective run's front to FILE as JSON: every controller\n"
    "                     no other found dominates, each read by --evaluate FILE#K\n"
    "  --force-limit N    clamp the force to [-N, N] newtons in every scenario of the run; with\n"
    "                     --evaluate (and --scenarios), instead of the limit the file records\n"
    "  --bounds E,R,O     a library method searches error breakpoints in [-E, E], rate ones in\n"
    "                     [-R, R] and output ones in [-O, O] (default 5,1,50, the draw ranges);\n"
    "                     with --controller, a half-width a group of its parameters\n"
    "  --controller NAME  tune the controller of structure NAME (default breakpoints; see\n"
    "                     --help-controller)\n"
    "  --require FILE|TEXT\n"
    "                     what the controller must do over the --scenarios set: a file of\n"
    "                     requirements METRIC[.STAT] OP VALUE, one a line, or TEXT such as\n"
    "                     'fell.count = 0, peak_force <= 120'; a run ranks its rows feasibility\n"
    "                     first, an evaluation prints the verdict\n"
    "  --report FILE      write the assessment's metrics to FILE (.json or .csv)\n"
    "  --trace-csv FILE   write every step of every scenario to FILE as CSV\n"
    "  --at ERROR,RATE    also print the evaluated controller's output at that error and rate\n"
    "  --check            exit with status 3 when the evaluated controller fails a requirement\n"
    "  --pick K           evaluate entry K (from 0) of the front file --evaluate names\n"
    "  --checkpoint FILE  save the whole run to FILE after the first generation, then every\n"
    "                     --checkpoint-every seconds, at the end and when stopped\n"
    "  --checkpoint-every SECONDS\n"
    "                     seconds between checkpoints (default 10; 0: after every generation)\n"
    "  --stats FILE       write a CSV line a generation to FILE: the evaluations so far, then\n"
    "                     the best, median, mean, spread and worst cost of the population (ga)\n"
    "  --summary FILE     append one JSON line about the run to FILE when it ends (settings,\n"
    "                     seed, why it stopped, final cost); many runs may share FILE\n"
    "  --resume FILE      go on with the run saved in FILE, without prompts: settings, folder\n"
    "                     and seed come from FILE; the log is cut back to its generations and\n"
    "                     continued; checkpoints go on to FILE unless --checkpoint names another;\n"
    "                     --generations N gives the run a new total\n"
    "  --compare SUMMARY  print the final costs in SUMMARY (lines of --summary) per setting:\n"
    "                     best, quartiles, median and worst; with --plot, draw them too\n"
    "  --help-method NAME\n"
    "                     list the parameters of search method NAME with their defaults\n"
    "  --help-controller  list the controller structures with their parameters and ranges\n"
    "  --help             print this text and exit\n"
    "  --version          print the version and exit\n";
    // The help of --method lists the method table, the export lines the export formats'
    // table; the rest is as above.
    const auto [usage, exports] = cut_exports(usage_text());
    // The offset is found in the expected text and then used on the real usage. That works because
    // the two must be equal up to there; if they are not, the comparison of the whole text below
    // fails.
    const std::size_t methods = expected.find("METHODS");
    // The leading blanks and the newline make this match the row of the option list, not the
    // "[--start CONTROLLER]" of the synopsis. It marks the end of the methods paragraph, whose
    // last newline is cut out with it; that is why METHODS stands without one.
    const std::size_t after = usage.find("  --start CONTROLLER\n");
    ASSERT_NE(after, std::string::npos);
    EXPECT_EQ(usage.substr(0, methods) + "METHODS" + usage.substr(after), expected);
    EXPECT_EQ(method_paragraph_fault(usage.substr(methods, after - methods)), "");
    EXPECT_EQ(export_lines_fault(exports), "");
}

// Damages the real export lines in one place at a time and expects the checker to notice, so an
// empty fault in HelpText means something.
TEST(OptionTable, ExportLinesFaults) {
    const auto [usage, exports] = cut_exports(usage_text());
    // The cases below change runs 0, 1 and 3, so a wrong number of runs must end the test here.
    ASSERT_EQ(exports.size(), 4u);
    // Works on a copy, so each case starts from the undamaged runs. The text to replace must occur
    // in that run: with npos as the position, replace throws.
    const auto replaced = [&](std::size_t run, const std::string& what, const std::string& with) {
        std::vector<std::string> runs = exports;
        runs[run].replace(runs[run].find(what), what.size(), with);
        return runs;
    };
    // The damages are a format left out of the first synopsis, two formats swapped in the second,
    // a word lost from a help text and a FILE lost from a row.
    const struct {
        std::vector<std::string> runs;
        const char* fault;
    } cases[] = {
        {replaced(0, " [--export-fis FILE]", ""), "the synopsis"},
        {replaced(1, "[--export-fll FILE] [--export-fis FILE]", "[--export-fis FILE] [--export-fll FILE]"), "the synopsis"},
        {replaced(3, "fuzzy toolboxes", "toolboxes"), "the option rows"},
        {replaced(3, "  --export-fis FILE", "  --export-fis"), "the option rows"},
    };
    for (const auto& c : cases) {
        // Only the beginning of the fault is compared, since the rest quotes the damaged lines.
        EXPECT_EQ(export_lines_fault(c.runs).rfind(c.fault, 0), 0u) << export_lines_fault(c.runs);
    }
}

// Shows that each kind of fault is found and named. Every case breaks one rule, and the beginning
// of the message tells which check spoke.
TEST(OptionTable, MethodParagraphFaults) {
    const std::string usage = usage_text();
    // The inner search finds the option's own line, the outer one its newline, and + 1 gives the
    // start of the paragraph below it.
    const std::size_t from = usage.find('\n', usage.find("  --method NAME[:KEY=VALUE,...]\n")) + 1;
    const std::string paragraph = usage.substr(from, usage.find("  --start CONTROLLER\n") - from);
    const std::string indent(21, ' ');
    const std::string one_line = indent + "search with method NAME: ga (the default) or pso\n";
    // Changes the first occurrence only, in a copy of the real paragraph; the text looked for must
    // be present.
    const auto replaced = [&](const std::string& what, const std::string& with) {
        std::string text = paragraph;
        return text.replace(text.find(what), what.size(), with);
    };
    // The first two cases have wrong words, the others the right words in a wrong layout. Breaking
    // after "search" leaves a line of 6 characters on which "with" would have fitted, as 6 + 1 + 4
    // = 11. Joining the first two lines makes one longer than 64, because the first was already
    // filled as far as its words allowed.
    const struct {
        std::string paragraph;
        const char* fault;
    } cases[] = {
        {replaced(" " + method_names()[1] + ",", ""), "words"},
        {one_line, "words"},
        {replaced("search with", "search\n" + indent + "with"), "a line the next word would have fitted on"},
        {replaced("\n" + indent, " "), "a line past the width"},
        {replaced(indent + "search", "  search"), "a line not indented"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(method_paragraph_fault(c.paragraph).rfind(c.fault, 0), 0u) << c.paragraph;
    }
}

// Each pair is parsed in both orders and must give the same message, so the parser cannot judge a
// combination while it is still reading options. The option that is out of place is the one named,
// not the one written last.
TEST(CommandLine, CombinationRefusalsHoldInEitherOrder) {
    const std::string resume = ": it comes from the checkpoint";
    const std::string evaluate = ": it belongs to a tuning run";
    // Most cases pair an option with --resume or --evaluate. The last is of another kind:
    // --checkpoint-every lacks the file it needs. Together with --evaluate the same option gets
    // the message about the tuning run instead.
    const struct {
        const char* first;
        const char* second;
        std::string message;
    } cases[] = {
        {"--seed 1", "--resume k", "option --seed cannot go with --resume" + resume},
        {"--population 5", "--resume k", "option --population cannot go with --resume" + resume},
        {"--mutants 1", "--resume k", "option --mutants cannot go with --resume" + resume},
        {"--immigrants 1", "--resume k", "option --immigrants cannot go with --resume" + resume},
        {"--folder=.", "--resume k", "option --folder cannot go with --resume" + resume},
        {"--seed 1", "--evaluate c", "option --seed cannot go with --evaluate" + evaluate},
        {"--best b", "--evaluate c", "option --best cannot go with --evaluate" + evaluate},
        {"--population 5", "--evaluate c", "option --population cannot go with --evaluate" + evaluate},
        {"--mutants 1", "--evaluate c", "option --mutants cannot go with --evaluate" + evaluate},
        {"--immigrants 1", "--evaluate c", "option --immigrants cannot go with --evaluate" + evaluate},
        {"--generations 3", "--evaluate c", "option --generations cannot go with --evaluate" + evaluate},
        {"--folder .", "--evaluate c", "option --folder cannot go with --evaluate" + evaluate},
        {"--stall 3", "--evaluate c", "option --stall cannot go with --evaluate" + evaluate},
        {"--target 0.5", "--evaluate c", "option --target cannot go with --evaluate" + evaluate},
        {"--time-limit 2", "--evaluate c", "option --time-limit cannot go with --evaluate" + evaluate},
        {"--quiet", "--evaluate c", "option --quiet cannot go with --evaluate" + evaluate},
        {"--progress", "--evaluate c", "option --progress cannot go with --evaluate" + evaluate},
        {"--no-progress", "--evaluate c", "option --no-progress cannot go with --evaluate" + evaluate},
        {"--checkpoint k", "--evaluate c", "option --checkpoint cannot go with --evaluate" + evaluate},
        {"--checkpoint-every 1", "--evaluate c", "option --checkpoint-every cannot go with --evaluate" + evaluate},
        {"--resume k", "--evaluate c", "option --resume cannot go with --evaluate" + evaluate},
        {"--checkpoint-every 5", "--seed 1", "option --checkpoint-every needs --checkpoint FILE or --resume FILE"},
    };
    for (const auto& c : cases) {
        // words() splits the joined text again, so the options and values in the table must not
        // contain blanks of their own.
        const std::string one = std::string(c.first) + " " + c.second;
        const std::string other = std::string(c.second) + " " + c.first;
        EXPECT_EQ(refusal(words(one)), c.message) << one;
        EXPECT_EQ(refusal(words(other)), c.message) << other;
    }
    // With several refused, the first one written is named.
    EXPECT_EQ(refusal(words("--quiet --evaluate c --seed 1")), "option --quiet cannot go with --evaluate" + evaluate);
    // A malformed value is reported before any combination.
    EXPECT_EQ(refusal(words("--resume k --seed x")),
              "option --seed needs a decimal number from 0 to 4294967295, got 'x'");
}

TEST(CommandLine, AcceptedCombinationsResolveToOneRequest) {
    // An empty command line is a tuning run with the defaults. The trace is on by default, the
    // checkpoint off, although its interval already has its value of 10 seconds; without --seed
    // the seed stays unset.
    const Request tune = parse_command_line({});
    EXPECT_EQ(tune.action, Action::tune);
    EXPECT_EQ(tune.outputs.trace.option, "--trace");
    EXPECT_EQ(tune.outputs.trace.path, "D:/x1.txt");
    EXPECT_FALSE(tune.outputs.checkpoint.given());
    EXPECT_EQ(tune.outputs.checkpoint_every, 10.0);
    EXPECT_FALSE(tune.seed);
    EXPECT_FALSE(tune.stopping.any());

    // Gives --resume together with options it allows. --generations is among them, although the
    // other settings are refused: it sets a new total for the saved run. An interval of 0 and a
    // negative target are valid values.
    const Request resumed = parse_command_line(
        words("--generations 9 --resume k --checkpoint-every 0 --trace t --threads 2 --stall 4 --target -0.5 "
              "--time-limit 2.5 --quiet --progress --no-progress --best b --plot p --export-c e"));
    EXPECT_EQ(resumed.action, Action::resume);
    EXPECT_EQ(resumed.input.path, "k");
    EXPECT_EQ(resumed.answers.iteration, 9);
    EXPECT_EQ(resumed.outputs.checkpoint.option, "--resume");  // its own file, by the name given
    EXPECT_EQ(resumed.outputs.checkpoint.path, "k");
    EXPECT_EQ(resumed.outputs.checkpoint_every, 0.0);
    EXPECT_EQ(resumed.outputs.trace.path, "t");
    EXPECT_EQ(resumed.threads, 2);
    EXPECT_EQ(resumed.stopping.stall, 4);
    EXPECT_EQ(resumed.stopping.target, -0.5);
    EXPECT_EQ(resumed.stopping.time_limit, 2.5);
    EXPECT_TRUE(resumed.quiet);
    EXPECT_EQ(resumed.progress, false);  // the last one given
    EXPECT_EQ(resumed.outputs.best.path, "b");
    EXPECT_EQ(resumed.outputs.picture.path, "p");
    EXPECT_EQ(output_file(resumed.outputs, output_row("--export-c")).path, "e");
    // An explicit --checkpoint wins over the resumed file even when it is written before --resume,
    // so the default cannot simply be filled in as the options are read.
    const Request elsewhere = parse_command_line(words("--checkpoint other --resume k"));
    EXPECT_EQ(elsewhere.outputs.checkpoint.option, "--checkpoint");
    EXPECT_EQ(elsewhere.outputs.checkpoint.path, "other");

    const Request evaluated = parse_command_line(words("--plot=p.svg --evaluate=c.json"));
    EXPECT_EQ(evaluated.action, Action::evaluate);
    // The request keeps the option's name beside the path, here and for the outputs, so that a
    // message about the file can say which option gave it.
    EXPECT_EQ(evaluated.input.option, "--evaluate");
    EXPECT_EQ(evaluated.input.path, "c.json");
    EXPECT_FALSE(evaluated.outputs.trace.given());  // written only when asked for
    EXPECT_EQ(evaluated.outputs.picture.path, "p.svg");

    // Settings are read as typed answers: leading blanks and a sign pass, 32 bits saturate.
    const Request answered = parse_command_line(
        {"--population", " 12", "--mutants", "+3", "--immigrants", "99999999999", "--generations=0", "--folder",
         "out", "--seed", "7", "--seed=4294967295"});
    // 99999999999 does not fit in 32 bits and becomes INT_MAX, 2147483647, instead of being
    // refused. The arguments are given as a list because words() would split " 12" into an empty
    // word and "12".
    EXPECT_EQ(answered.answers.pop_size, 12);
    EXPECT_EQ(answered.answers.mutation, 3);
    EXPECT_EQ(answered.answers.new_pop, INT_MAX);
    EXPECT_EQ(answered.answers.iteration, 0);
    EXPECT_EQ(answered.answers.folder, "out");
    // --seed was given twice, first as 7; the later one counts.
    EXPECT_EQ(answered.seed, 4294967295u);

    // Help and version take any other option and ignore it; help comes first.
    EXPECT_EQ(parse_command_line(words("--resume k --seed 1 --help")).action, Action::help);
    // Without --help this line would be refused, as --checkpoint-every lacks its file, and so
    // would --quiet with --evaluate below. Neither check may run once help or version is asked
    // for.
    EXPECT_EQ(parse_command_line(words("--version --checkpoint-every 3 --help")).action, Action::help);
    EXPECT_EQ(parse_command_line(words("--evaluate c --quiet --version")).action, Action::version);
}

// Pins the wording of each refusal and the edges of the ranges, such as 0 and 1025 threads or a
// seed of 2^32. The number formats differ by option: --population takes a leading blank but
// --target does not, and --time-limit refuses "1e3" although 1000 seconds would be in range.
TEST(CommandLine, MalformedWordsAndValues) {
    const struct {
        // A list and not a line for words(), as several cases need an empty value or one that
        // begins with a blank.
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--bogus"}, "unknown option '--bogus' (try --help)"},
        {{"--bogus=1"}, "unknown option '--bogus=1' (try --help)"},
        {{"extra=1"}, "unknown option 'extra=1' (try --help)"},
        {{"-seed", "1"}, "unknown option '-seed' (try --help)"},
        {{"--seed"}, "option --seed needs a value"},
        {{"--trace", "t", "--plot"}, "option --plot needs a value"},
        {{"--quiet=yes"}, "option --quiet takes no value"},
        {{"--help="}, "option --help takes no value"},
        {{"--seed", "4294967296"}, "option --seed needs a decimal number from 0 to 4294967295, got '4294967296'"},
        {{"--seed=-1"}, "option --seed needs a decimal number from 0 to 4294967295, got '-1'"},
        {{"--seed", "012345678901234567890"}, "option --seed needs a decimal number from 0 to 4294967295, got '012345678901234567890'"},
        {{"--threads", "0"}, "option --threads needs a whole number from 1 to 1024, got '0'"},
        {{"--threads", "1025"}, "option --threads needs a whole number from 1 to 1024, got '1025'"},
        {{"--stall", "0"}, "option --stall needs a whole number from 1 to 2147483647, got '0'"},
        {{"--stall", "2147483648"}, "option --stall needs a whole number from 1 to 2147483647, got '2147483648'"},
        {{"--population", "1.5"}, "option --population needs a whole number, got '1.5'"},
        {{"--generations", ""}, "option --generations needs a whole number, got ''"},
        {{"--target", "nan"}, "option --target needs a decimal number, got 'nan'"},
        {{"--target", "0x10"}, "option --target needs a decimal number, got '0x10'"},
        {{"--target", " 1"}, "option --target needs a decimal number, got ' 1'"},
        {{"--target", "1e999"}, "option --target needs a decimal number, got '1e999'"},
        {{"--time-limit", "1e3"}, "option --time-limit needs a number of seconds from 0 to 1000000000, got '1e3'"},
        {{"--time-limit", "1000000000.5"}, "option --time-limit needs a number of seconds from 0 to 1000000000, got '1000000000.5'"},
        {{"--checkpoint", "k", "--checkpoint-every", "."}, "option --checkpoint-every needs a number of seconds from 0 to 1000000000, got '.'"},
        {{"--checkpoint", "k", "--checkpoint-every", "2.5.1"}, "option --checkpoint-every needs a number of seconds from 0 to 1000000000, got '2.5.1'"},
        {{"--trace", ""}, "option --trace needs a non-empty path"},
        {{"--checkpoint="}, "option --checkpoint needs a non-empty path"},
        {{"--folder", ""}, "option --folder needs a non-empty path"},
        {{"--evaluate="}, "option --evaluate needs a non-empty path"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(refusal(c.args), c.message) << c.args[0];
    }
    // A value may look like an option.
    EXPECT_EQ(parse_command_line({"--trace", "--seed"}).outputs.trace.path, "--seed");
}

// The stop notice names the rule as it could have been typed: it reads back as the same value.
TEST(OptionTable, StopRuleTextReadsBack) {
    // The same rules object is used throughout and earlier values stay set, so each text also
    // shows that only the rule asked for is written.
    StoppingRules rules;
    rules.stall = 50;
    EXPECT_EQ(stop_rule_text(StopRule::stall, rules), "--stall 50");
    // The values are compared for exact equality after going through text and back, so the text
    // needs enough digits to restore the double. 1e-05 may be written with an exponent, since
    // --target reads one.
    for (double target : {0.1, 1e-05, -0.5, 123456.789, 0.0}) {
        rules.target = target;
        const std::string text = stop_rule_text(StopRule::target, rules);
        EXPECT_EQ(parse_command_line(words(text)).stopping.target, target) << text;
    }
    rules.target = 0.1;
    // Enough digits must not mean too many: 0.1 has to come out as typed, not as the longer
    // decimal expansion of the double nearest to it.
    EXPECT_EQ(stop_rule_text(StopRule::target, rules), "--target 0.1");
    // --time-limit takes no exponent, so these have to be written in plain decimals to be read
    // back at all.
    for (double seconds : {2.5, 30.0, 0.25}) {
        rules.time_limit = seconds;
        const std::string text = stop_rule_text(StopRule::time_limit, rules);
        EXPECT_EQ(parse_command_line(words(text)).stopping.time_limit, seconds) << text;
    }
}

}  // namespace
}  // namespace fuzzytune
