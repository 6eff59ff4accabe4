/*
 * Turns Python arguments into the program's own types and refuses bad ones with a Python exception
 * whose message begins with the calling function's name. Controller numbers converge on
 * parameters_document, which checks the shape, puts each number into its slot and has
 * controller_fault judge the whole; breakpoints_document and controller_argument are narrower ways
 * into it. parameters_of goes the other way, from a row to a new array through the same slot
 * mapping. The conversions touch Python objects, so a caller must hold the interpreter's lock.
 */
#include "Arguments.hpp"

#include <limits>

#include "app/ControllerChoice.hpp"

namespace fuzzytune::python {

namespace py = pybind11;


std::string type_name(const py::handle& value) {
    return py::str(py::type::of(value).attr("__name__")).cast<std::string>();
}

Doubles doubles(const py::handle& value, const std::string& function, const std::string& wanted) {
    Doubles array = Doubles::ensure(value);
    if (!array) {
        // No Python error may stay set from the failed conversion, or it would clash with the
        // TypeError thrown next.
        PyErr_Clear();
        throw py::type_error(function + ": needs " + wanted + ", got " +
                             type_name(value));
    }
    return array;
}

std::string path_argument(const py::handle& value, const std::string& function) {
    if (!py::isinstance<py::str>(value) && !py::hasattr(value, "__fspath__")) {
        throw py::type_error(function + ": needs a path (a string or os.PathLike), got " +
                             type_name(value));
    }
    // os.fsdecode also takes an __fspath__ that returns bytes, and gives a str in either case.
    return py::module_::import("os").attr("fsdecode")(value).cast<std::string>();
}

std::string shape_text(const py::array& array) {
    std::string text = "(";
    for (py::ssize_t d = 0; d < array.ndim(); ++d) {
        text += (d == 0 ? "" : ", ") + std::to_string(array.shape(d));
    }
    // One dimension keeps Python's trailing comma; an array without dimensions gives "()".
    return text + (array.ndim() == 1 ? ",)" : ")");
}

const ControllerStructure& structure_argument(const std::string& name, const std::string& function) {
    try {
        return parse_controller_choice(name);
    } catch (const Failure& failure) {
        // The option's message with the function in place of the option.
        std::string message = failure.what();
        // Cut only as an exact prefix: a message that begins otherwise passes whole.
        const std::string option = "option --controller " + name + ": ";
        if (message.rfind(option, 0) == 0) {
            message = message.substr(option.size());
        }
        throw py::value_error(function + ": " + message);
    }
}

std::string parameters_wanted(const ControllerStructure& structure) {
    if (&structure == &default_structure()) {
        return std::to_string(kBreakpointCount) + " breakpoints in slot order";
    }
    return std::to_string(structure.parameter_count()) + " parameters of structure " + structure.name() +
           " in parameter order";
}

ControllerDocument parameters_document(const ControllerStructure& structure, const py::handle& values,
                                       const std::string& function) {
    const std::string wanted = parameters_wanted(structure);
    const Doubles array = doubles(values, function, wanted);
    const int count = structure.parameter_count();
    // The dimension count is tested first, because shape(0) throws on an array without dimensions.
    if (array.ndim() != 1 || array.shape(0) != count) {
        throw py::value_error(function + ": a controller needs " + wanted + ", got shape " + shape_text(array));
    }
    ControllerDocument document;
    document.structure = &structure;
    for (int k = 0; k < count; ++k) {
        document.row[static_cast<std::size_t>(parameter_slot(k))] = array.at(k);
    }
    // Not a number stands for an unknown cost; readers of the slot test it with isnan.
    document.row[kCostSlot] = std::numeric_limits<double>::quiet_NaN();
    if (const std::string fault = controller_fault(document); !fault.empty()) {
        throw py::value_error(function + ": " + fault);
    }
    return document;
}

ControllerDocument breakpoints_document(const py::handle& breakpoints, const std::string& function) {
    return parameters_document(default_structure(), breakpoints, function);
}

Doubles parameters_of(const ControllerStructure& structure, const ParameterSet& row) {
    Doubles out(structure.parameter_count());
    for (int k = 0; k < structure.parameter_count(); ++k) {
        out.mutable_at(k) = row[static_cast<std::size_t>(parameter_slot(k))];
    }
    return out;
}

ControllerPointer controller_argument(const py::handle& value, const std::string& function) {
    // An existing Controller is shared, not copied; anything else must be breakpoints.
    if (py::isinstance<Controller>(value)) {
        return value.cast<ControllerPointer>();
    }
    return std::make_shared<Controller>(breakpoints_document(value, function));
}

}  // namespace fuzzytune::python
