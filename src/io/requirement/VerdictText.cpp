/*
 * Words the results of a verdict and of a nominal run for the reader. verdict_lines goes through
 * the stated requirements and the results side by side and ends with the headline; numbers take
 * one common format, with a unit where the statistic keeps the metric's.
 */
#include "io/requirement/VerdictText.hpp"

#include <cmath>

#include "io/console/AssessmentText.hpp"
#include "io/scenario/ScenarioJson.hpp"

namespace fuzzytune {

namespace {
// These statistics count scenarios or give their share, so the metric's unit does not apply to
// them.
bool counted(Statistic s) { return s == Statistic::all || s == Statistic::count || s == Statistic::share; }

std::string with_unit(const StatedRequirement& stated, const std::string& number) {
    const bool unit = stated.unit != nullptr && !counted(stated.requirement.statistic);
    return unit ? number + " " + stated.unit : number;
}
}  // namespace

std::string statistic_value_text(const StatedRequirement& stated, double value) {
    // Infinity stands for a missing value only where the metric is optional; for other metrics it
    // is printed as a number.
    if (value == HUGE_VAL && std::holds_alternative<std::optional<double> ScenarioMetrics::*>(stated.requirement.metric)) {
        return "none";
    }
    return with_unit(stated, assessment_number(value));
}

std::string verdict_headline(const Verdict& verdict) {
    return "requirements met: " + std::to_string(verdict.met) + " of " + std::to_string(verdict.results.size());
}

// verdict.results must hold a result for each entry of the list, in the same order, as judging
// requirements_of(list) gives them.
std::vector<std::string> verdict_lines(const RequirementList& list, const Verdict& verdict,
                                       const std::vector<Scenario>& scenarios) {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const StatedRequirement& stated = list[i];
        const RequirementResult& result = verdict.results[i];
        std::string line = std::string(result.met ? "PASS" : "FAIL") + "  " + stated.text + ": " +
                           statistic_value_text(stated, result.value) + " (limit " +
                           with_unit(stated, assessment_number(stated.requirement.limit)) + ")";
        // worst counts from 0 and is printed from 1; a negative value means there is no scenario
        // to name. An index beyond the given scenarios drops the clause rather than reading past
        // the end.
        if (!result.met && result.worst >= 0 && static_cast<std::size_t>(result.worst) < scenarios.size()) {
            line += "; worst: scenario " + std::to_string(result.worst + 1) + " " +
                    scenario_json(scenarios[static_cast<std::size_t>(result.worst)])
                        .dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
        }
        lines.push_back(std::move(line));
    }
    lines.push_back(verdict_headline(verdict));
    return lines;
}

// A fall is reported before anything else. A settling time is given only if the run also counts as
// settled; otherwise the residual shows how far off it stayed.
std::string nominal_text(const NominalOutcome& outcome, const std::string& where) {
    const ScenarioMetrics& m = outcome.metrics;
    if (outcome.fell_at) {
        return "fell at " + assessment_number(*outcome.fell_at) + " s " + where;
    }
    if (m.settled && m.settling_time) {
        return "settled in " + assessment_number(*m.settling_time) + " s " + where;
    }
    return "did not settle " + where + " (residual " + assessment_number(m.residual) + " rad)";
}

}  // namespace fuzzytune
