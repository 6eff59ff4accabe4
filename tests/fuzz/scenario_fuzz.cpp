// libFuzzer target: arbitrary bytes as a scenario file, as the training text of a
// checkpoint or controller file that embeds a set, and as a file of requirements. The readers must never crash, hang, recurse
// without bound or read out of bounds; a refusal is exit status 2 with a one-line message
// naming the file; and a set they accept, written into a training text and read back, is the
// same set bit for bit.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/Failure.hpp"
#include "io/requirement/RequirementText.hpp"
#include "io/scenario/ScenarioFile.hpp"
#include "io/scenario/TrainingPlan.hpp"

namespace {
void check_refusal(const fuzzytune::Failure& failure, const std::string& prefix) {
    const std::string message = failure.what();
    if (failure.status() != fuzzytune::kExitUsage || message.rfind(prefix, 0) != 0 ||
        message.find_first_of(std::string("\n\r\0", 3)) != std::string::npos) {
        __builtin_trap();
    }
}

bool same(const fuzzytune::Scenario& a, const fuzzytune::Scenario& b) {
    const double fields_a[] = {a.start_angle,      a.start_rate,         a.start_force, a.duration,
                               a.total_mass,       a.centripetal_factor, a.gravity,     a.actuator_gain,
                               a.actuator_damping, a.sensor_noise};
    const double fields_b[] = {b.start_angle,      b.start_rate,         b.start_force, b.duration,
                               b.total_mass,       b.centripetal_factor, b.gravity,     b.actuator_gain,
                               b.actuator_damping, b.sensor_noise};
    return a.name == b.name && a.noise_seed == b.noise_seed && a.force_limit.has_value() == b.force_limit.has_value() &&
           (!a.force_limit || std::memcmp(&*a.force_limit, &*b.force_limit, sizeof(double)) == 0) &&
           std::memcmp(fields_a, fields_b, sizeof fields_a) == 0;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        fuzzytune::TrainingPlan plan;
        plan.set = "fuzz.json";
        plan.scenarios = fuzzytune::parse_scenarios(text, "fuzz.json");
        const fuzzytune::TrainingPlan back =
            fuzzytune::parse_training(fuzzytune::training_json(plan, true), "checkpoint 'again'");
        if (back.scenarios.size() != plan.scenarios.size()) {
            __builtin_trap();
        }
        for (std::size_t i = 0; i < plan.scenarios.size(); ++i) {
            if (!same(back.scenarios[i], plan.scenarios[i])) {
                __builtin_trap();
            }
        }
    } catch (const fuzzytune::Failure& failure) {
        check_refusal(failure, "scenario file 'fuzz.json': ");
    }
    try {
        (void)fuzzytune::parse_training(text, "checkpoint 'fuzz'");
    } catch (const fuzzytune::Failure& failure) {
        // A set named by the text is read or drawn as a run would; its refusal names it.
        const std::string message = failure.what();
        if (message.rfind("checkpoint 'fuzz'", 0) != 0 && message.rfind("--scenarios ", 0) != 0 &&
            message.find("scenario file '") == std::string::npos) {
            __builtin_trap();
        }
        if (failure.status() != fuzzytune::kExitUsage) {
            __builtin_trap();
        }
    }
    try {
        // A requirement read has a full text that reads back as itself.
        for (const fuzzytune::StatedRequirement& stated : fuzzytune::parse_requirements(text, "fuzz.txt", true)) {
            if (fuzzytune::parse_requirements(stated.text, "again", true).at(0).text != stated.text) {
                __builtin_trap();
            }
        }
    } catch (const fuzzytune::Failure& failure) {
        check_refusal(failure, "fuzz.txt: ");
    }
    return 0;
}
