#include "io/scenario/AssessmentReport.hpp"

#include <cmath>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "base/ShortestFormat.hpp"
#include "io/files/ReplaceFile.hpp"
#include "plant/ScenarioRun.hpp"

namespace fuzzytune {

namespace {
using Json = nlohmann::ordered_json;

bool ends_with(const std::string& text, const char* end) {
    const std::string tail(end);
    return text.size() > tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The library writes every double so that it reads back the same, and non-finite ones as null.
Json number(double v) { return std::isfinite(v) ? Json(v) : Json(nullptr); }
Json number(const std::optional<double>& v) { return v ? number(*v) : Json(nullptr); }

Json spread_json(const Spread& s) { return {{"median", number(s.median)}, {"p95", number(s.p95)}, {"worst", number(s.worst)}}; }

// The per-scenario columns, in the report's order.
constexpr const char* kColumns[] = {"name",     "cost",          "iae",      "ise",     "itae",
                                    "peak_angle", "peak_time",   "settling_time", "residual", "settled",
                                    "fell",     "final_angle",   "peak_force", "effort"};

std::string csv_number(double v) { return std::isfinite(v) ? format_shortest(v) : ""; }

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

std::string assessment_json(const std::vector<Scenario>& scenarios, const Assessment& a) {
    Json list = Json::array();
    for (std::size_t i = 0; i < scenarios.size(); ++i) {
        const ScenarioMetrics& m = a.metrics[i];
        list.push_back({{"name", scenarios[i].name},
                        {"cost", number(m.cost)},
                        {"iae", number(m.iae)},
                        {"ise", number(m.ise)},
                        {"itae", number(m.itae)},
                        {"peak_angle", number(m.peak_angle)},
                        {"peak_time", number(m.peak_time)},
                        {"settling_time", number(m.settling_time)},
                        {"residual", number(m.residual)},
                        {"settled", m.settled},
                        {"fell", m.fell},
                        {"final_angle", number(m.final_angle)},
                        {"peak_force", number(m.peak_force)},
                        {"effort", number(m.effort)}});
    }
    const AssessmentSummary& s = a.summary;
    Json document;
    document["band"] = number(a.band);
    document["scenarios"] = std::move(list);
    document["summary"] = {{"count", s.count},
                           {"settled", s.settled},
                           {"fell", s.fell},
                           {"cost", spread_json(s.cost)},
                           {"residual", spread_json(s.residual)},
                           {"settling_time", spread_json(s.settling_time)},
                           {"peak_force", spread_json(s.peak_force)}};
    return document.dump(2) + "\n";
}

std::string assessment_csv(const std::vector<Scenario>& scenarios, const Assessment& a) {
    std::string text;
    for (const char* column : kColumns) {
        text += (text.empty() ? "" : ",") + std::string(column);
    }
    text += "\n";
    for (std::size_t i = 0; i < scenarios.size(); ++i) {
        const ScenarioMetrics& m = a.metrics[i];
        text += csv_text(scenarios[i].name);
        for (double v : {m.cost, m.iae, m.ise, m.itae, m.peak_angle, m.peak_time}) {
            text += "," + csv_number(v);
        }
        text += "," + (m.settling_time ? csv_number(*m.settling_time) : std::string());
        text += "," + csv_number(m.residual);
        text += std::string(",") + (m.settled ? "true" : "false") + "," + (m.fell ? "true" : "false");
        for (double v : {m.final_angle, m.peak_force, m.effort}) {
            text += "," + csv_number(v);
        }
        text += "\n";
    }
    return text;
}

MaybeFailure write_assessment_report(const std::string& path, const std::vector<Scenario>& scenarios,
                                     const Assessment& a) {
    return replace_file(path, report_format(path) == ReportFormat::csv ? assessment_csv(scenarios, a)
                                                                       : assessment_json(scenarios, a));
}

MaybeFailure write_scenario_trace(const std::string& path, const PreparedController& controller,
                                  const std::vector<Scenario>& scenarios) {
    return replace_file(path, [&](ContentWriter& out) {
        out.write("scenario,t,angle,angular_rate,error,error_rate,output,force\n");
        ScenarioSteps steps;
        std::string line;
        for (std::size_t i = 0; i < scenarios.size(); ++i) {
            simulate_scenario(controller, scenarios[i], steps);
            const std::string number = std::to_string(i + 1);
            for (long k = 0; k < steps.size(); ++k) {
                const auto at = static_cast<std::size_t>(k);
                // t = (k + 1) / 100 exactly, as the step's label.
                char t[32];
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
