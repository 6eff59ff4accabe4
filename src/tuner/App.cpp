/*
 * Turns a parsed command line into one tuning run and its result into the process's exit status.
 * run_program answers help and version requests itself and hands everything else to tune, which
 * gathers the settings and folder, opens the outputs and runs the genetic algorithm over them.
 * Errors travel as exceptions up to run_program, where a Failure supplies its own status and
 * message.
 */
#include "tuner/App.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <new>

#include "io/ConsoleReport.hpp"
#include "io/ExitStatus.hpp"
#include "io/Failure.hpp"
#include "io/LogFile.hpp"
#include "io/Messages.hpp"
#include "io/OutputPaths.hpp"
#include "io/PictureSink.hpp"
#include "io/TraceFile.hpp"
#include "tuner/CommandLine.hpp"
#include "tuner/Dialogue.hpp"
#include "tuner/GeneticAlgorithm.hpp"
#include "tuner/SettingsCheck.hpp"
#include "tuner/TuningRun.hpp"

namespace fuzzytune {

namespace {
// Appended directly to the folder answer, so the leading slash is what separates the two:
// C:/Folder becomes C:/Folder/ plus the file name.
const char* const kLogName = "/Veltrano_Genetic_Algorithm.txt";

// Anything but SIGINT is reported as SIGTERM, so finish has to deal with SIGPIPE before calling
// this.
std::string signal_name(int signal) { return signal == SIGINT ? "SIGINT" : "SIGTERM"; }

// The exit status of a run that got through its loop, with the notice of a stopped one.
int finish(const RunOutcome& outcome, std::FILE* err) {
    if (outcome.stop_signal == 0) {
        return kExitOk;
    }
    if (outcome.stop_signal == SIGPIPE) {
        print_message(err, "standard output's reader has gone: the run stopped after generation " +
                               std::to_string(outcome.generations_done - 1));
        return exit_status_for_signal(SIGPIPE);
    }
    // Generations are numbered from 0 in messages, hence the subtraction: with 3 done, the last
    // one finished is generation 2.
    const std::string when = outcome.generations_done == 0
                                 ? "before the first generation"
                                 : "after generation " + std::to_string(outcome.generations_done - 1);
    print_message(err, "stopped by " + signal_name(outcome.stop_signal) + " " + when);
    return exit_status_for_signal(outcome.stop_signal);
}

// Every file the run writes, by the name the user knows it by. Unused outputs are left out.
std::vector<NamedPath> output_paths(const Options& options, const std::string& log_path) {
    std::vector<NamedPath> paths{{"standard output", "", 1},
                                 {"standard error", "", 2},
                                 {"the log", log_path},
                                 {"--trace", options.trace_path}};
    // Iterates by value because the elements of a braced list are const; the move below then
    // really moves, out of the loop's own copy.
    for (NamedPath optional : {
             NamedPath{"--plot", options.plot_path},
         }) {
        if (!optional.path.empty()) {
            paths.push_back(std::move(optional));
        }
    }
    return paths;
}

void print_text(const char* text, const char* what, std::FILE* out) {
    // The flush belongs to the check: the text may fit in the stream's buffer, and a full disk or
    // closed output then shows only when it is written out.
    if (std::fputs(text, out) == EOF || std::fflush(out) != 0) {
        throw Failure(kExitIo, std::string("cannot write the ") + what + " to standard output: " +
                                   std::strerror(errno));
    }
}

int tune(const Options& options, std::FILE* in, std::FILE* out, std::FILE* err) {
    const Settings settings = ask_settings(in, out);
    validate_settings(settings);
    // Built before the folder is asked for, so settings that are refused end the program without a
    // further prompt.
    TuningRun run(settings);
    const std::string folder = ask_folder(in, out);
    const std::string log_path = folder + kLogName;
    // Has to come before the first sink is constructed, while none of the run's output files has
    // been opened.
    check_distinct_outputs(output_paths(options, log_path));

    Sinks sinks;
    sinks.push_back(std::make_unique<LogFile>(log_path));
    // Fixed once here, so that the picture and the algorithm get the same seed, whether given or
    // taken from the clock.
    const std::uint32_t seed = options.seed ? *options.seed : static_cast<std::uint32_t>(std::time(nullptr));
    sinks.push_back(std::make_unique<TraceFile>(options.trace_path, err));
    sinks.push_back(std::make_unique<ConsoleReport>(out));
    if (!options.plot_path.empty()) {
        sinks.push_back(std::make_unique<PictureSink>(options.plot_path, settings, seed, err));
    }
    Scorer scorer(options.threads, err);
    return finish(GeneticAlgorithm(run, seed, scorer, sinks), err);
}
}  // namespace

int run_program(const std::vector<std::string>& args, std::FILE* in, std::FILE* out, std::FILE* err) {
    try {
        const Options options = parse_command_line(args);
        if (options.help || options.version) {
            print_text(options.help ? kUsage : kVersion, options.help ? "help text" : "version", out);
            return kExitOk;
        }
        return tune(options, in, out, err);
    } catch (const Failure& failure) {
        // Pushes out pending prompts or report text first, so that the error message appears after
        // them on a shared terminal.
        std::fflush(out);
        print_message(err, failure.what());
        return failure.status();
    } catch (const std::bad_alloc&) {
        std::fflush(out);
        print_message(err, "out of memory");
        return kExitIo;
    }
}

}  // namespace fuzzytune
