#include "tuner/GeneticAlgorithm.hpp"

#include <chrono>

#include "plant/Model_Pendulum.hpp"
#include "tuner/StopSignals.hpp"

namespace fuzzytune {

namespace {
void report_generation(const TuningRun& run, const Sinks& sinks) {
    const PopulationStore& pop = run.population();
    // Row 1 is simulated again before row 0, whose trajectory the record carries.
    const double second_rerun = Model_Pendulum(pop[1]);
    Trajectory angles{};
    const double best_rerun = Model_Pendulum(pop[0], &angles);
    const GenerationRecord record{run.generations_done() - 1, pop[0], pop[1], best_rerun, second_rerun,
                                  angles, run.best_costs()};
    for (const auto& sink : sinks) {
        sink->generation_done(record);
    }
}

RunOutcome end_run(const TuningRun& run, int signal, const Sinks& sinks, const std::string& rule = {}) {
    const EndReason reason = signal != 0 ? EndReason::signal : rule.empty() ? EndReason::finished : EndReason::rule;
    const RunEnd end{signal != 0, run.best_costs(), reason, signal, rule};
    for (const auto& sink : sinks) {
        sink->run_ended(end);
    }
    return RunOutcome{signal, run.generations_done(), reason, rule};
}
}  // namespace

RunOutcome GeneticAlgorithm(TuningRun& run, std::uint32_t seed, Scorer& scorer, const Sinks& sinks,
                            const StoppingRules& rules) {
    const StopSignals stop;
    const auto started = std::chrono::steady_clock::now();
    if (!run.started()) {
        run.start(seed, scorer);
    }
    while (run.generations_done() < run.settings().iteration) {
        if (stop.received() != 0) {
            return end_run(run, stop.received(), sinks);
        }
        run.advance(scorer);
        report_generation(run, sinks);
        for (const auto& sink : sinks) {
            if (const int signal = sink->stop_requested()) {
                return end_run(run, signal, sinks);
            }
        }
        if (rules.any() && run.generations_done() < run.settings().iteration && stop.received() == 0) {
            const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
            if (const auto rule = rule_met(rules, run.best_costs(), elapsed.count())) {
                return end_run(run, 0, sinks, *rule);
            }
        }
    }
    return end_run(run, stop.received(), sinks);
}

}  // namespace fuzzytune
