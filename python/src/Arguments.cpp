#include "Arguments.hpp"

#include <limits>

namespace fuzzytune::python {

namespace py = pybind11;

namespace {
constexpr const char* kBreakpoints = "21 breakpoints in slot order";
}  // namespace

std::string type_name(const py::handle& value) {
    return py::str(py::type::of(value).attr("__name__")).cast<std::string>();
}

Doubles doubles(const py::handle& value, const std::string& function, const std::string& wanted) {
    Doubles array = Doubles::ensure(value);
    if (!array) {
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
    return py::module_::import("os").attr("fsdecode")(value).cast<std::string>();
}

std::string shape_text(const py::array& array) {
    std::string text = "(";
    for (py::ssize_t d = 0; d < array.ndim(); ++d) {
        text += (d == 0 ? "" : ", ") + std::to_string(array.shape(d));
    }
    return text + (array.ndim() == 1 ? ",)" : ")");
}

ControllerDocument breakpoints_document(const py::handle& breakpoints, const std::string& function) {
    const Doubles array = doubles(breakpoints, function, kBreakpoints);
    if (array.ndim() != 1 || array.shape(0) != kBreakpointCount) {
        throw py::value_error(function + ": a controller needs " + kBreakpoints + ", got shape " + shape_text(array));
    }
    ControllerDocument document;
    for (int k = 0; k < kBreakpointCount; ++k) {
        document.row[static_cast<std::size_t>(k)] = array.at(k);
    }
    document.row[kCostSlot] = std::numeric_limits<double>::quiet_NaN();
    if (const std::string fault = controller_fault(document); !fault.empty()) {
        throw py::value_error(function + ": " + fault);
    }
    return document;
}

ControllerPointer controller_argument(const py::handle& value, const std::string& function) {
    if (py::isinstance<Controller>(value)) {
        return value.cast<ControllerPointer>();
    }
    return std::make_shared<Controller>(breakpoints_document(value, function));
}

}  // namespace fuzzytune::python
