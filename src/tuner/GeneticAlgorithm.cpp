#include "tuner/GeneticAlgorithm.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <string>

#include "plant/Model_Pendulum.hpp"
#include "plant/TraceFile.hpp"
#include "tuner/Crossover.hpp"
#include "tuner/Draw.hpp"
#include "tuner/Failure.hpp"
#include "tuner/LogFile.hpp"
#include "tuner/Mutation.hpp"
#include "tuner/PlotFile.hpp"
#include "tuner/RandomSource.hpp"
#include "tuner/Ranking.hpp"
#include "tuner/Report.hpp"
#include "tuner/RunPicture.hpp"
#include "tuner/Scorer.hpp"
#include "tuner/SelectionWheel.hpp"
#include "tuner/StopSignals.hpp"

namespace fuzzytune {

namespace {
// Log line, re-runs of rows 1 and 0, trace and console block; returns row 0's trajectory.
Trajectory report_generation(int g, const PopulationStore& pop, LogFile& log, TraceFile& trace,
                             std::FILE* console) {
    log.write_line(pop[0][kCostSlot], g);
    GenerationReport report{};
    report.generation = g;
    report.best = &pop[0];
    report.second_stored = pop[1][kCostSlot];
    report.second_rerun = Model_Pendulum(pop[1]);
    Trajectory angles{};
    report.best_rerun = Model_Pendulum(pop[0], &angles);
    trace.write(angles);
    const std::string text = format_report(report);
    if (std::fputs(text.c_str(), console) == EOF || std::fflush(console) != 0) {
        throw Failure(kExitIo, "cannot write the report of generation " + std::to_string(g) +
                                   " to standard output: " + std::strerror(errno));
    }
    return angles;
}

[[noreturn]] void stop_run(int signal, int finished, LogFile& log, PlotFile& plot,
                           const RunPicture& picture) {
    log.close();
    plot.write(picture);
    const std::string name = signal == SIGINT ? "SIGINT" : "SIGTERM";
    const std::string when = finished < 0 ? "before the first generation"
                                          : "after generation " + std::to_string(finished);
    throw Failure(128 + signal, "stopped by " + name + " " + when);
}
}  // namespace

void GeneticAlgorithm(const Settings& settings, PopulationStore& pop, const Options& options,
                      const RunOutput& output) {
    const Blocks blocks(settings);
    LogFile log(output.log_path);
    SelectionWheel wheel(blocks.half);
    RandomSource random;
    const std::uint32_t seed = options.seed ? *options.seed : static_cast<std::uint32_t>(std::time(nullptr));
    random.seed(seed);
    Scorer scorer(options.threads);
    TraceFile trace(options.trace_path, output.err);
    RankScratch order;
    const StopSignals stop;
    PlotFile plot(options.plot_path, output.err);
    RunPicture picture;
    picture.settings = settings;
    picture.seed = seed;

    for (int row = 0; row < blocks.half; ++row) {
        draw_ascending(pop[row], random);
    }
    scorer.score(pop, 0, blocks.half);
    double step = -1.0;

    for (int g = 0; g < settings.iteration; ++g) {
        if (stop.received() != 0) {
            stop_run(stop.received(), g - 1, log, plot, picture);
        }
        wheel.update(pop);
        fill_offspring(pop, blocks, wheel, random);
        fill_mutants(pop, blocks, step, random);
        for (int row = blocks.immigrant_begin; row < blocks.pop_size; ++row) {
            draw_immigrant(pop[row], random);
        }
        // Building reads no costs, so the rows written above are scored together here.
        scorer.score(pop, blocks.first_written(), blocks.pop_size);
        rank_population(pop, order);
        const Trajectory angles = report_generation(g, pop, log, trace, output.console);
        if (plot.enabled()) {
            picture.best_costs.push_back(pop[0][kCostSlot]);
            picture.best = pop[0];
            picture.angles = angles;
            plot.generation_done(picture);
        }
    }
    if (stop.received() != 0) {
        stop_run(stop.received(), settings.iteration - 1, log, plot, picture);
    }
    log.close();
    plot.write(picture);
}

}  // namespace fuzzytune
