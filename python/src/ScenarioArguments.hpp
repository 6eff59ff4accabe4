#pragma once

#include <memory>
#include <string>
#include <vector>

#include <pybind11/pybind11.h>

#include "plant/Scenario.hpp"

namespace fuzzytune::python {

// A set of scenarios as Python holds it, with the text that named it (empty for a list).
struct ScenarioSet {
    std::vector<Scenario> scenarios;
    std::string text;
};

using ScenarioSetPointer = std::shared_ptr<ScenarioSet>;

// A set argument: a ScenarioSet; a Scenario (a set of one); a string or path as --scenarios
// takes it (nominal, kicks, corners, robust[:N[:SEED]] or a scenario file); or a sequence of
// Scenarios and dicts of a scenario's fields, read as a scenario file's list would be.
// Throws ValueError naming `function` for what the program would refuse, OSError for a file
// that cannot be opened.
ScenarioSetPointer scenario_set_argument(const pybind11::handle& value, const std::string& function);

// One scenario: a Scenario, or a dict of its fields; None is the nominal run.
Scenario scenario_argument(const pybind11::handle& value, const std::string& function);

}  // namespace fuzzytune::python
