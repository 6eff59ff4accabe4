/*
 * Checks the reading of scenarios from JSON text and from the short names of built-in sets.
 * Parsing either returns the scenarios in order, with defaults for what was left out, or throws a
 * Failure that names the file, the scenario and the key. The refusal tests look for fragments of
 * the message rather than its full wording. Nesting depth has its own test, because it must be
 * refused before any other check handles the value. The set names are compared with the generator
 * they stand for.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/Failure.hpp"
#include "io/scenario/ScenarioFile.hpp"
#include "io/scenario/ScenarioSet.hpp"
#include "io/scenario/TrainingPlan.hpp"
#include "plant/ScenarioSets.hpp"

namespace fuzzytune {
namespace {

TEST(ScenarioFile, ReadsEveryFieldAndKeepsTheDefaultsOfTheRest) {
    // The three objects cover a scenario with all keys given, one with an explicit null, and one
    // with none. The seed is 2^64 - 1, which a double cannot hold, so it comes through only if it
    // is read as an integer.
    const std::vector<Scenario> s = parse_scenarios(R"({"scenarios": [
        {"name": "heavy", "start_angle": 0.05, "start_rate": -0.1, "start_force": 80, "duration": 5,
         "total_mass": 1.8, "centripetal_factor": 0.3, "gravity": 9.81, "actuator_gain": 400,
         "actuator_damping": -120, "sensor_noise": 1e-4, "noise_seed": 18446744073709551615,
         "force_limit": 150},
        {"force_limit": null},
        {}]})",
                                                    "f.json");
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0].name, "heavy");
    EXPECT_EQ(s[0].start_angle, 0.05);
    EXPECT_EQ(s[0].start_rate, -0.1);
    EXPECT_EQ(s[0].start_force, 80);
    EXPECT_EQ(s[0].duration, 5);
    EXPECT_EQ(s[0].total_mass, 1.8);
    EXPECT_EQ(s[0].centripetal_factor, 0.3);
    EXPECT_EQ(s[0].gravity, 9.81);
    EXPECT_EQ(s[0].actuator_gain, 400);
    EXPECT_EQ(s[0].actuator_damping, -120);
    EXPECT_EQ(s[0].sensor_noise, 1e-4);
    EXPECT_EQ(s[0].noise_seed, 18446744073709551615u);
    EXPECT_EQ(s[0].force_limit, 150);
    // Null means no limit at all; a limit of 0 is refused in the next test.
    EXPECT_FALSE(s[1].force_limit);
    // An unnamed scenario is named after its position, counted from 1, so the third becomes
    // "scenario 3".
    EXPECT_EQ(s[2].name, "scenario 3");
    // The expected values come from a default-constructed scenario, so a changed default needs no
    // change here.
    const Scenario defaults;
    EXPECT_EQ(s[2].start_force, defaults.start_force);
    EXPECT_EQ(s[2].duration, defaults.duration);
    EXPECT_EQ(s[2].noise_seed, defaults.noise_seed);
}

TEST(ScenarioFile, RefusalsNameTheFileTheScenarioAndTheKey) {
    struct Case {
        const char* text;
        // Fragments that must all occur in the message, in any order.
        std::vector<std::string> named;
    };
    // A message gives the position twice, counted from 1 and from 0: the third entry is "scenario
    // 3 (index 2)". The limits on duration are in simulation steps, so 0.001 is too short and
    // 10001 too long. 1e400 is valid JSON but overflows a double, which is why it is refused as
    // not finite.
    const Case cases[] = {
        {R"({"scenarios": [{}, {"mass": 1}]})", {"scenario 2 (index 1)", "unknown key \"mass\""}},
        {R"({"scenarios": [{"duration": "5"}]})", {"scenario 1 (index 0)", "\"duration\"", "number"}},
        {R"({"scenarios": [{"name": 3}]})", {"(index 0)", "\"name\"", "string"}},
        {R"({"scenarios": [{"noise_seed": -1}]})", {"(index 0)", "\"noise_seed\""}},
        {R"({"scenarios": [{"noise_seed": 2.5}]})", {"(index 0)", "\"noise_seed\""}},
        {R"({"scenarios": [{}, {}, {"gravity": 1e400}]})", {"scenario 3 (index 2)", "\"gravity\"", "finite"}},
        {R"({"scenarios": [{"duration": 0.001}]})", {"(index 0)", "\"duration\"", "1 to 1000000 steps"}},
        {R"({"scenarios": [{"duration": 10001}]})", {"(index 0)", "\"duration\""}},
        {R"({"scenarios": [{"force_limit": 0}]})", {"(index 0)", "\"force_limit\""}},
        {R"({"scenarios": [{"force_limit": true}]})", {"(index 0)", "\"force_limit\""}},
        {R"({"scenarios": [{"sensor_noise": -0.1}]})", {"(index 0)", "\"sensor_noise\""}},
        {R"({"scenarios": [3]})", {"(index 0)", "object"}},
        {R"({"scenarios": []})", {"empty"}},
        {R"({"scenarios": {}})", {"\"scenarios\"", "array"}},
        {R"({"scenario": []})", {"unknown key \"scenario\""}},
        {R"({})", {"missing key \"scenarios\""}},
        {R"([1, 2])", {"not an object"}},
        {R"({"scenarios": [{"duration": 2,}]})", {"malformed JSON", "line 1"}},
        // A key given twice is refused, as in a controller file, not read as the last.
        {R"({"scenarios": [{}, {"duration": 1, "duration": 2}]})",
         {"scenario 2 (index 1)", "key \"duration\" appears twice in one object"}},
        {R"({"scenarios": [{"name": "a", "gravity": 9, "name": "b"}]})", {"(index 0)", "key \"name\" appears twice"}},
        {R"({"scenarios": [{}], "scenarios": [{}]})", {"key \"scenarios\" appears twice"}},
    };
    for (const Case& c : cases) {
        try {
            // The path serves only as a label in the messages, since the text is passed in
            // directly.
            parse_scenarios(c.text, "dir/set.json");
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const Failure& f) {
            EXPECT_EQ(f.status(), kExitUsage);
            const std::string message = f.what();
            // Every refusal, whether of syntax, structure or value, must open with the file's
            // name.
            EXPECT_EQ(message.rfind("scenario file 'dir/set.json': ", 0), 0u) << message;
            for (const std::string& part : c.named) {
                EXPECT_NE(message.find(part), std::string::npos) << c.text << " -> " << message;
            }
        }
    }
}

TEST(ScenarioFile, DeepDocumentsAreRefusedWithoutWalkingThem) {
    // Showing such a value in a message, or copying the list of a checkpoint's set, recursed
    // once a level and overflowed the stack.
    const std::string deep = std::string(200000, '[') + std::string(200000, ']');
    // The deep value stands in turn as a field, as the list itself and under an unknown key. Each
    // place has a complaint of its own, but the depth has to be reported first.
    for (const std::string& text : {"{\"scenarios\": [{\"name\": " + deep + "}]}", "{\"scenarios\": " + deep + "}",
                                    "{\"x\": " + deep + "}"}) {
        try {
            parse_scenarios(text, "deep.json");
            ADD_FAILURE() << "accepted";
        } catch (const Failure& f) {
            EXPECT_NE(std::string(f.what()).find("nested more than 32 levels deep"), std::string::npos) << f.what();
        }
    }
    // The same value inside a checkpoint's training record, which goes through another parser and
    // must meet the same limit of 32 levels.
    const std::string training = "{\"scenarios\": \"a.json\", \"scenario_list\": " + deep + "}";
    try {
        (void)parse_training(training, "checkpoint 'c'");
        ADD_FAILURE() << "accepted";
    } catch (const Failure& f) {
        EXPECT_NE(std::string(f.what()).find("nested more than 32 levels deep"), std::string::npos) << f.what();
    }
}

TEST(ScenarioSet, NamesCountsAndSeeds) {
    EXPECT_EQ(scenario_set("nominal").size(), 1u);
    EXPECT_EQ(scenario_set("kicks").size(), 8u);
    EXPECT_EQ(scenario_set("robust").size(), 100u);
    EXPECT_EQ(scenario_set("robust:7").size(), 7u);
    // The form is robust:count:seed. Without a seed it is 1, as the comparison two lines down
    // shows, and without a count there are 100 scenarios.
    const std::vector<Scenario> seeded = scenario_set("robust:2:99");
    EXPECT_EQ(seeded[1].noise_seed, robust_scenarios(2, 99)[1].noise_seed);
    EXPECT_EQ(scenario_set("robust:3")[0].start_angle, robust_scenarios(3, 1)[0].start_angle);
    // Empty parts, counts outside the range, a fourth part and a file that does not exist all end
    // in the usage status. The long seed is 2^64, one more than 64 bits hold, so it must be
    // refused rather than wrap to 0.
    for (const char* bad : {"robust:", "robust:0", "robust:-3", "robust:1000001", "robust:x", "robust:5:",
                            "robust:5:-1", "robust:5:18446744073709551616", "robust:5:1:2", "/nonexistent/set.json"}) {
        try {
            scenario_set(bad);
            ADD_FAILURE() << "accepted " << bad;
        } catch (const Failure& f) {
            EXPECT_EQ(f.status(), kExitUsage) << bad;
        }
    }
}

}  // namespace
}  // namespace fuzzytune
