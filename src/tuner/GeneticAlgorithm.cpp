#include "tuner/GeneticAlgorithm.hpp"

#include <ctime>
#include <vector>

#include "plant/Model_Pendulum.hpp"
#include "plant/TraceFile.hpp"
#include "tuner/Crossover.hpp"
#include "tuner/Draw.hpp"
#include "tuner/LogFile.hpp"
#include "tuner/Mutation.hpp"
#include "tuner/RandomSource.hpp"
#include "tuner/Ranking.hpp"
#include "tuner/Report.hpp"
#include "tuner/Scorer.hpp"
#include "tuner/SelectionWheel.hpp"

namespace fuzzytune {

namespace {
void report_generation(int g, const PopulationStore& pop, LogFile& log, TraceFile& trace,
                       std::FILE* console) {
    log.write_line(pop[0][kCostSlot]);
    GenerationReport report{};
    report.generation = g;
    report.best = &pop[0];
    report.second_stored = pop[1][kCostSlot];
    report.second_rerun = Model_Pendulum(pop[1]);
    Trajectory angles{};
    report.best_rerun = Model_Pendulum(pop[0], &angles);
    trace.write(angles);
    std::fputs(format_report(report).c_str(), console);
    log.flush();
    std::fflush(console);
}
}  // namespace

void GeneticAlgorithm(const Settings& settings, PopulationStore& pop, const Options& options,
                      const RunOutput& output) {
    const Blocks blocks(settings);
    LogFile log(output.log_path);
    SelectionWheel wheel(blocks.half);
    RandomSource random;
    random.seed(options.seed ? *options.seed : static_cast<std::uint32_t>(std::time(nullptr)));
    Scorer scorer(options.threads);
    TraceFile trace(options.trace_path, output.err);
    RankScratch order;

    for (int row = 0; row < blocks.half; ++row) {
        draw_ascending(pop[row], random);
    }
    scorer.score(pop, 0, blocks.half);
    double step = -1.0;

    for (int g = 0; g < settings.iteration; ++g) {
        wheel.update(pop);
        fill_offspring(pop, blocks, wheel, random);
        fill_mutants(pop, blocks, step, random);
        for (int row = blocks.immigrant_begin; row < blocks.pop_size; ++row) {
            draw_immigrant(pop[row], random);
        }
        // Building draws no costs, so every row written above is scored here at once.
        scorer.score(pop, blocks.first_written(), blocks.pop_size);
        rank_population(pop, order);
        report_generation(g, pop, log, trace, output.console);
    }
    log.close();
}

}  // namespace fuzzytune
