#pragma once

#include <vector>

#include "fuzzy/ParameterSet.hpp"
#include "fuzzy/PreparedController.hpp"
#include "plant/Scenario.hpp"

namespace fuzzytune {

// What a scenario run records after each step k = 1 ... n (index k - 1): the true angle and
// angular rate, the error and error rate the controller saw, its output and the force.
struct ScenarioSteps {
    std::vector<double> angle;
    std::vector<double> rate;
    std::vector<double> error;
    std::vector<double> error_rate;
    std::vector<double> output;
    std::vector<double> force;

    long size() const { return static_cast<long>(angle.size()); }
};

// Runs `scenario` under `controller` and records every step in `steps`, which is resized
// first: a record reused for the next scenario allocates nothing once it is large enough.
// The step performs the tuner's simulation's operations in its order, with the scenario's
// constants and start; at the defaults the angles are the tuner's bit for bit. The scenario
// must be one that scenario_problem accepts.
void simulate_scenario(const PreparedController& controller, const Scenario& scenario, ScenarioSteps& steps);

}  // namespace fuzzytune
