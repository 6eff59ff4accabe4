/*
 * Checks that the conditions a controller was trained under can be written as JSON and read back
 * unchanged, alone or inside a controller file. drawn_plan supplies a plan with awkward values,
 * training_json or controller_json writes it, and parse_training or parse_controller reads it for
 * a bitwise comparison. The refusal test edits such JSON one piece at a time and expects a Failure
 * that names the fault. The closing tests cover the objective list: its text form, its place in
 * the plan and the texts it rejects.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "base/Failure.hpp"
#include "io/controller/ControllerDocument.hpp"
#include "io/scenario/TrainingPlan.hpp"
#include "plant/ScenarioSets.hpp"

namespace fuzzytune {
namespace {

// Stricter than ==, which takes 0.0 and -0.0 as equal and never matches a NaN with itself.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A failed ASSERT here leaves only this helper; the calling test carries on with its next line.
void expect_same_scenarios(const std::vector<Scenario>& a, const std::vector<Scenario>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        const Scenario& x = a[i];
        const Scenario& y = b[i];
        EXPECT_EQ(x.name, y.name);
        // Pointers to members let one loop compare all the plain double fields. A new double field
        // in Scenario goes unchecked until it is added to this list.
        for (auto field : {&Scenario::start_angle, &Scenario::start_rate, &Scenario::start_force, &Scenario::duration,
                           &Scenario::total_mass, &Scenario::centripetal_factor, &Scenario::gravity,
                           &Scenario::actuator_gain, &Scenario::actuator_damping, &Scenario::sensor_noise}) {
            EXPECT_TRUE(same_bits(x.*field, y.*field)) << i;
        }
        EXPECT_EQ(x.noise_seed, y.noise_seed);
        // Presence is compared first, so a limit on one side only is reported, and the values are
        // read only when both exist.
        EXPECT_EQ(x.force_limit.has_value(), y.force_limit.has_value());
        if (x.force_limit && y.force_limit) {
            EXPECT_TRUE(same_bits(*x.force_limit, *y.force_limit));
        }
    }
}

// The set name says robust:40:11, but scenarios 3 and 5 are changed after drawing. The name alone
// therefore cannot restore this plan; only a written scenario list can.
TrainingPlan drawn_plan() {
    TrainingPlan plan;
    plan.set = "robust:40:11";
    plan.scenarios = robust_scenarios(40, 11);
    // A quote that JSON must escape and a character outside ASCII.
    plan.scenarios[3].name = "quote \" and \u00fc";
    // The sum is 0.30000000000000004, not 0.3, so a writer that shortens its digits is found out.
    // The tiny weight, 0.1 + 0.7 and 1.0 / 3 test the same thing.
    plan.scenarios[5].force_limit = 0.1 + 0.2;
    plan.weights = ScoreWeights{1e-300, 0.1 + 0.7, 0.0125};
    plan.aggregate = Aggregate{AggregateKind::cvar, 0.3};
    plan.bounds = box_of_half_widths(7.5, 1.0 / 3, 120);
    return plan;
}

// With its list the set comes back bit for bit, whatever it holds; without it a set of the
// program's own is drawn again, with the force limit applied.
TEST(TrainingPlan, ReadsBackTheSamePlan) {
    const TrainingPlan plan = drawn_plan();
    // The second argument asks for the scenario list to be written, which the two changed
    // scenarios need.
    const TrainingPlan back = parse_training(training_json(plan, true), "x");
    EXPECT_EQ(back.set, plan.set);
    expect_same_scenarios(back.scenarios, plan.scenarios);
    EXPECT_TRUE(same_bits(back.weights.effort, plan.weights.effort));
    EXPECT_TRUE(same_bits(back.weights.settle, plan.weights.settle));
    EXPECT_TRUE(same_bits(back.weights.band, plan.weights.band));
    EXPECT_EQ(back.aggregate.text(), "cvar:0.3");
    ASSERT_TRUE(back.bounds);
    // Each half-width h becomes the range from -h to h, so both ends must come back exactly.
    EXPECT_TRUE(same_bits((*back.bounds)[1].maximum, 1.0 / 3));
    EXPECT_TRUE(same_bits((*back.bounds)[1].minimum, -1.0 / 3));

    // The limit is set in the plan as well as in its scenarios: without the list, the reader has
    // only the set name and this number to rebuild them from.
    TrainingPlan limited;
    limited.set = "kicks";
    limited.force_limit = 60;
    limited.scenarios = training_scenarios("kicks", 60);
    const std::string text = training_json(limited, false);
    EXPECT_EQ(text.find("scenario_list"), std::string::npos);
    expect_same_scenarios(parse_training(text, "x").scenarios, limited.scenarios);
    EXPECT_TRUE(*parse_training(text, "x").scenarios[0].force_limit == 60);
}

// A set of the program's own is named, a set file's scenarios are held.
TEST(TrainingPlan, AControllerFileCarriesItAndFilesWithoutItReadAsBefore) {
    ControllerDocument document;
    document.row[0] = 1;
    document.method = "pso:omega=0.7";
    document.training = drawn_plan();
    // Puts back the unchanged draw, since the file will hold just the name and the reader will
    // draw the set again.
    document.training->scenarios = robust_scenarios(40, 11);
    const std::string named = controller_json(document);
    EXPECT_EQ(named.find("scenario_list"), std::string::npos);
    const ControllerDocument back = parse_controller(named, "c.json");
    ASSERT_TRUE(back.training);
    EXPECT_EQ(back.method, "pso:omega=0.7");
    expect_same_scenarios(back.training->scenarios, document.training->scenarios);
    document.training = drawn_plan();
    // This name is not one the program can draw, so the changed scenarios return only if the
    // controller file carries the list.
    document.training->set = "my set.json";
    expect_same_scenarios(parse_controller(controller_json(document), "c.json").training->scenarios,
                          document.training->scenarios);
    // A document with neither training nor method must come back with both absent, not filled with
    // defaults.
    const ControllerDocument plain = parse_controller(controller_json(ControllerDocument{}), "c.json");
    EXPECT_FALSE(plain.training);
    EXPECT_FALSE(plain.method);
}

TEST(TrainingPlan, WhatThisProgramWouldNotWriteIsRefused) {
    const std::string good = training_json(drawn_plan(), false);
    // Each case replaces the first occurrence of from in a valid text, leaving the rest intact so
    // that only the edit can cause the refusal. For instance, adding a minus after the
    // settle_weight key makes that weight negative, and inserting "0," gives bounds four entries
    // instead of three.
    const struct {
        std::string from, to, message;
    } cases[] = {
        {"\"aggregate\":\"cvar:0.3\"", "\"aggregate\":\"cvar:2\"", "\"aggregate\" is 'cvar:2'"},
        {"\"settle_weight\":", "\"settle_weight\":-", "the weights need to be at least 0"},
        {"\"band\":0.0125", "\"band\":\"x\"", "\"band\" needs a finite number"},
        {"\"bounds\":[", "\"bounds\":[0,", "\"bounds\" needs three half-widths"},
        {"\"scenarios\":", "\"extra\":1,\"scenarios\":", "unknown key \"extra\""},
        {"robust:40:11", "robust:x", "--scenarios robust:x"},
        // A box near the largest double, which the library cannot draw from.
        {"\"bounds\":[7.5,", "\"bounds\":[1e308,", "\"bounds\": the error range [-1e+308, 1e+308] is wider"},
        // Nested deep enough to overflow the stack when walked or written back out.
        {"\"bounds\":[", "\"bounds\":[" + std::string(200000, '['), "nested more than 32 levels deep"},
    };
    for (const auto& c : cases) {
        std::string text = good;
        // If the writer's format changes and from is no longer there, the test stops here instead
        // of replacing at an invalid position.
        ASSERT_NE(text.find(c.from), std::string::npos) << c.from;
        text.replace(text.find(c.from), c.from.size(), c.to);
        try {
            (void)parse_training(text, "f");
            ADD_FAILURE() << text;
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.status(), kExitUsage);
            EXPECT_NE(std::string(failure.what()).find(c.message), std::string::npos) << failure.what();
        }
    }
}

}  // namespace
}  // namespace fuzzytune

namespace fuzzytune {
namespace {

// Each text read, its statistic spelled out; the plan carries the list and reads it back.
TEST(Objectives, ReadWithTheirStatisticsAndTravelInTheTrainingPlan) {
    // The statistic for objectives that name none: "cost" becomes cost.cvar:0.25, while effort.max
    // and settling_time.p90 keep their own.
    const Aggregate worst{AggregateKind::cvar, 0.25};
    const ObjectiveList list = parse_objectives("cost,effort.max,settling_time.p90", worst, "--objectives");
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(objectives_text(list), "cost.cvar:0.25,effort.max,settling_time.p90");
    // The cost is not one of the metrics, so its metric stays empty while its aggregate is filled
    // in.
    EXPECT_FALSE(list[0].measure.metric.has_value());
    EXPECT_EQ(list[0].measure.aggregate.kind, AggregateKind::cvar);
    EXPECT_EQ(list[2].measure.percent, 90);
    // A default-constructed Aggregate is the mean.
    EXPECT_EQ(objectives_text(parse_objectives("iae,itae.cvar:0.1", {}, "x")), "iae.mean,itae.cvar:0.1");

    TrainingPlan plan;
    plan.set = "robust:3";
    // Drawn from the same name that is stored in the plan, so it can be written without its list.
    plan.scenarios = training_scenarios(plan.set, std::nullopt);
    plan.aggregate = worst;
    plan.objectives = list;
    const TrainingPlan back = parse_training(training_json(plan, false), "c.json");
    EXPECT_EQ(objectives_text(back.objectives), objectives_text(list));
    EXPECT_EQ(back.objective().objectives.size(), 3u);
}

TEST(Objectives, BadTextIsRefusedNamingIt) {
    // One objective and four are refused, while the test above accepts two and three. The last
    // case shows that duplicates are looked for after the default is filled in: "effort" becomes
    // effort.mean and collides with the second name.
    const struct {
        const char* text;
        const char* named;
    } cases[] = {
        {"cost", "names 1 objective"},
        {"cost,effort,iae,itae", "names 4 objectives"},
        {"cost,fell", "unknown objective 'fell'"},
        {"cost,,effort", "unknown objective ''"},
        {"cost,effort.median", "the statistic 'median'"},
        {"cost,effort.p0", "the statistic 'p0'"},
        {"cost,effort.p101", "the statistic 'p101'"},
        {"cost,effort.cvar:2", "the statistic 'cvar:2'"},
        {"effort,effort.mean", "'effort.mean' is named twice"},
    };
    for (const auto& c : cases) {
        try {
            (void)parse_objectives(c.text, {}, "--objectives");
            ADD_FAILURE() << c.text << " was taken";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.status(), kExitUsage);
            EXPECT_NE(std::string(failure.what()).find(c.named), std::string::npos) << failure.what();
            // The message has to begin with the label passed as the last argument, so the user
            // sees which option was wrong.
            EXPECT_EQ(std::string(failure.what()).rfind("--objectives: ", 0), 0u) << failure.what();
        }
    }
}

}  // namespace
}  // namespace fuzzytune
