// fuzzytune.Scenario, ScenarioSet, scenario_set() and simulate(): the scenarios a controller
// runs on, and one run with every step recorded.
#include <cmath>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include "Arguments.hpp"
#include "Bindings.hpp"
#include "Errors.hpp"
#include "ScenarioArguments.hpp"
#include "io/scenario/ScenarioFile.hpp"
#include "io/scenario/ScenarioSet.hpp"
#include "plant/ScenarioRun.hpp"
#include "plant/ScenarioSets.hpp"

namespace fuzzytune::python {

namespace py = pybind11;

namespace {
// The keys are the ones parse_scenarios() reads, because scenarios_of_list() sends this dict back
// through that reader. Renaming a key here would break passing a Scenario in a list, as well as
// Scenario(**s.to_dict()).
py::dict scenario_dict(const Scenario& s) {
    py::dict d;
    d["name"] = s.name;
    for (const ScenarioNumberField& field : kScenarioNumberFields) {
        // The table pairs a key with a pointer to member, so a number field added to it appears
        // here and, through the loop in bind_scenarios(), as an attribute too.
        d[field.key] = s.*field.field;
    }
    d["noise_seed"] = s.noise_seed;
    d["force_limit"] = s.force_limit ? py::object(py::float_(*s.force_limit)) : py::none();
    return d;
}

// The scenarios of a list of Scenarios and field dicts, read by the program's reader of
// scenario files; its messages name `function` instead of a file.
std::vector<Scenario> scenarios_of_list(const py::handle& list, const std::string& function) {
    py::list objects;
    // Counts from 0; the message below gives both forms, so the second item is reported as
    // "scenario 2 (index 1)".
    std::size_t index = 0;
    for (const py::handle item : list) {
        if (py::isinstance<Scenario>(item)) {
            // A finished Scenario is turned back into its fields so that a mixed list goes through
            // one reader and comes out in the order given.
            objects.append(scenario_dict(item.cast<const Scenario&>()));
        } else if (py::isinstance<py::dict>(item)) {
            // JSON has no text for a number that is not finite: say so as the reader would.
            for (const auto& [key, value] : item.cast<py::dict>()) {
                // Only Python floats are tested. Other values, such as integers and strings, go on
                // to json and the reader, which have their own checks.
                if (PyFloat_Check(value.ptr()) && !std::isfinite(value.cast<double>())) {
                    throw py::value_error(function + ": scenario " + std::to_string(index + 1) + " (index " +
                                          std::to_string(index) + "): key \"" + py::str(key).cast<std::string>() +
                                          "\" is not a finite number");
                }
            }
            objects.append(item);
        } else {
            throw py::type_error(function + ": a scenario is a Scenario or a dict of its fields, got " +
                                 type_name(item));
        }
        ++index;
    }
    // The reader takes a whole file's text, so the list is wrapped as {"scenarios": [...]}. A
    // value json cannot write raises json's own TypeError here, outside the try below.
    const std::string text =
        py::module_::import("json").attr("dumps")(py::dict(py::arg("scenarios") = objects)).cast<std::string>();
    const std::string name = "<list>";
    try {
        return parse_scenarios(text, name);
    } catch (const Failure& failure) {
        std::string message = failure.what();
        const std::string from = "scenario file '" + name + "': ";
        // rfind() with position 0 tests only the start of the message. "scenario file '<list>': X"
        // becomes "scenario_set(): X" when that is `function`; a message that starts otherwise is
        // kept whole.
        if (message.rfind(from, 0) == 0) {
            message = function + ": " + message.substr(from.size());
        }
        throw py::value_error(message);
    }
}

// Runs the plant without the interpreter's lock, then copies the recorded steps into numpy arrays.
// Both arguments are held by reference, so the caller must keep them alive until it returns.
py::dict simulated(const Controller& controller, const Scenario& scenario) {
    ScenarioSteps steps;
    {
        // Other Python threads may run during the simulation. Nothing in this block may touch a
        // Python object; the arrays are made after it ends, when the lock is held again.
        const py::gil_scoped_release unlocked;
        simulate_scenario(controller.prepared, scenario, steps);
    }
    const auto n = static_cast<py::ssize_t>(steps.size());
    Doubles t(n);
    double* times = t.mutable_data();
    for (py::ssize_t k = 0; k < n; ++k) {
        // k counts from 0 here and steps from 1, so the first value is 0.01 and the hundredth 1.0.
        times[k] = static_cast<double>(k + 1) / 100.0;  // as the step trace labels step k
    }
    py::dict columns;
    columns["t"] = t;
    // n values are read from each of these vectors, so a column added here must be recorded at
    // every step.
    const std::pair<const char*, const std::vector<double>*> recorded[] = {
        {"angle", &steps.angle},   {"angular_rate", &steps.rate}, {"error", &steps.error},
        {"error_rate", &steps.error_rate}, {"output", &steps.output}, {"force", &steps.force}};
    for (const auto& [name, values] : recorded) {
        // No owner is passed with the pointer, so the array takes a copy and outlives `steps`.
        columns[name] = Doubles(n, values->data());
    }
    return columns;
}
}  // namespace

// The order of the tests matters: a ScenarioSet and a str also behave as Python sequences, so both
// are recognised before the sequence branch. Bytes are kept out of that branch, and a bare dict is
// no sequence, so both end in the TypeError.
ScenarioSetPointer scenario_set_argument(const py::handle& value, const std::string& function) {
    if (py::isinstance<ScenarioSet>(value)) {
        // The caller shares the set Python holds; no scenario is copied.
        return value.cast<ScenarioSetPointer>();
    }
    auto set = std::make_shared<ScenarioSet>();
    if (py::isinstance<Scenario>(value)) {
        // `text` stays empty, as for a list, so the set's text attribute is None.
        set->scenarios = {value.cast<const Scenario&>()};
    } else if (py::isinstance<py::str>(value) || py::hasattr(value, "__fspath__")) {
        set->text = path_argument(value, function);
        // A built-in name is no path, so only other texts go through reading(), which is told the
        // path.
        set->scenarios = names_builtin_set(set->text)
                             ? scenario_set(set->text)
                             : reading(set->text, [&] { return scenario_set(set->text); });
    } else if (py::isinstance<py::sequence>(value) && !py::isinstance<py::bytes>(value)) {
        set->scenarios = scenarios_of_list(value, function);
    } else {
        throw py::type_error(function + ": a scenario set is a ScenarioSet, a Scenario, a set's name or file, or a "
                                        "list of Scenarios and dicts, got " + type_name(value));
    }
    return set;
}

// Returns a copy in every case, so the result does not depend on the Python object it came from.
Scenario scenario_argument(const py::handle& value, const std::string& function) {
    if (value.is_none()) {
        return nominal_scenarios().front();
    }
    if (py::isinstance<Scenario>(value)) {
        return value.cast<Scenario>();
    }
    if (py::isinstance<py::dict>(value)) {
        // A tuple of one sends the dict through the same checks as a list, so a number that is not
        // finite is reported as "scenario 1 (index 0)".
        return scenarios_of_list(py::make_tuple(value), function).front();
    }
    throw py::type_error(function + ": a scenario is a Scenario or a dict of its fields, got " + type_name(value));
}

void bind_scenarios(py::module_& module) {
    py::class_<Scenario> scenario(module, "Scenario", R"(One closed-loop run of the plant: its start, length and plant.

Scenario(**fields) takes the fields of a scenario file (name, start_angle, start_rate,
start_force, duration, total_mass, centripetal_factor, gravity, actuator_gain,
actuator_damping, sensor_noise, noise_seed, force_limit); the others keep the nominal run's
values, the name is "scenario". The fields are read-only.)");
    scenario
        .def(py::init([](const py::kwargs& fields) {
            // The keywords arrive as a dict, so the constructor shares the reader and its errors
            // with lists of scenarios.
            Scenario made = scenarios_of_list(py::make_tuple(fields), "Scenario()").front();
            if (!fields.contains("name")) {
                made.name = "scenario";  // a file's would be numbered by its place in the list
            }
            return made;
        }))
        .def_readonly("name", &Scenario::name)
        .def_readonly("noise_seed", &Scenario::noise_seed)
        .def_property_readonly("force_limit",
                               [](const Scenario& s) {
                                   return s.force_limit ? py::object(py::float_(*s.force_limit)) : py::none();
                               })
        .def("to_dict", &scenario_dict, "The fields as a dict, as Scenario(**fields) takes them.")
        .def("__repr__", [](const Scenario& s) {
            // Python's repr() quotes and escapes the name, so an unusual one still prints on one
            // line.
            return "<fuzzytune.Scenario " + py::repr(py::str(s.name)).cast<std::string>() + ">";
        });
    for (const ScenarioNumberField& field : kScenarioNumberFields) {
        scenario.def_readonly(field.key, field.field);
    }

    // The holder is the pointer type scenario_set_argument() returns, which lets a set pass
    // between Python and C++ without copying.
    py::class_<ScenarioSet, ScenarioSetPointer>(module, "ScenarioSet",
                                                 "Scenarios in order, as scenario_set() reads them; a sequence of Scenario.")
        .def("__len__", [](const ScenarioSet& s) { return s.scenarios.size(); })
        .def("__getitem__",
             [](const ScenarioSet& s, py::ssize_t i) {
                 const auto n = static_cast<py::ssize_t>(s.scenarios.size());
                 // Negative indices count from the end: with 3 scenarios, -1 gives the last, while
                 // -4 and 3 raise. The IndexError also ends a Python for loop, since the class
                 // defines no __iter__.
                 if (i < -n || i >= n) {
                     throw py::index_error("ScenarioSet index " + std::to_string(i) + " out of range");
                 }
                 // Returned by value, so a Scenario taken from the set stays usable after the set
                 // is gone.
                 return s.scenarios[static_cast<std::size_t>(i < 0 ? i + n : i)];
             })
        .def_property_readonly(
            "text", [](const ScenarioSet& s) { return s.text.empty() ? py::none() : py::object(py::str(s.text)); },
            "The set's name or file as given, or None for a list.")
        .def("__repr__", [](const ScenarioSet& s) {
            return "<fuzzytune.ScenarioSet " + (s.text.empty() ? std::string("from a list") : s.text) + ", " +
                   std::to_string(s.scenarios.size()) + " scenarios>";
        });

    module.def(
        "scenario_set", [](const py::handle& value) { return scenario_set_argument(value, "scenario_set()"); },
        py::arg("set"), R"(The scenarios `set` names, as a ScenarioSet.

`set` is what --scenarios takes (nominal, kicks, corners, robust[:N[:SEED]], or a scenario file's
path), a list of Scenarios and dicts of scenario fields, or a Scenario.)");
    module.def(
        "simulate",
        [](const py::handle& controller, const py::handle& scenario) {
            // What the two argument functions return lives until the end of this statement, so the
            // references simulated() uses without the lock stay valid throughout the run.
            return simulated(*controller_argument(controller, "simulate()"), scenario_argument(scenario, "simulate()"));
        },
        py::arg("controller"), py::arg("scenario") = py::none(), R"(One run of `scenario` (a Scenario or a dict of its fields; default the nominal run) under
`controller` (a Controller of any structure, or 21 breakpoints), every step recorded: a dict
of numpy arrays t, angle, angular_rate, error, error_rate, output and force, step k at
t = k / 100 s, as --trace-csv writes them.)");
}

}  // namespace fuzzytune::python
