#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "io/console/AssessmentText.hpp"
#include "io/scenario/AssessmentReport.hpp"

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

// Every column in each writer, with its formatting: a number, one that is not finite, an
// absent settling time, a verdict.
TEST(AssessmentWriters, EveryColumnInEachFormat) {
    const Written w = two_scenarios();
    EXPECT_EQ(assessment_csv(w.scenarios, w.assessment),
              "name,cost,iae,ise,itae,peak_angle,peak_time,settling_time,residual,settled,fell,final_angle,"
              "peak_force,effort,start_angle,start_rate,start_force,duration,total_mass,centripetal_factor,gravity,"
              "actuator_gain,actuator_damping,sensor_noise,noise_seed,force_limit\n"
              "calm,1.5,0.015,0.25,0.5,0.1,0.02,0.3,0.001,true,false,-5e-04,120,3.25,0,0,-100,2,1.5,0.25,9.8,500,-100,"
              "0,1,\n"
              "\"kick, \"\"hard\"\"\",,,1e+300,7,,1.25,,2,false,true,-3,250,1e-07,0.05,0,-100,2,1.5,0.25,9.8,500,-100,"
              "0,1,80\n");
    const ReportSource source{"kicks", "c.json", 0.5, 7u, 3, std::string("ga")};
    const std::string json = assessment_json(w.scenarios, w.assessment, nullptr, source);
    const std::string scenarios = json.substr(0, json.find("\"summary\""));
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
              "      \"name\": \"calm\",\n"
              "      \"cost\": 1.5,\n"
              "      \"iae\": 0.015,\n"
              "      \"ise\": 0.25,\n"
              "      \"itae\": 0.5,\n"
              "      \"peak_angle\": 0.1,\n"
              "      \"peak_time\": 0.02,\n"
              "      \"settling_time\": 0.3,\n"
              "      \"residual\": 0.001,\n"
              "      \"settled\": true,\n"
              "      \"fell\": false,\n"
              "      \"final_angle\": -0.0005,\n"
              "      \"peak_force\": 120.0,\n"
              "      \"effort\": 3.25,\n" +
                  fields("0.0", "null") +
                  "    },\n"
              "    {\n"
              "      \"name\": \"kick, \\\"hard\\\"\",\n"
              "      \"cost\": null,\n"
              "      \"iae\": null,\n"
              "      \"ise\": 1e+300,\n"
              "      \"itae\": 7.0,\n"
              "      \"peak_angle\": null,\n"
              "      \"peak_time\": 1.25,\n"
              "      \"settling_time\": null,\n"
              "      \"residual\": 2.0,\n"
              "      \"settled\": false,\n"
              "      \"fell\": true,\n"
              "      \"final_angle\": -3.0,\n"
              "      \"peak_force\": 250.0,\n"
              "      \"effort\": 1e-07,\n" +
                  fields("0.05", "80.0") +
                  "    }\n"
              "  ],\n"
              "  ");
    const std::string text = assessment_text(w.scenarios, w.assessment);
    EXPECT_EQ(text.substr(0, text.find("\n\n") + 2),
              "#  scenario      result       cost (rad) settling (s) residual (rad) peak angle (rad) at (s) peak force (N)\n"
              "1  calm          settled             1.5          0.3          0.001              0.1   0.02            120\n"
              "2  kick, \"hard\"  fell                nan         none              2              inf   1.25            250\n"
              "\n");
}

}  // namespace
}  // namespace fuzzytune
