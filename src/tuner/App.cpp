#include "tuner/App.hpp"

#include <csignal>
#include <ctime>
#include <new>

#include "io/ConsoleReport.hpp"
#include "io/ExitStatus.hpp"
#include "io/Failure.hpp"
#include "io/LogFile.hpp"
#include "io/Messages.hpp"
#include "io/PictureSink.hpp"
#include "io/TraceFile.hpp"
#include "tuner/CheckpointSink.hpp"
#include "tuner/CommandLine.hpp"
#include "tuner/Dialogue.hpp"
#include "tuner/GeneticAlgorithm.hpp"
#include "tuner/RunCheckpoint.hpp"
#include "tuner/SettingsCheck.hpp"
#include "tuner/TuningRun.hpp"

namespace fuzzytune {

namespace {
std::string signal_name(int signal) { return signal == SIGINT ? "SIGINT" : "SIGTERM"; }

// The exit status of a run that got through its loop, with the notice of a stopped one.
int finish(const RunOutcome& outcome, std::FILE* err) {
    if (outcome.stop_signal == 0) {
        return kExitOk;
    }
    const std::string when = outcome.generations_done == 0
                                 ? "before the first generation"
                                 : "after generation " + std::to_string(outcome.generations_done - 1);
    print_message(err, "stopped by " + signal_name(outcome.stop_signal) + " " + when);
    return exit_status_for_signal(outcome.stop_signal);
}

// Builds the sinks around a run and goes through its generations. The checkpoint sink comes
// last, so a checkpoint is taken once every other output of its generation is out.
int go(TuningRun& run, std::unique_ptr<LogFile> log, const std::string& folder, std::uint32_t seed,
       const Options& options, std::FILE* out, std::FILE* err) {
    Sinks sinks;
    sinks.push_back(std::move(log));
    auto trace = std::make_unique<TraceFile>(options.trace_path, err);
    TraceFile& trace_file = *trace;
    sinks.push_back(std::move(trace));
    sinks.push_back(std::make_unique<ConsoleReport>(out));
    PictureSink* picture = nullptr;
    if (!options.plot_path.empty()) {
        auto sink = std::make_unique<PictureSink>(options.plot_path, run.settings(), seed, err);
        picture = sink.get();
        sinks.push_back(std::move(sink));
    }
    if (run.generations_done() > 0) {
        take_up_outputs(run, trace_file, picture);
    }
    const std::string& checkpoint =
        options.checkpoint_path.empty() ? options.resume_path : options.checkpoint_path;
    if (!checkpoint.empty()) {
        sinks.push_back(
            std::make_unique<CheckpointSink>(checkpoint, run, folder, options.checkpoint_every));
    }
    Scorer scorer(options.threads);
    return finish(GeneticAlgorithm(run, seed, scorer, sinks), err);
}

int tune(const Options& options, std::FILE* in, std::FILE* out, std::FILE* err) {
    if (!options.resume_path.empty()) {
        ResumedRun resumed = resume_run(options.resume_path, options.generations);
        return go(*resumed.run, std::move(resumed.log), resumed.folder, resumed.run->seed(), options, out,
                  err);
    }
    const Settings settings = ask_settings(in, out);
    validate_settings(settings);
    TuningRun run(settings);
    const std::string folder = ask_folder(in, out);
    auto log = std::make_unique<LogFile>(log_path(folder));
    const std::uint32_t seed =
        options.seed ? *options.seed : static_cast<std::uint32_t>(std::time(nullptr));
    return go(run, std::move(log), folder, seed, options, out, err);
}
}  // namespace

int run_program(const std::vector<std::string>& args, std::FILE* in, std::FILE* out, std::FILE* err) {
    try {
        const Options options = parse_command_line(args);
        if (options.help || options.version) {
            std::fputs(options.help ? kUsage : kVersion, out);
            return kExitOk;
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
