#include "tuner/GeneticAlgorithm.hpp"

#include <chrono>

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
