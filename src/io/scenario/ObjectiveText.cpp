/*
 * Reads a comma-separated list of objectives into measures for the engine, and writes such a list
 * back as text. Each item is split into name and statistic, given its defaults, and then spelled
 * out in full; that full text serves both to find duplicates and to print the list. Unreadable
 * input ends in a Failure, so a returned list has passed every check.
 */
#include "io/scenario/ObjectiveText.hpp"

#include <charconv>

#include "base/Failure.hpp"
#include "io/scenario/MetricColumns.hpp"

namespace fuzzytune {

namespace {
// The metrics an objective may name beside cost: each a number to be made small.
constexpr const char* kMetrics[] = {"effort", "peak_force", "residual", "settling_time", "iae", "itae"};

std::string known_names() {
    std::string names = "cost";
    for (const char* name : kMetrics) {
        names += std::string(", ") + name;
    }
    return names;
}

// Looks through kMetrics first, so a metric that has a column but is not offered as an objective,
// such as peak_angle, gives null just like an unknown name.
const MetricColumn* column_named(const std::string& name) {
    for (const char* metric : kMetrics) {
        if (name == metric) {
            for (const MetricColumn& column : metric_columns()) {
                if (name == column.name) {
                    return &column;
                }
            }
        }
    }
    return nullptr;
}

// Reads STAT into `measure`; false when it is none of the statistics.
bool read_statistic(const std::string& stat, ObjectiveMeasure& measure) {
    // The named aggregates are tried first; what they do not accept must be a percentile.
    if (const auto aggregate = parse_aggregate(stat)) {
        measure.aggregate = *aggregate;
        return true;
    }
    // A leading zero is refused, so "p5" is read but "p05" and "p0" are not.
    if (stat.size() < 2 || stat[0] != 'p' || stat[1] == '0') {
        return false;
    }
    int percent = 0;
    const char* end = stat.data() + stat.size();
    const auto read = std::from_chars(stat.data() + 1, end, percent);
    // The number must fill the rest of the text: "p95x" stops early, "p-5" falls below 1, and a
    // number too large for an int sets an error code.
    if (read.ec != std::errc() || read.ptr != end || percent < 1 || percent > 100) {
        return false;
    }
    measure.percent = percent;
    return true;
}

std::string statistic_text(const ObjectiveMeasure& measure) {
    // A percent above 0 takes precedence, so the aggregate still set beside a percentile does not
    // show.
    return measure.percent > 0 ? "p" + std::to_string(measure.percent) : measure.aggregate.text();
}
}  // namespace

ObjectiveList parse_objectives(const std::string& text, const Aggregate& aggregate, const std::string& source) {
    ObjectiveList list;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // Splits at the first dot only, so "cost.cvar:0.1" gives the statistic "cvar:0.1" with its
        // decimal point intact. Without a dot the whole item is the name. An empty item, as after
        // a trailing comma, has an empty name and is refused as unknown.
        const std::size_t dot = item.find('.');
        const std::string name = item.substr(0, dot);
        StatedObjective stated;
        if (name == "cost") {
            stated.unit = "";
            // The run's aggregate goes in before the statistic is read, so one the item states
            // itself replaces it.
            stated.measure.aggregate = aggregate;
        } else if (const MetricColumn* column = column_named(name)) {
            stated.unit = column->unit;
            stated.measure.metric = column->field;
        } else {
            throw Failure(kExitUsage, source + ": unknown objective '" + name + "' in '" + item +
                                          "' (the objectives: " + known_names() + ")");
        }
        if (dot != std::string::npos && !read_statistic(item.substr(dot + 1), stated.measure)) {
            throw Failure(kExitUsage, source + ": '" + item + "': the statistic '" + item.substr(dot + 1) +
                                          "' is none of mean, max, pNN (1 ... 100) and cvar:A (0 < A <= 1)");
        }
        stated.text = name + "." + statistic_text(stated.measure);
        // Comparing the full texts catches repeats spelled differently: "effort" and "effort.mean"
        // both become "effort.mean".
        for (const StatedObjective& earlier : list) {
            if (earlier.text == stated.text) {
                throw Failure(kExitUsage, source + ": the objective '" + stated.text + "' is named twice");
            }
        }
        list.push_back(stated);
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    // The count is checked last, so a misspelled name is reported before a wrong number of
    // objectives.
    if (list.size() < 2 || list.size() > static_cast<std::size_t>(kMaxObjectives)) {
        throw Failure(kExitUsage, source + ": '" + text + "' names " + std::to_string(list.size()) +
                                      (list.size() == 1 ? " objective" : " objectives") + "; a run takes two or three");
    }
    return list;
}

std::vector<ObjectiveMeasure> measures_of(const ObjectiveList& list) {
    std::vector<ObjectiveMeasure> measures;
    for (const StatedObjective& stated : list) {
        measures.push_back(stated.measure);
    }
    return measures;
}

std::string objectives_text(const ObjectiveList& list) {
    std::string text;
    for (const StatedObjective& stated : list) {
        text += (text.empty() ? "" : ",") + stated.text;
    }
    return text;
}

}  // namespace fuzzytune
