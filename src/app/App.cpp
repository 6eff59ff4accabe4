#include "app/App.hpp"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

#include "io/console/ConsoleReport.hpp"
#include "io/controller/ControllerSinks.hpp"
#include "base/ExitStatus.hpp"
#include "base/Failure.hpp"
#include "io/text/LogFile.hpp"
#include "base/Messages.hpp"
#include "io/files/OutputPaths.hpp"
#include "io/picture/PictureSink.hpp"
#include "io/console/ProgressLine.hpp"
#include "io/text/TraceFile.hpp"
#include "io/checkpoint/CheckpointSink.hpp"
#include "app/CommandLine.hpp"
#include "app/Dialogue.hpp"
#include "app/Evaluate.hpp"
#include "tuner/GeneticAlgorithm.hpp"
#include "app/MemoryCheck.hpp"
#include "app/Resume.hpp"
#include "app/SettingsCheck.hpp"
#include "app/StopSignals.hpp"
#include "tuner/TuningRun.hpp"

namespace fuzzytune {

namespace {
// The stopping rule as its option reads, such as "--stall 50": the shortest text that reads
// back as the same value, as it could have been typed.
std::string rule_text(StopRule rule, const StoppingRules& rules) {
    const auto shortest = [](double value) {
        char buffer[32];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        return std::string(buffer, result.ptr);
    };
    switch (rule) {
    case StopRule::stall:
        return "--stall " + std::to_string(*rules.stall);
    case StopRule::target:
        return "--target " + shortest(*rules.target);
    case StopRule::time_limit:
        break;
    }
    return "--time-limit " + shortest(*rules.time_limit);
}

bool is_terminal(std::FILE* stream) { return ::isatty(::fileno(stream)) == 1; }

// On when forced, otherwise only for someone watching stderr while the blocks go elsewhere
// (or nowhere), and never under CI.
bool progress_wanted(const Options& options, std::FILE* out, std::FILE* err) {
    if (options.progress) {
        return *options.progress;
    }
    if (std::getenv("CI") != nullptr || !is_terminal(err)) {
        return false;
    }
    return options.quiet || !is_terminal(out);
}

std::string generations(int n) { return std::to_string(n) + (n == 1 ? " generation" : " generations"); }

// The exit status of a run that got through its loop, with the notice of a stopped one.
int finish(const RunOutcome& outcome, const StoppingRules& rules, std::FILE* err) {
    switch (outcome.reason) {
    case EndReason::finished:
        return kExitOk;
    case EndReason::rule:
        print_message(err, "stopped by " + rule_text(*outcome.rule, rules) + " after " +
                               generations(outcome.generations_done));
        return kExitOk;
    case EndReason::signal:
        break;
    }
    if (outcome.stop_signal == SIGPIPE) {
        print_message(err, "standard output's reader has gone: the run stopped after " +
                               generations(outcome.generations_done));
        return exit_status_for_signal(SIGPIPE);
    }
    print_message(err, "stopped by " + signal_name(outcome.stop_signal) + " after " +
                           generations(outcome.generations_done));
    return exit_status_for_signal(outcome.stop_signal);
}

// Every file the run writes, by the name the user knows it by. Unused outputs are left out.
std::vector<NamedPath> output_paths(const Options& options, const std::string& log_path) {
    std::vector<NamedPath> paths{{"standard output", "", 1},
                                 {"standard error", "", 2},
                                 {"the log", log_path},
                                 {"--trace", options.trace_path}};
    const std::string& checkpoint = options.checkpoint_path.empty() ? options.resume_path : options.checkpoint_path;
    for (NamedPath optional : {
             NamedPath{"--plot", options.picture_path},
             NamedPath{"--best", options.best_path},
             NamedPath{options.checkpoint_path.empty() ? "--resume" : "--checkpoint", checkpoint},
             NamedPath{"--export-c", options.export_c_path},
         }) {
        if (!optional.path.empty()) {
            paths.push_back(std::move(optional));
        }
    }
    return paths;
}

void print_text(const char* text, const char* what, std::FILE* out) {
    if (std::fputs(text, out) == EOF || std::fflush(out) != 0) {
        throw Failure(kExitIo, std::string("cannot write the ") + what + " to standard output: " +
                                   std::strerror(errno));
    }
}

// Builds the sinks around a run and goes through its generations. The checkpoint comes after
// every other output of its generation; the C export, whose failure ends the program, last.
int go(TuningRun& run, std::unique_ptr<LogFile> log, const std::string& folder, std::uint32_t seed,
       const Options& options, std::FILE* out, std::FILE* err) {
    Sinks sinks;
    if (progress_wanted(options, out, err)) {
        // First, so that it is cleared before the quiet report's block and the stop notice.
        // Each generation scores the rows it rewrites and re-runs the best two.
        const Blocks& blocks = run.blocks();
        const long long per_generation = static_cast<long long>(blocks.pop_size) - blocks.first_written() + 2;
        sinks.push_back(std::make_unique<ProgressLine>(err, run.settings().iteration, per_generation));
    }
    sinks.push_back(std::move(log));
    sinks.push_back(std::make_unique<TraceFile>(options.trace_path, err));
    sinks.push_back(std::make_unique<ConsoleReport>(out, options.quiet));
    if (!options.picture_path.empty()) {
        sinks.push_back(std::make_unique<PictureSink>(options.picture_path, run.settings(), seed, err));
    }
    if (!options.best_path.empty()) {
        sinks.push_back(std::make_unique<BestFileSink>(options.best_path, run.settings(), seed, err));
    }
    const std::string& checkpoint =
        options.checkpoint_path.empty() ? options.resume_path : options.checkpoint_path;
    if (!checkpoint.empty()) {
        sinks.push_back(std::make_unique<CheckpointSink>(checkpoint, run, folder, options.checkpoint_every));
    }
    if (!options.export_c_path.empty()) {
        sinks.push_back(std::make_unique<ExportSink>(options.export_c_path, run.settings(), seed));
    }
    StoppingRules rules;
    rules.stall = options.stall;
    rules.target = options.target;
    rules.time_limit = options.time_limit;
    Scorer scorer(options.threads, kDefaultLanes, err);
    const StopSignals signals;
    const RunOutcome outcome = GeneticAlgorithm(run, seed, scorer, sinks, rules, [&signals] { return signals.received(); });
    return finish(outcome, rules, err);
}

int tune(const Options& options, std::FILE* in, std::FILE* out, std::FILE* err) {
    if (!options.resume_path.empty()) {
        ResumedRun resumed = resume_run(options.resume_path, options.generations, [&](const std::string& log) {
            check_distinct_outputs(output_paths(options, log));
        });
        return go(*resumed.run, std::move(resumed.log), resumed.folder, resumed.run->seed(), options, out,
                  err);
    }
    // Someone typing learns why an answer was not taken; piped input is read as it always was.
    RefusalListener refused;
    if (is_terminal(in)) {
        refused = [err](const char* reason) { print_message(err, std::string("answer refused: ") + reason); };
    }
    const GivenAnswers given{options.population, options.mutants, options.immigrants, options.generations};
    const Settings settings = ask_settings(in, out, given, refused);
    validate_settings(settings);
    check_run_memory(settings);
    TuningRun run(settings);
    const std::string folder = ask_folder(in, out, options.folder);
    check_distinct_outputs(output_paths(options, log_path(folder)));
    auto log = std::make_unique<LogFile>(log_path(folder));
    const std::uint32_t seed =
        options.seed ? *options.seed : static_cast<std::uint32_t>(std::time(nullptr));
    if (!options.seed) {
        // A clock seed is the only way to repeat the run.
        print_message(err, "seed " + std::to_string(seed));
    }
    return go(run, std::move(log), folder, seed, options, out, err);
}
}  // namespace

int run_program(const std::vector<std::string>& args, std::FILE* in, std::FILE* out, std::FILE* err) {
    try {
        const Options options = parse_command_line(args);
        if (options.help || options.version) {
            print_text(options.help ? kUsage : kVersion, options.help ? "help text" : "version", out);
            return kExitOk;
        }
        if (!options.evaluate_path.empty()) {
            return evaluate(options, out);
        }
        return tune(options, in, out, err);
    } catch (const Failure& failure) {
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
