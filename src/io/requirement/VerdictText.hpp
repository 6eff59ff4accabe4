#pragma once

#include <string>
#include <vector>

#include "io/requirement/RequirementText.hpp"
#include "plant/NominalOutcome.hpp"
#include "plant/Requirement.hpp"
#include "plant/Scenario.hpp"

namespace fuzzytune {

// A verdict with the requirements it judged.
struct StatedVerdict {
    const RequirementList& list;
    const Verdict& verdict;
};

// The lines of a verdict, each without its line break: one a requirement,
//   PASS  settling_time.p99 <= 0.5: 0.42 s (limit 0.5 s)
//   FAIL  peak_force.max <= 120: 131.5 N (limit 120 N); worst: scenario 17 {"name": ...}
// the worst scenario as its object in a scenario file (a set of it alone reruns it), then
// "requirements met: K of N". Numbers as the assessment's text shows them; a settling time of
// none as "none". `verdict` is judge's over `scenarios`.
[[nodiscard]] std::vector<std::string> verdict_lines(const RequirementList& list, const Verdict& verdict,
                                                     const std::vector<Scenario>& scenarios);

// "requirements met: K of N"
[[nodiscard]] std::string verdict_headline(const Verdict& verdict);

// A requirement's statistic with its unit, as verdict_lines shows it ("0.42 s", "none").
[[nodiscard]] std::string statistic_value_text(const StatedRequirement& stated, double value);

// The last word on a run's best controller, `where` being "on the nominal run": "fell at
// 0.43 s on the nominal run", "settled in 0.19 s on ..." or "did not settle on ... (residual
// 0.0213 rad)".
[[nodiscard]] std::string nominal_text(const NominalOutcome& outcome, const std::string& where);

}  // namespace fuzzytune
