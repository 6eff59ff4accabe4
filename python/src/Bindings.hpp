#pragma once

#include <pybind11/pybind11.h>

namespace fuzzytune::python {

// Each part of the module adds its classes and functions.
void bind_controller(pybind11::module_& module);
void bind_scenarios(pybind11::module_& module);
void bind_assess(pybind11::module_& module);
void bind_problem(pybind11::module_& module);
void bind_tune(pybind11::module_& module);

}  // namespace fuzzytune::python
