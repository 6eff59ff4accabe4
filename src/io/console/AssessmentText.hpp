#pragma once

#include <string>
#include <vector>

#include "plant/Assessment.hpp"
#include "plant/Scenario.hpp"

namespace fuzzytune {

// Scenarios up to this many get a line each on the console; more get the summary only.
constexpr std::size_t kMaxScenarioLines = 20;

// The console's account of an assessment: a table with a line per scenario when there are at
// most kMaxScenarioLines, then the verdict counts and the median, 95th percentile and worst
// of cost, residual, settling time and peak force, with units.
std::string assessment_text(const std::vector<Scenario>& scenarios, const Assessment& assessment);

// A number as the assessment's text shows it: six significant digits, every NaN as "nan".
std::string assessment_number(double v);

// One line for a picture's title: "settled 7 of 8, fell 1, worst cost 1.23 rad".
std::string assessment_headline(const Assessment& assessment);

}  // namespace fuzzytune
