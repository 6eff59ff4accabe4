#include "tuner/App.hpp"

#include <csignal>
#include <ctime>
#include <new>

#include "io/ConsoleReport.hpp"
#include "io/ExitStatus.hpp"
#include "io/Failure.hpp"
#include "io/LogFile.hpp"
#include "io/Messages.hpp"
#include "io/ControllerSinks.hpp"
#include "io/PictureSink.hpp"
#include "io/TraceFile.hpp"
#include "tuner/CommandLine.hpp"
#include "tuner/Dialogue.hpp"
#include "tuner/Evaluate.hpp"
#include "tuner/GeneticAlgorithm.hpp"
#include "tuner/SettingsCheck.hpp"
#include "tuner/TuningRun.hpp"

namespace fuzzytune {

namespace {
const char* const kLogName = "/Veltrano_Genetic_Algorithm.txt";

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

int tune(const Options& options, std::FILE* in, std::FILE* out, std::FILE* err) {
    const Settings settings = ask_settings(in, out);
    validate_settings(settings);
    TuningRun run(settings);
    const std::string folder = ask_folder(in, out);

    Sinks sinks;
    sinks.push_back(std::make_unique<LogFile>(folder + kLogName));
    const std::uint32_t seed = options.seed ? *options.seed : static_cast<std::uint32_t>(std::time(nullptr));
    sinks.push_back(std::make_unique<TraceFile>(options.trace_path, err));
    sinks.push_back(std::make_unique<ConsoleReport>(out));
    if (!options.plot_path.empty()) {
        sinks.push_back(std::make_unique<PictureSink>(options.plot_path, settings, seed, err));
    }
    if (!options.best_path.empty()) {
        sinks.push_back(std::make_unique<BestFileSink>(options.best_path, settings, seed, err));
    }
    if (!options.export_c_path.empty()) {
        // Last: its failure ends the program after the other sinks have finished.
        sinks.push_back(std::make_unique<ExportSink>(options.export_c_path, settings, seed));
    }
    Scorer scorer(options.threads);
    return finish(GeneticAlgorithm(run, seed, scorer, sinks), err);
}
}  // namespace

int run_program(const std::vector<std::string>& args, std::FILE* in, std::FILE* out, std::FILE* err) {
    try {
        const Options options = parse_command_line(args);
        if (options.help || options.version) {
            std::fputs(options.help ? kUsage : kVersion, out);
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
