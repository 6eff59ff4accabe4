#include "tuner/GeneticAlgorithm.hpp"

#include "tuner/ReportReruns.hpp"
#include "tuner/StopSignals.hpp"

namespace fuzzytune {

namespace {
void report_generation(const TuningRun& run, ReportReruns& reruns, const Sinks& sinks) {
    const PopulationStore& pop = run.population();
    reruns.update(pop[0], pop[1]);
    const GenerationRecord record{run.generations_done() - 1, pop[0], pop[1], reruns.best_cost(),
                                  reruns.second_cost(), reruns.best_angles(), run.best_costs()};
    for (const auto& sink : sinks) {
        sink->generation_done(record);
    }
}

RunOutcome end_run(const TuningRun& run, int signal, const Sinks& sinks) {
    const RunEnd end{signal != 0, run.best_costs()};
    for (const auto& sink : sinks) {
        sink->run_ended(end);
    }
    return RunOutcome{signal, run.generations_done()};
}
}  // namespace

RunOutcome GeneticAlgorithm(TuningRun& run, std::uint32_t seed, Scorer& scorer, const Sinks& sinks) {
    const StopSignals stop;
    ReportReruns reruns;
    if (!run.started()) {
        run.start(seed, scorer);
    }
    while (run.generations_done() < run.settings().iteration) {
        if (stop.received() != 0) {
            return end_run(run, stop.received(), sinks);
        }
        run.advance(scorer);
        report_generation(run, reruns, sinks);
    }
    return end_run(run, stop.received(), sinks);
}

}  // namespace fuzzytune
