/*
 * Writes a scenario as a JSON object that keeps its keys in the order assigned; the CSV report
 * relies on "name" coming first.
 */
#include "io/scenario/ScenarioJson.hpp"

namespace fuzzytune {

nlohmann::ordered_json scenario_json(const Scenario& s) {
    using Json = nlohmann::ordered_json;
    Json j;
    j["name"] = s.name;
    j["start_angle"] = s.start_angle;
    j["start_rate"] = s.start_rate;
    j["start_force"] = s.start_force;
    j["duration"] = s.duration;
    j["total_mass"] = s.total_mass;
    j["centripetal_factor"] = s.centripetal_factor;
    j["gravity"] = s.gravity;
    j["actuator_gain"] = s.actuator_gain;
    j["actuator_damping"] = s.actuator_damping;
    j["sensor_noise"] = s.sensor_noise;
    j["noise_seed"] = s.noise_seed;
    // Null stands for no limit, and the scenario file's reader takes it back as that.
    j["force_limit"] = s.force_limit ? Json(*s.force_limit) : Json(nullptr);
    return j;
}

}  // namespace fuzzytune
