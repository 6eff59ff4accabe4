#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "plant/Requirement.hpp"
#include "plant/ScenarioMetrics.hpp"

namespace fuzzytune {

// A scenario's metric as the assessment's writers take it: a number (not finite: none), a
// number that may be absent (a settling time), or a verdict.
using MetricValue = std::variant<double, std::optional<double>, bool>;

// One per-scenario column of the assessment: the report's JSON key and CSV header, the unit,
// and the field of ScenarioMetrics it shows, whose type says how each writer formats it.
struct MetricColumn {
    const char* name;
    const char* unit;  // nullptr for a verdict
    MetricField field;
};

// A column the console's table shows: its title before the unit, "settling" as
// "settling (s)", right-aligned in `width` characters.
struct ConsoleColumn {
    const MetricColumn* column;
    const char* title;
    std::size_t width;
};

// Every column, in the report's order (after the scenario's name).
[[nodiscard]] const std::vector<MetricColumn>& metric_columns();

// The columns of the console's table, in its order.
[[nodiscard]] const std::vector<ConsoleColumn>& console_columns();

[[nodiscard]] MetricValue metric_value(const MetricColumn& column, const ScenarioMetrics& metrics);

// A value as text: a verdict "true" or "false", an absent number `absent`, a number as
// `number` writes it.
[[nodiscard]] std::string metric_text(const MetricValue& value, std::string (*number)(double), const char* absent);

}  // namespace fuzzytune
