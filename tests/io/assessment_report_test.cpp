#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "io/console/AssessmentText.hpp"
#include "io/scenario/AssessmentReport.hpp"
#include "io/scenario/MetricColumns.hpp"

namespace fuzzytune {
namespace {

// Two scenarios: one that settled, and one that fell with a sum that is not a number, no
// settling and an infinite peak; a name that CSV must quote.
struct Written {
    std::vector<Scenario> scenarios;
    Assessment assessment;
};

Written two_scenarios() {
    ScenarioMetrics settled;
    settled.cost = 1.5;
    settled.iae = 0.015;
    settled.ise = 0.25;
    settled.itae = 0.5;
    settled.peak_angle = 0.1;
    settled.peak_time = 0.02;
    settled.settling_time = 0.3;
    settled.residual = 0.001;
    settled.settled = true;
    settled.final_angle = -0.0005;
    settled.peak_force = 120;
    settled.effort = 3.25;
    ScenarioMetrics fell;
    fell.cost = NAN;
    fell.iae = NAN;
    fell.ise = 1e300;
    fell.itae = 7;
    fell.peak_angle = INFINITY;
    fell.peak_time = 1.25;
    fell.residual = 2;
    fell.fell = true;
    fell.final_angle = -3;
    fell.peak_force = 250;
    fell.effort = 1e-7;
    Written w;
    w.scenarios.resize(2);
    w.scenarios[0].name = "calm";
    w.scenarios[1].name = "kick, \"hard\"";
    w.scenarios[1].start_angle = 0.05;
    w.scenarios[1].force_limit = 80.0;
    w.assessment.band = 0.02;
    w.assessment.metrics = {settled, fell};
    w.assessment.summary = summarize(w.assessment.metrics);
    return w;
}

// A number as each writer gives it.
struct NumberText {
    double value;
    const char* csv;
    const char* json;
};
const NumberText kNumbers[] = {
    {1.5, "1.5", "1.5"},         {NAN, "", "null"},      {1e300, "1e+300", "1e+300"},
    {-0.0005, "-5e-04", "-0.0005"}, {120, "120", "120.0"}, {INFINITY, "", "null"},
    {1e-7, "1e-07", "1e-07"},    {-3, "-3", "-3.0"},     {0.015, "0.015", "0.015"},
};
constexpr std::size_t kNumberCount = sizeof kNumbers / sizeof kNumbers[0];

// Every column of the table in the JSON and CSV writers, in the table's order, with its
// formatting: numbers (not finite among them), a settling time given and absent, verdicts
// both ways. Scenario s's j-th number column holds kNumbers[j + 5 s] (cyclically), so that
// the two scenarios show every entry; its j-th verdict is true for j + s even.
TEST(AssessmentWriters, EveryColumnInEachFormat) {
    Written w = two_scenarios();
    std::string header = "name";
    std::string csv[2] = {"calm", "\"kick, \"\"hard\"\"\""};
    std::string json[2];
    std::size_t numbers = 0;
    std::size_t verdicts = 0;
    for (const MetricColumn& column : metric_columns()) {
        header += std::string(",") + column.name;
        for (std::size_t s = 0; s < 2; ++s) {
            ScenarioMetrics& m = w.assessment.metrics[s];
            const NumberText& number = kNumbers[(numbers + 5 * s) % kNumberCount];
            std::string csv_text = number.csv;
            std::string json_text = number.json;
            if (const auto* verdict = std::get_if<bool ScenarioMetrics::*>(&column.field)) {
                m.**verdict = (verdicts + s) % 2 == 0;
                csv_text = json_text = m.**verdict ? "true" : "false";
            } else if (const auto* maybe = std::get_if<std::optional<double> ScenarioMetrics::*>(&column.field)) {
                m.**maybe = s == 0 ? std::optional<double>(number.value) : std::nullopt;
                if (s == 1) {
                    csv_text = "";
                    json_text = "null";
                }
            } else {
                m.*std::get<double ScenarioMetrics::*>(column.field) = number.value;
            }
            csv[s] += "," + csv_text;
            json[s] += "      \"" + std::string(column.name) + "\": " + json_text + ",\n";
        }
        (std::holds_alternative<bool ScenarioMetrics::*>(column.field) ? verdicts : numbers) += 1;
    }
    w.assessment.summary = summarize(w.assessment.metrics);
    EXPECT_EQ(assessment_csv(w.scenarios, w.assessment),
              header +
                  ",start_angle,start_rate,start_force,duration,total_mass,centripetal_factor,gravity,"
                  "actuator_gain,actuator_damping,sensor_noise,noise_seed,force_limit\n" +
                  csv[0] + ",0,0,-100,2,1.5,0.25,9.8,500,-100,0,1,\n" + csv[1] +
                  ",0.05,0,-100,2,1.5,0.25,9.8,500,-100,0,1,80\n");
    const ReportSource source{"kicks", "c.json", 0.5, 7u, 3, std::string("ga")};
    const std::string report = assessment_json(w.scenarios, w.assessment, nullptr, source);
    const std::string scenarios = report.substr(0, report.find("\"summary\""));
    // Every field of a scenario, those of the second (a start angle and a force limit) given.
    const auto fields = [](const char* start_angle, const char* force_limit) {
        return std::string("      \"scenario\": {\n        \"start_angle\": ") + start_angle +
               ",\n"
               "        \"start_rate\": 0.0,\n"
               "        \"start_force\": -100.0,\n"
               "        \"duration\": 2.0,\n"
               "        \"total_mass\": 1.5,\n"
               "        \"centripetal_factor\": 0.25,\n"
               "        \"gravity\": 9.8,\n"
               "        \"actuator_gain\": 500.0,\n"
               "        \"actuator_damping\": -100.0,\n"
               "        \"sensor_noise\": 0.0,\n"
               "        \"noise_seed\": 1,\n"
               "        \"force_limit\": " +
               force_limit + "\n      }\n";
    };
    EXPECT_EQ(scenarios,
              "{\n"
              "  \"set\": \"kicks\",\n"
              "  \"controller\": {\n"
              "    \"file\": \"c.json\",\n"
              "    \"cost\": 0.5,\n"
              "    \"seed\": 7,\n"
              "    \"generation\": 3,\n"
              "    \"method\": \"ga\"\n"
              "  },\n"
              "  \"band\": 0.02,\n"
              "  \"scenarios\": [\n"
              "    {\n"
              "      \"name\": \"calm\",\n" +
                  json[0] + fields("0.0", "null") +
                  "    },\n"
                  "    {\n"
                  "      \"name\": \"kick, \\\"hard\\\"\",\n" +
                  json[1] + fields("0.05", "80.0") +
                  "    }\n"
                  "  ],\n"
                  "  ");
}

// The console's table: its columns, their titles and widths, a number not finite, no settling.
TEST(AssessmentWriters, ConsoleTable) {
    const Written w = two_scenarios();
    const std::string text = assessment_text(w.scenarios, w.assessment);
    EXPECT_EQ(text.substr(0, text.find("\n\n") + 2),
              "#  scenario      result       cost (rad) settling (s) residual (rad) peak angle (rad) at (s) peak force (N)\n"
              "1  calm          settled             1.5          0.3          0.001              0.1   0.02            120\n"
              "2  kick, \"hard\"  fell                nan         none              2              inf   1.25            250\n"
              "\n");
}

}  // namespace
}  // namespace fuzzytune
