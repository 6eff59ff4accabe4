/*
 * Formats an assessment for people: assessment_text builds a table and a summary,
 * assessment_headline a single line. Measured values go through assessment_number, and the padding
 * helpers line up the columns. The table is left out above kMaxScenarioLines, while the summary is
 * written in either case. Each entry of the metrics must belong to the scenario at the same index.
 */
#include "io/console/AssessmentText.hpp"

#include "base/Messages.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "io/scenario/MetricColumns.hpp"

namespace fuzzytune {

std::string assessment_number(double v) {
    // printf may write a NaN with a sign, as "-nan", so it is caught before formatting.
    if (std::isnan(v)) {
        return "nan";
    }
    // Six digits need at most 13 characters, as in -1.23457e-308, so the buffer is never too
    // short.
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.6g", v);
    return buffer;
}

namespace {
std::string value_text(double v) { return assessment_number(v); }

// A settling time of none is +infinity in a summary.
std::string settling_text(double v) { return v == HUGE_VAL ? "none" : value_text(v); }

// Text at or over the width is kept whole, so a long entry pushes its row out of line rather than
// losing characters.
std::string padded_left(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string padded_right(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

// A fall takes precedence, whatever the settled flag says.
const char* verdict(const ScenarioMetrics& m) { return m.fell ? "fell" : m.settled ? "settled" : "not settled"; }
}  // namespace

std::string assessment_text(const std::vector<Scenario>& scenarios, const Assessment& a) {
    std::string text;
    if (scenarios.size() <= kMaxScenarioLines) {
        // Starts at the length of "scenario" and grows with the longest escaped name up to 30, so
        // one very long name does not widen every row: names of 5 and 40 characters give 30.
        std::size_t name_width = 8;
        for (const Scenario& s : scenarios) {
            name_width = std::max(name_width, std::min<std::size_t>(escape_controls(s.name).size(), 30));
        }
        // Wide enough for the last scenario's number: 2 for 12 scenarios.
        const std::size_t number_width = std::to_string(scenarios.size()).size();
        text += padded_left("#", number_width) + "  " + padded_right("scenario", name_width) + "  " +
                padded_right("result", 11);
        for (const ConsoleColumn& shown : console_columns()) {
            const char* unit = shown.column->unit;
            text += padded_left(unit == nullptr ? shown.title : std::string(shown.title) + " (" + unit + ")",
                                shown.width);
        }
        text += "\n";
        for (std::size_t i = 0; i < scenarios.size(); ++i) {
            const ScenarioMetrics& m = a.metrics[i];
            text += padded_left(std::to_string(i + 1), number_width) + "  " +
                    padded_right(escape_controls(scenarios[i].name), name_width) + "  " + padded_right(verdict(m), 11);
            for (const ConsoleColumn& shown : console_columns()) {
                // A settling time of none is "none" in the table.
                text += padded_left(metric_text(metric_value(*shown.column, m), value_text, "none"), shown.width);
            }
            text += "\n";
        }
        text += "\n";
    }
    const AssessmentSummary& s = a.summary;
    text += "settled " + std::to_string(s.settled) + " of " + std::to_string(s.count) + ", fell " +
            std::to_string(s.fell) + " (band " + value_text(a.band) + " rad)\n";
    text += padded_right("", 19) + padded_left("median", 12) + padded_left("95th pct", 12) +
            padded_left("worst", 12) + "\n";
    // The formatter is a parameter because the settling time needs its own, which prints infinity
    // as "none".
    const auto row = [&](const char* title, const Spread& spread, std::string (*shown)(double)) {
        text += padded_right(title, 19) + padded_left(shown(spread.median), 12) + padded_left(shown(spread.p95), 12) +
                padded_left(shown(spread.worst), 12) + "\n";
    };
    row("cost (rad)", s.cost, value_text);
    row("residual (rad)", s.residual, value_text);
    row("settling time (s)", s.settling_time, settling_text);
    row("peak force (N)", s.peak_force, value_text);
    return text;
}

std::string assessment_headline(const Assessment& a) {
    const AssessmentSummary& s = a.summary;
    return "settled " + std::to_string(s.settled) + " of " + std::to_string(s.count) + ", fell " +
           std::to_string(s.fell) + ", median cost " + value_text(s.cost.median) + " rad, worst settling " +
           settling_text(s.settling_time.worst) + " s, worst peak force " + value_text(s.peak_force.worst) + " N";
}

}  // namespace fuzzytune
