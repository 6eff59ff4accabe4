/*
 * Drives a tuning run from its start, or from where it was taken up, to a signal, a stopping rule
 * or the last generation. Each pass advances the run, re-runs the top two rows and hands the
 * record to the sinks in order. Every normal return goes through end_run, so the sinks hear of the
 * end before the caller does.
 */
#include "tuner/GeneticAlgorithm.hpp"

#include <chrono>

#include "tuner/ReportReruns.hpp"

namespace fuzzytune {

namespace {
// The record of the run's latest finished generation, its rows re-run for the report.
template <typename Deliver>
void report_generation(const TuningRun& run, ReportReruns& reruns, const Sinks& sinks, Deliver deliver) {
    const PopulationStore& pop = run.population();
    // Comes before the record, which takes the re-run costs and a reference to the best row's
    // trajectory.
    reruns.update(pop[0], pop[1]);
    const GenerationRecord record{run.generations_done() - 1, pop[0], pop[1], reruns.best_cost(),
                                  reruns.second_cost(), reruns.best_angles(), run.best_costs()};
    for (const auto& sink : sinks) {
        deliver(*sink, record);
    }
}

RunOutcome end_run(const TuningRun& run, int signal, const Sinks& sinks,
                   std::optional<StopRule> rule = std::nullopt) {
    const RunEnd end{run.best_costs()};
    for (const auto& sink : sinks) {
        sink->run_ended(end);
    }
    // A signal outranks a rule.
    const EndReason reason = signal != 0 ? EndReason::signal : rule ? EndReason::rule : EndReason::finished;
    return RunOutcome{signal, run.generations_done(), reason, rule};
}
}  // namespace

RunOutcome GeneticAlgorithm(TuningRun& run, std::uint32_t seed, Scorer& scorer, const Sinks& sinks,
                            const StoppingRules& rules, const StopQuery& stop) {
    const auto received = [&stop] { return stop ? stop() : 0; };
    // Elapsed time counts from this call, so a run taken up again starts its time limit afresh.
    const auto started = std::chrono::steady_clock::now();
    ReportReruns reruns(&scorer);
    if (!run.started()) {
        run.start(seed, scorer);
    } else if (run.generations_done() > 0) {
        report_generation(run, reruns, sinks,
                          [](GenerationSink& sink, const GenerationRecord& record) { sink.take_up(record); });
    }
    const auto deliver = [](GenerationSink& sink, const GenerationRecord& record) { sink.generation_done(record); };
    while (run.generations_done() < run.settings().iteration) {
        if (const int signal = received()) {
            return end_run(run, signal, sinks);
        }
        run.advance(scorer);
        report_generation(run, reruns, sinks, deliver);
        // Asked only after every sink has received the generation, so a stop never leaves a later
        // sink without it.
        for (const auto& sink : sinks) {
            if (const int signal = sink->stop_requested()) {
                return end_run(run, signal, sinks);
            }
        }
        // The rules are skipped after the last generation, which counts as finished, and when a
        // signal is pending, so that the loop's next check reports the signal instead.
        if (rules.any() && run.generations_done() < run.settings().iteration && received() == 0) {
            const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
            if (const auto rule = rule_met(rules, run.best_costs(), elapsed.count())) {
                return end_run(run, 0, sinks, rule);
            }
        }
    }
    // A signal that came during the last generation is still reported as the reason.
    return end_run(run, received(), sinks);
}

}  // namespace fuzzytune
