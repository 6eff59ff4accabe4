// fuzzytune.Controller: a controller of any structure read from a file or made from its
// numbers, its output, its document and its exports.
#include <cctype>
#include <cmath>
#include <optional>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include "Arguments.hpp"
#include "Bindings.hpp"
#include "Errors.hpp"
#include "base/ShortestFormat.hpp"
#include "io/export/ExportFormat.hpp"
#include "io/export/ExportSink.hpp"
#include "io/scenario/TrainingPlan.hpp"
#include "plant/Model_Pendulum.hpp"

namespace fuzzytune::python {

namespace py = pybind11;

namespace {
// Arrays smaller than this are evaluated without letting go of the interpreter's lock,
// which would cost more than the evaluations.
constexpr py::ssize_t kReleaseFrom = 4096;

// Keeps 0 apart from absence: a recorded seed or generation of 0 gives the int 0, and only an
// empty optional gives None.
py::object optional_int(const std::optional<std::int64_t>& value) {
    return value ? py::object(py::int_(*value)) : py::none();
}

// The document an export is made from: the controller's, with the cost of its nominal run
// just simulated, as an evaluation of its file exports it.
ControllerDocument exported(const Controller& controller) {
    // Works on a copy, because the controller is shared with Python and must not change. The cost
    // in an export is therefore the one simulated here, which can differ from the recorded one
    // that Controller.cost shows.
    ControllerDocument document = controller.document;
    document.row[kCostSlot] = Model_Pendulum(document.row, nullptr, controller.structure().kind());
    return document;
}

// What --evaluate FILE refuses to export, refused with its reason.
std::string export_text(const Controller& controller, const ExportFormat& format, const std::string& function) {
    // Every export runs one simulation first, since both the check for a fault and the text are
    // made from the document with the fresh cost. The check comes before format.text, so a refused
    // controller never reaches the writer.
    const ControllerDocument document = exported(controller);
    if (const std::string fault = export_fault(format, document); !fault.empty()) {
        throw py::value_error(function + ": the controller cannot be exported: " + fault);
    }
    return format.text(document);
}

std::string lower(std::string text) {
    for (char& c : text) {
        // The cast to unsigned char is needed: std::tolower is undefined for a negative value,
        // which a plain char outside ASCII can be.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// The formats' names as export() takes them, "c, fll, ...".
std::string format_names() {
    std::string names;
    for (const ExportFormat* format : export_formats()) {
        names += (names.empty() ? "" : ", ") + lower(format->name);
    }
    return names;
}

// Both sides are lowered, so "FLL" and "fll" find the same format. The reference is to the object
// in export_formats(), not to a copy, and export_of relies on that when it compares addresses.
const ExportFormat& export_named(const std::string& name) {
    for (const ExportFormat* format : export_formats()) {
        if (lower(name) == lower(format->name)) {
            return *format;
        }
    }
    throw py::value_error("Controller.export(): no format '" + name + "'; the formats: " + format_names());
}

// The C export in the number type `type` names, as --c-type takes it.
const ExportFormat& c_export_typed(const std::string& type, const std::string& function) {
    // A null result means the type's name is unknown; it becomes a ValueError that lists the types
    // there are.
    const ExportFormat* format = find_c_export(type);
    if (format == nullptr) {
        throw py::value_error(function + ": no C type '" + type + "'; the types: " + c_export_types());
    }
    return *format;
}

// export(format, c_type): the format, or for the C export the one of `c_type` (None: double);
// a type for another format would be ignored, so it is refused, as --c-type without --export-c.
std::string export_of(const Controller& controller, const std::string& name, const py::object& c_type) {
    const char* const function = "Controller.export()";
    // The format is looked up first, so an unknown format is reported before anything about
    // c_type.
    const ExportFormat& format = export_named(name);
    if (c_type.is_none()) {
        return export_text(controller, format, function);
    }
    // Compares addresses, not names: the list of formats and find_export_format must hand out the
    // same object for C.
    if (&format != find_export_format("C")) {
        throw py::value_error(std::string(function) + ": c_type is the C export's number type; the " + format.name +
                              " export takes none");
    }
    // c_type arrives as a plain object so that None can be told apart; its type is therefore
    // checked here by hand and not by pybind11.
    if (!py::isinstance<py::str>(c_type)) {
        throw py::type_error(std::string(function) + ": c_type must be a str or None, got " +
                             py::str(py::type::of(c_type)).cast<std::string>());
    }
    return export_text(controller, c_export_typed(c_type.cast<std::string>(), function), function);
}

// The outputs at n points; `estimate` null: each at the output(e, de) the program's --at gives.
void outputs(const PreparedController& controller, const double* e, const double* de, const double* estimate,
             double* out, py::ssize_t n) {
    // Tested once for the whole array, not once a point. Both loops read plain memory only, so
    // they can run without the interpreter's lock.
    if (estimate == nullptr) {
        for (py::ssize_t i = 0; i < n; ++i) {
            out[i] = controller.output(e[i], de[i]);
        }
        return;
    }
    for (py::ssize_t i = 0; i < n; ++i) {
        out[i] = controller.output(e[i], de[i], estimate[i]);
    }
}

// An estimate given to a structure that takes none would be ignored: refused instead.
void check_estimate(const Controller& controller, bool given) {
    // Leaving the estimate out is allowed for every structure; only giving one where it has no
    // effect is refused.
    if (given && !controller.prepared.uses_estimate()) {
        throw py::value_error(std::string("Controller.output(): structure ") + controller.structure().name() +
                              " takes no estimate (only a structure with :force=own does)");
    }
}

py::object output_of_arrays(const Controller& controller, const py::object& error, const py::object& rate,
                            const py::object& estimate) {
    // Comes before any conversion, so an estimate the structure cannot use is refused whatever it
    // holds.
    check_estimate(controller, !estimate.is_none());
    const char* const wanted = "numbers or arrays of numbers";
    py::list given;
    // Each argument is converted on its own, so text that is not a number is reported as a
    // TypeError by this function and not by numpy's broadcasting.
    given.append(doubles(error, "Controller.output()", wanted));
    given.append(doubles(rate, "Controller.output()", wanted));
    if (!estimate.is_none()) {
        given.append(doubles(estimate, "Controller.output()", wanted));
    }
    // Stretches all arguments to one shape: an error of shape (3, 1) and a rate of shape (4,) both
    // become (3, 4). Shapes that do not fit make numpy raise its own exception.
    const py::sequence all = py::module_::import("numpy").attr("broadcast_arrays")(*given);
    // Broadcasting gives views that can repeat one element through a stride of 0. The second pass
    // through doubles() makes them contiguous again, which the plain pointers below need. The
    // values are doubles already, so the text for a failure is left empty.
    const Doubles e = doubles(all[0], "Controller.output()", "");
    const Doubles r = doubles(all[1], "Controller.output()", "");
    const std::optional<Doubles> f = all.size() > 2 ? std::optional<Doubles>(doubles(all[2], "Controller.output()", ""))
                                                    : std::nullopt;
    // After broadcasting all arguments have the shape of `e`, so the output takes its shape from
    // there and n counts the points of each.
    Doubles out(std::vector<py::ssize_t>(e.shape(), e.shape() + e.ndim()));
    // The pointers are taken while the lock is held. The arrays stay in scope until the function
    // returns, which keeps the memory alive during the evaluation without the lock.
    const double* pe = e.data();
    const double* pr = r.data();
    const double* pf = f ? f->data() : nullptr;
    double* po = out.mutable_data();
    const py::ssize_t n = e.size();
    // From 4096 points on, other Python threads may run meanwhile. Both branches do the same work,
    // so the size changes nothing in the results.
    if (n >= kReleaseFrom) {
        const py::gil_scoped_release unlocked;
        outputs(controller.prepared, pe, pr, pf, po, n);
    } else {
        outputs(controller.prepared, pe, pr, pf, po, n);
    }
    // Numbers alone broadcast to an array without dimensions, which is returned as a plain float.
    if (out.ndim() == 0) {
        return py::float_(po[0]);
    }
    return std::move(out);
}

// Names the structure only when it is not the default one, and the seed and generation only when
// known. Breakpoints made from numbers read "<fuzzytune.Controller cost unknown>"; a sugeno
// controller made so reads "<fuzzytune.Controller sugeno, cost unknown>".
std::string repr(const Controller& controller) {
    const ControllerDocument& d = controller.document;
    const double cost = d.row[kCostSlot];
    std::string text = "<fuzzytune.Controller ";
    if (d.structure != &default_structure()) {
        text += std::string(d.structure->name()) + ", ";
    }
    text += "cost " + (std::isnan(cost) ? std::string("unknown") : format_shortest(cost));
    if (d.seed) {
        text += ", seed " + std::to_string(*d.seed);
    }
    if (d.generation) {
        text += ", generation " + std::to_string(*d.generation);
    }
    return text + ">";
}
}  // namespace

void bind_controller(py::module_& module) {
    // The shared pointer as holder lets Python and C++ own one Controller together;
    // controller_argument depends on it when it casts a Python object to a ControllerPointer.
    py::class_<Controller, ControllerPointer> controller(module, "Controller", R"(A controller of any structure: its parameters and what is known of where it came from.

Controller(breakpoints) makes one from 21 finite numbers in slot order (error, rate, output
groups of seven); Controller(structure, parameters) one of the structure --controller names
(such as 'sugeno' or 'pd:force=own') from its parameters in parameter order (see
parameter_names); Controller.read(path) reads a file of --best (or 21 numbers in slot order);
Controller.parse(text) reads the same from a string.)");
    controller
        .def(py::init([](const std::string& structure, const py::handle& parameters) {
                 // The structure's name is resolved before the numbers are looked at, since it
                 // decides how many there must be; a bad name is reported first.
                 return std::make_shared<Controller>(parameters_document(
                     structure_argument(structure, "Controller()"), parameters, "Controller()"));
             }),
             py::arg("structure"), py::arg("parameters"))
        .def(py::init([](const py::handle& breakpoints) {
                 return std::make_shared<Controller>(breakpoints_document(breakpoints, "Controller()"));
             }),
             py::arg("breakpoints"))
        .def_static(
            "read",
            [](const py::handle& path) {
                const std::string file = path_argument(path, "Controller.read()");
                // The document is read and checked before the object exists, so a failed read
                // leaves no half-made controller. The path is set afterwards; an assessment's JSON
                // report takes it as the controller's source.
                auto controller = std::make_shared<Controller>(reading(file, [&] { return read_controller_file(file); }));
                controller->path = file;
                return controller;
            },
            py::arg("path"), "The controller in a file of --best (of any structure), or of 21 numbers in slot order.")
        .def_static(
            "parse",
            [](const std::string& text, const std::string& name) {
                return std::make_shared<Controller>(parse_controller(text, name));
            },
            py::arg("text"), py::arg("name") = "<text>",
            "The controller in `text`, read as its file would be; `name` stands for the file in messages.")
        .def_property_readonly(
            "structure", [](const Controller& c) { return std::string(c.structure().name()); },
            "The structure's name, as --controller takes it: 'breakpoints', 'sugeno', 'pd:force=own', ...")
        .def_property_readonly(
            "parameters", [](const Controller& c) { return parameters_of(c.structure(), c.document.row); },
            "The structure's parameters in parameter order (a copy); for the breakpoints, the 21 in slot order.")
        .def_property_readonly(
            "parameter_names",
            [](const Controller& c) {
                py::list names;
                for (int k = 0; k < c.structure().parameter_count(); ++k) {
                    names.append(c.structure().parameter_name(k));
                }
                return names;
            },
            "The parameters' names in parameter order, as the controller file's keys and indices name them: "
            "'error[0]', ..., 'ke', 'kf'.")
        .def_property_readonly(
            "uses_estimate", [](const Controller& c) { return c.prepared.uses_estimate(); },
            "Whether the output also takes the estimate of the force from the controller's own past outputs "
            "(:force=own).")
        .def_property_readonly(
            "breakpoints",
            [](const Controller& c) {
                // A structure whose kind has a base is not made of breakpoints. AttributeError is
                // the fitting type: hasattr(controller, "breakpoints") is then False in Python
                // instead of raising.
                if (c.structure().kind().base != nullptr) {
                    throw py::attribute_error(std::string("structure ") + c.structure().name() +
                                              " has no breakpoints: see parameters");
                }
                // Given a pointer and no owner, pybind11 copies the numbers, so writing to the
                // array cannot change the controller. The breakpoints are the first entries of the
                // row, already in slot order.
                return Doubles(kBreakpointCount, c.document.row.data());
            },
            "The 21 breakpoints in slot order (a copy), for a structure of breakpoints (breakpoints, scaled and "
            "their :force=own).")
        .def_property_readonly(
            "cost",
            [](const Controller& c) {
                const double cost = c.document.row[kCostSlot];
                return std::isnan(cost) ? py::none() : py::object(py::float_(cost));
            },
            "The cost the file or the run recorded, or None.")
        .def_property_readonly(
            "seed", [](const Controller& c) { return optional_int(c.document.seed); }, "The run's seed, or None.")
        .def_property_readonly(
            "generation", [](const Controller& c) { return optional_int(c.document.generation); },
            "The generation it was the best of (from 0), or None.")
        .def_property_readonly(
            "method",
            [](const Controller& c) { return c.document.method ? py::object(py::str(*c.document.method)) : py::none(); },
            "The library method that found it, as given, or None (the built-in GA, or unknown).")
        .def_property_readonly(
            "settings",
            [](const Controller& c) -> py::object {
                if (!c.document.settings) {
                    return py::none();
                }
                const Settings& s = *c.document.settings;
                return py::dict(py::arg("population") = s.pop_size, py::arg("mutants") = s.mutation,
                                py::arg("immigrants") = s.new_pop, py::arg("generations") = s.iteration);
            },
            "The run's settings as a dict, or None.")
        .def_property_readonly(
            "training",
            [](const Controller& c) -> py::object {
                if (!c.document.training) {
                    return py::none();
                }
                // Goes through JSON text and Python's own parser, so the dict has the keys that
                // training_json writes and no second list of them has to be kept here.
                return py::module_::import("json").attr("loads")(training_json(*c.document.training, false));
            },
            "How the run scored its rows (scenario set, weights, aggregate, box) as a dict, or None.")
        .def("to_json", [](const Controller& c) { return controller_json(c.document); },
             "The controller file, as --best writes it.")
        .def(
            "output", [](const Controller& c, double e, double de) { return c.prepared.output(e, de); },
            py::arg("error").noconvert(), py::arg("rate").noconvert())
        .def(
            "output",
            [](const Controller& c, double e, double de, double estimate) {
                // pybind11 tries overloads in the order they are added. The two for plain numbers
                // come first and refuse conversion, so lists and arrays fall through to
                // output_of_arrays. The estimate was surely given in this overload, hence true;
                // the two-number overload needs no check.
                check_estimate(c, true);
                return c.prepared.output(e, de, estimate);
            },
            py::arg("error").noconvert(), py::arg("rate").noconvert(), py::arg("estimate").noconvert())
        .def("output", &output_of_arrays, py::arg("error"), py::arg("rate"), py::arg("estimate") = py::none(),
             "The controller's output at (error, rate) and, for a structure with :force=own, the estimate (0 when "
             "not given, as --at takes it): numbers give a number, arrays an array (broadcast as numpy does), each "
             "bit for bit the program's.")
        .def("export", &export_of, py::arg("format"), py::arg("c_type") = py::none(),
             ("The export in `format` (" + format_names() +
              ") as --evaluate FILE writes it; for the C export, `c_type` is --c-type's number type (" +
              c_export_types() + "; None: double).")
                 .c_str())
        .def("__repr__", &repr)
        .def(py::pickle([](const Controller& c) { return controller_json(c.document); },
                        [](const std::string& text) {
                            // A pickle is the controller file's text, read back by the same parser
                            // and under the same checks as a file. The path is not part of the
                            // document, so a copy made this way has an empty one.
                            return std::make_shared<Controller>(parse_controller(text, "<pickle>"));
                        }));
    // Gives each format a method of its own, so a format added to export_formats() appears here
    // without further code.
    for (const ExportFormat* format : export_formats()) {
        // The C export alone takes a number type, so it gets a method with an argument and the
        // loop skips the general one for it.
        if (format == find_export_format("C")) {
            controller.def(
                "to_c",
                [](const Controller& c, const std::string& type) {
                    return export_text(c, c_export_typed(type, "Controller.to_c()"), "Controller.to_c()");
                },
                py::arg("c_type") = "double",
                (std::string("The C export in the number type `c_type` (") + c_export_types() +
                 "), as --evaluate FILE --export-c OUT --c-type TYPE writes it for this controller; a type the "
                 "structure has no file in raises ValueError with the program's reason.")
                    .c_str());
            continue;
        }
        // The name and the docstring are temporaries that last to the end of this statement;
        // pybind11 keeps its own copies. The lambda captures the pointer `format` by value, since
        // the loop's variable is gone when Python calls it; the format it points to has to live as
        // long as the module.
        controller.def(
            ("to_" + lower(format->name)).c_str(),
            [format](const Controller& c) { return export_text(c, *format, "Controller.to_" + lower(format->name) + "()"); },
            (std::string("The ") + format->name + " export, as --evaluate FILE " + format->option +
             " OUT writes it for this controller.")
                .c_str());
    }
}

}  // namespace fuzzytune::python
