#pragma once

#include <string>
#include <vector>

#include "fuzzy/ParameterSet.hpp"
#include "plant/Assessment.hpp"
#include "plant/Scenario.hpp"

namespace fuzzytune {

// One SVG document of a controller's assessment: `title` with the summary, the angle and the
// force of every scenario over time (the specified run drawn strongest, the band shaded),
// the control surface (output over error x rate, with the specified run's path on it) and
// the membership functions with units.
std::string render_assessment_picture(const ParameterSet& row, const std::vector<Scenario>& scenarios,
                                      const Assessment& assessment, const std::string& title);

}  // namespace fuzzytune
