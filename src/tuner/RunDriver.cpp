/*
 * Drives a run from its first population, or from a saved state, to its end. The run calls back
 * after each generation; the callback reports to the sinks, then decides whether to go on, leaving
 * the cause in signal or rule, from which the outcome is made.
 */
#include "tuner/RunDriver.hpp"

#include <chrono>

#include "tuner/ReportReruns.hpp"

namespace fuzzytune {

namespace {
// The record of the run's latest finished generation, its rows re-run for the report.
void report_generation(const Run& run, ReportReruns& reruns, const Sinks& sinks, bool take_up) {
    reruns.update(run.best(), run.second());
    const GenerationRecord record{run.generations_done() - 1, run.best(), run.second(), reruns.best_cost(),
                                  reruns.second_cost(), reruns.best_angles(), run.best_costs(), run.front()};
    for (const auto& sink : sinks) {
        if (take_up) {
            sink->take_up(record);
        } else {
            sink->generation_done(record);
        }
    }
}
}  // namespace

RunOutcome run_generations(Run& run, std::uint32_t seed, Scorer& scorer, const Sinks& sinks,
                           const StoppingRules& rules, const StopQuery& stop) {
    const auto received = [&stop] { return stop ? stop() : 0; };
    const auto started = std::chrono::steady_clock::now();
    const int total = run.settings().iteration;
    ReportReruns reruns(&scorer);
    if (!run.started()) {
        run.start(seed, scorer);
    } else if (run.generations_done() > 0) {
        // A run taken up with no finished generation is left out: its record would have generation
        // number -1.
        report_generation(run, reruns, sinks, true);
    }

    int signal = 0;
    std::optional<StopRule> rule;
    // After each generation: its record, then whatever ends the run after it.
    const auto finished = [&]() -> bool {
        report_generation(run, reruns, sinks, false);
        // By now every sink has the record, so one that asks to stop does not keep it from the
        // others.
        for (const auto& sink : sinks) {
            if ((signal = sink->stop_requested()) != 0) {
                return false;
            }
        }
        // The last generation and a signal already received both outrank a rule, so a run ending
        // that way is not reported as stopped by one.
        if (rules.any() && run.generations_done() < total && received() == 0) {
            const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
            if ((rule = rule_met(rules, run.best_costs(), elapsed.count(), run.best_meets_requirements()))) {
                return false;
            }
        }
        if (run.generations_done() >= total) {
            return false;
        }
        signal = received();
        return signal == 0;
    };
    if (run.generations_done() < total && (signal = received()) == 0) {
        run.evolve(scorer, finished);
    }
    // After the last generation the callback returns without asking for a signal, so one that has
    // come by then is picked up here. An end by rule stands.
    if (signal == 0 && !rule) {
        signal = received();
    }

    const RunEnd end{run.best_costs()};
    for (const auto& sink : sinks) {
        sink->run_ended(end);
    }
    const EndReason reason = signal != 0 ? EndReason::signal : rule ? EndReason::rule : EndReason::finished;
    return RunOutcome{signal, run.generations_done(), reason, rule};
}

}  // namespace fuzzytune
