/*
 * Holds the one table that ties each metric's name and unit to its field in ScenarioMetrics, and
 * reads and formats values through it. The console's table points into this one by name, so a
 * metric's unit and field are stated once. A writer gets a value with metric_value and may turn it
 * into text with metric_text.
 */
#include "io/scenario/MetricColumns.hpp"

#include <cstring>
#include <stdexcept>
#include <string>

namespace fuzzytune {

// Built on the first call and unchanged afterwards, so pointers to its elements, as
// console_columns keeps them, stay valid.
const std::vector<MetricColumn>& metric_columns() {
    using M = ScenarioMetrics;
    // name, unit, field
    static const std::vector<MetricColumn> columns = {
        {"cost", "rad", &M::cost},
        {"iae", "rad s", &M::iae},
        {"ise", "rad^2 s", &M::ise},
        {"itae", "rad s^2", &M::itae},
        {"peak_angle", "rad", &M::peak_angle},
        {"peak_time", "s", &M::peak_time},
        {"settling_time", "s", &M::settling_time},
        {"residual", "rad", &M::residual},
        {"settled", nullptr, &M::settled},
        {"fell", nullptr, &M::fell},
        {"final_angle", "rad", &M::final_angle},
        {"peak_force", "N", &M::peak_force},
        {"effort", "N s", &M::effort},
    };
    return columns;
}

namespace {
// Throws rather than returning null: a name missing from the table is a mistake in the code, and
// it shows on the first call of console_columns.
const MetricColumn* column_named(const char* name) {
    for (const MetricColumn& column : metric_columns()) {
        if (std::strcmp(column.name, name) == 0) {
            return &column;
        }
    }
    throw std::logic_error(std::string("no metric column ") + name);
}
}  // namespace

const std::vector<ConsoleColumn>& console_columns() {
    // column, title, width
    static const std::vector<ConsoleColumn> columns = {
        {column_named("cost"), "cost", 12},
        {column_named("settling_time"), "settling", 13},
        {column_named("residual"), "residual", 15},
        {column_named("peak_angle"), "peak angle", 17},
        {column_named("peak_time"), "at", 7},
        {column_named("peak_force"), "peak force", 15},
    };
    return columns;
}

MetricValue metric_value(const MetricColumn& column, const ScenarioMetrics& metrics) {
    // The field's own type chooses the alternative, so a bool field becomes a verdict and not a
    // number.
    return std::visit([&](auto field) { return MetricValue(metrics.*field); }, column.field);
}

std::string metric_text(const MetricValue& value, std::string (*number)(double), const char* absent) {
    if (const bool* verdict = std::get_if<bool>(&value)) {
        return *verdict ? "true" : "false";
    }
    if (const auto* maybe = std::get_if<std::optional<double>>(&value)) {
        // `absent` stands only for a missing value; one that is present but infinite still goes to
        // `number`.
        return *maybe ? number(**maybe) : absent;
    }
    return number(std::get<double>(value));
}

}  // namespace fuzzytune
