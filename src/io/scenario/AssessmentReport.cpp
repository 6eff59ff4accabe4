/*
 * Turns an assessment into JSON or CSV text and writes it, or a step-by-step trace, through
 * replace_file. Both report builders walk metric_columns() for the metrics and scenario_json for
 * the scenario's fields, so the two formats share names and order. They pair scenarios with
 * metrics, and stated requirements with results, by index alone, so those lists must match in
 * length and order. The trace uses none of the stored metrics: it simulates each scenario again
 * and writes its lines as it goes.
 */
#include "io/scenario/AssessmentReport.hpp"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>

#include <nlohmann/json.hpp>

#include "base/ShortestFormat.hpp"
#include "io/files/ReplaceFile.hpp"
#include "io/scenario/MetricColumns.hpp"
#include "io/scenario/ScenarioJson.hpp"
#include "plant/ScenarioRun.hpp"

namespace fuzzytune {

namespace {
using Json = nlohmann::ordered_json;

bool ends_with(const std::string& text, const char* end) {
    // The text must be longer than the ending, so a path that is just ".json" has no format; the
    // size test also keeps the subtraction from wrapping below zero.
    const std::string tail(end);
    return text.size() > tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The library writes every double so that it reads back the same, and non-finite ones as null.
Json number(double v) { return std::isfinite(v) ? Json(v) : Json(nullptr); }
// An absent value and a present one that is not finite both end as null, so a reader of the JSON
// cannot tell them apart.
Json number(const std::optional<double>& v) { return v ? number(*v) : Json(nullptr); }

Json spread_json(const Spread& s) { return {{"median", number(s.median)}, {"p95", number(s.p95)}, {"worst", number(s.worst)}}; }

std::string csv_number(double v) { return std::isfinite(v) ? format_shortest(v) : ""; }

// Quotes a field only when a comma, quote or line break would otherwise split it, and doubles the
// quotes inside: a,"b" becomes "a,""b""".
std::string csv_text(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        return text;
    }
    std::string quoted = "\"";
    for (char c : text) {
        quoted += c == '"' ? "\"\"" : std::string(1, c);
    }
    return quoted + "\"";
}

// The alternative the variant holds picks the JSON type: a verdict stays true or false, and both
// kinds of number go through number() so that none is written as infinity or NaN.
Json json_value(const MetricValue& value) {
    if (const bool* verdict = std::get_if<bool>(&value)) {
        return *verdict;
    }
    if (const auto* maybe = std::get_if<std::optional<double>>(&value)) {
        return number(*maybe);
    }
    return number(std::get<double>(value));
}
}  // namespace

std::optional<ReportFormat> report_format(const std::string& path) {
    if (ends_with(path, ".json")) {
        return ReportFormat::json;
    }
    if (ends_with(path, ".csv")) {
        return ReportFormat::csv;
    }
    return std::nullopt;
}

std::string assessment_json(const std::vector<Scenario>& scenarios, const Assessment& a, const StatedVerdict* verdict,
                            const ReportSource& source) {
    // Json keeps keys in the order they are added, so the order of the assignments below is the
    // order in the report.
    Json list = Json::array();
    for (std::size_t i = 0; i < scenarios.size(); ++i) {
        const ScenarioMetrics& m = a.metrics[i];
        Json row = {{"name", scenarios[i].name}};
        for (const MetricColumn& column : metric_columns()) {
            row[column.name] = json_value(metric_value(column, m));
        }
        Json fields = scenario_json(scenarios[i]);
        // The name already stands at the head of the row, so it is taken out of the nested fields
        // rather than written twice.
        fields.erase("name");
        row["scenario"] = std::move(fields);
        list.push_back(std::move(row));
    }
    const AssessmentSummary& s = a.summary;
    Json document;
    document["set"] = source.set;
    Json controller = {{"file", source.controller}};
    if (source.stored_cost) {
        controller["cost"] = number(*source.stored_cost);
    }
    if (source.seed) {
        controller["seed"] = *source.seed;
    }
    if (source.generation) {
        controller["generation"] = *source.generation;
    }
    if (source.method) {
        controller["method"] = *source.method;
    }
    document["controller"] = std::move(controller);
    document["band"] = number(a.band);
    document["scenarios"] = std::move(list);
    document["summary"] = {{"count", s.count},
                           {"settled", s.settled},
                           {"fell", s.fell},
                           {"cost", spread_json(s.cost)},
                           {"residual", spread_json(s.residual)},
                           {"settling_time", spread_json(s.settling_time)},
                           {"peak_force", spread_json(s.peak_force)}};
    // A null verdict leaves the whole "requirements" key out. StatedVerdict holds references, so
    // the list and the verdict behind it must live until this returns.
    if (verdict != nullptr) {
        Json results = Json::array();
        for (std::size_t i = 0; i < verdict->list.size(); ++i) {
            const StatedRequirement& stated = verdict->list[i];
            const RequirementResult& result = verdict->verdict.results[i];
            // A null unit pointer must not reach the Json constructor, which would read it as a
            // string. The worst scenario is an index from 0 with a negative value for none, so 16
            // is written as 17 and -1 as null.
            results.push_back({{"requirement", stated.text},
                               {"met", result.met},
                               {"value", number(result.value)},
                               {"unit", stated.unit != nullptr ? Json(stated.unit) : Json(nullptr)},
                               {"limit", number(stated.requirement.limit)},
                               {"worst_scenario", result.worst >= 0 ? Json(result.worst + 1) : Json(nullptr)}});
        }
        document["requirements"] = {{"met", verdict->verdict.met},
                                    {"of", verdict->verdict.results.size()},
                                    {"results", std::move(results)}};
    }
    return document.dump(2) + "\n";
}

std::string assessment_csv(const std::vector<Scenario>& scenarios, const Assessment& a, const StatedVerdict* verdict) {
    std::string text = "name";
    for (const MetricColumn& column : metric_columns()) {
        text += std::string(",") + column.name;
    }
    // A default Scenario serves only to supply the field names. This works because scenario_json
    // writes the same keys in the same order for every scenario, with "name" first; std::next
    // skips that one here and in the rows, which keeps header and values aligned.
    const Json field_names = scenario_json(Scenario{});
    for (auto it = std::next(field_names.begin()); it != field_names.end(); ++it) {
        text += "," + it.key();
    }
    text += "\n";
    for (std::size_t i = 0; i < scenarios.size(); ++i) {
        text += csv_text(scenarios[i].name);
        for (const MetricColumn& column : metric_columns()) {
            text += "," + metric_text(metric_value(column, a.metrics[i]), csv_number, "");
        }
        const Json fields = scenario_json(scenarios[i]);
        for (auto it = std::next(fields.begin()); it != fields.end(); ++it) {
            text += ",";
            // Unsigned values are written as integers, since a double holds whole numbers exactly
            // only up to 2^53 and a large noise_seed would come out changed.
            if (it->is_number_unsigned()) {
                text += std::to_string(it->get<std::uint64_t>());
            } else if (it->is_number()) {
                // A null, as for no force limit, passes neither test and leaves just its comma, so
                // later fields stay in their columns.
                text += csv_number(it->get<double>());
            }
        }
        text += "\n";
    }
    if (verdict != nullptr) {
        // The leading line break gives the blank line that parts the two tables, as the last
        // scenario row has already ended its own line.
        text += "\nrequirement,met,value,unit,limit,worst_scenario\n";
        for (std::size_t i = 0; i < verdict->list.size(); ++i) {
            const StatedRequirement& stated = verdict->list[i];
            const RequirementResult& result = verdict->verdict.results[i];
            text += csv_text(stated.text) + "," + (result.met ? "true" : "false") + "," + csv_number(result.value) + "," +
                    csv_text(stated.unit != nullptr ? stated.unit : "") + "," + csv_number(stated.requirement.limit) +
                    "," + (result.worst >= 0 ? std::to_string(result.worst + 1) : "") + "\n";
        }
    }
    return text;
}

MaybeFailure write_assessment_report(const std::string& path, const std::vector<Scenario>& scenarios,
                                     const Assessment& a, const StatedVerdict* verdict, const ReportSource& source) {
    // Everything but ".csv" is written as JSON, a path with no known format included; a caller
    // that wants to refuse such a path has to ask report_format first. The CSV has no place for
    // `source`, so it is dropped there.
    return replace_file(path, report_format(path) == ReportFormat::csv ? assessment_csv(scenarios, a, verdict)
                                                                       : assessment_json(scenarios, a, verdict, source));
}

MaybeFailure write_scenario_trace(const std::string& path, const PreparedController& controller,
                                  const std::vector<Scenario>& scenarios) {
    // The lines go to the writer one by one, and `steps` and `line` are reused, so the steps of
    // all scenarios are not gathered here before writing.
    return replace_file(path, [&](ContentWriter& out) {
        out.write("scenario,t,angle,angular_rate,error,error_rate,output,force\n");
        ScenarioSteps steps;
        std::string line;
        for (std::size_t i = 0; i < scenarios.size(); ++i) {
            simulate_scenario(controller, scenarios[i], steps);
            // Within this loop the name hides the number() functions; the values below go through
            // csv_number instead.
            const std::string number = std::to_string(i + 1);
            for (long k = 0; k < steps.size(); ++k) {
                const auto at = static_cast<std::size_t>(k);
                // t = (k + 1) / 100 exactly, as the step's label.
                char t[32];
                // Whole-number division and remainder avoid rounding: k = 0 gives "0.01", k = 42
                // gives "0.43" and k = 99 gives "1.00". The %02ld keeps the leading zero of the
                // hundredths.
                std::snprintf(t, sizeof t, "%ld.%02ld", (k + 1) / 100, (k + 1) % 100);
                line = number + "," + t;
                for (double v : {steps.angle[at], steps.rate[at], steps.error[at], steps.error_rate[at],
                                 steps.output[at], steps.force[at]}) {
                    line += ',';
                    line += csv_number(v);
                }
                line += '\n';
                out.write(line);
            }
        }
    });
}

}  // namespace fuzzytune
