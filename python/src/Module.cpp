// The Python module `fuzzytune`: the program's engine with the same results as the program.
#include <pybind11/pybind11.h>

#include "Bindings.hpp"
#include "Errors.hpp"
#include "app/CommandLine.hpp"

namespace py = pybind11;

// The body runs once, when Python first imports the module; an exception that leaves it makes the
// import fail.
PYBIND11_MODULE(fuzzytune, module) {
    module.doc() = R"(The fuzzy pendulum controller's engine, bit for bit the program's results.

Controller: a controller file of any structure, or its numbers, its output and exports.
scenario_set(), Scenario, simulate(): scenarios and a run with every step.
assess(): metrics per scenario, summary and verdict, as --evaluate --scenarios.
cost(), Problem, draw(): many rows of any structure scored at once on all threads.
tune(): a whole run from the command line's options as keywords.

Bad input raises ValueError (TypeError for a wrong type), a file that cannot be read or
written OSError, each with the program's message.)";
    const std::string version = fuzzytune::kVersion;  // "fuzzytune X.Y.Z\n"
    // Cuts out the text between the space and the final newline: for "fuzzytune 1.2.3\n", 16
    // characters with the space at 9, it takes 16 - 9 - 2 = 5 characters from index 10, "1.2.3".
    module.attr("__version__") = version.substr(version.find(' ') + 1, version.size() - version.find(' ') - 2);
    // Translators act when a bound call throws; without this one pybind11 would turn a FileError,
    // a std::runtime_error, into RuntimeError.
    fuzzytune::python::register_errors();
    fuzzytune::python::bind_controller(module);
    fuzzytune::python::bind_scenarios(module);
    fuzzytune::python::bind_assess(module);
    fuzzytune::python::bind_problem(module);
    fuzzytune::python::bind_tune(module);
}
