#pragma once

#include <string>
#include <vector>

#include "fuzzy/ControllerStructure.hpp"
#include "fuzzy/ParameterSet.hpp"
#include "plant/Assessment.hpp"
#include "plant/Scenario.hpp"

namespace fuzzytune {

// One SVG document of a controller's assessment: `title` with the summary, the angle and the
// force of every scenario over time (the nominal run drawn strongest, the band shaded),
// the control surface (output over error x rate, with the nominal run's path on it) and
// the membership functions with units. The scenarios are run again, shared among the threads
// of `in_parts`. A row of another structure kind than the breakpoints has its surface drawn
// over what the nominal run visits, and no membership functions.
std::string render_assessment_picture(const ParameterSet& row, const std::vector<Scenario>& scenarios,
                                      const Assessment& assessment, const std::string& title,
                                      const InParts& in_parts = in_one_part,
                                      ControllerKind kind = ControllerKind::breakpoints);

// A chart at `y` (790 wide, `height` tall, with its heading above it) of the angle of `row`
// over every scenario, the band shaded: what the picture of a run over a scenario set adds.
void scenario_angle_chart(std::string& svg, double y, double height, const ParameterSet& row,
                          const std::vector<Scenario>& scenarios, double band,
                          ControllerKind kind = ControllerKind::breakpoints);
// The style rules that chart needs, for the document's opening.
extern const char* const kScenarioChartStyle;

}  // namespace fuzzytune
