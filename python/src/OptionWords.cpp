/*
 * Turns a dict of keyword arguments into command line words, one keyword at a time in the dict's
 * order. The keyword is first mapped to an option and looked up in the option table, then its
 * value is written as text according to its Python type. Unknown keywords and unsuitable types
 * raise TypeError here, before the words are returned.
 */
#include "OptionWords.hpp"

#include <algorithm>

#include "Arguments.hpp"
#include "app/OptionTable.hpp"

namespace fuzzytune::python {

namespace py = pybind11;

namespace {
[[noreturn]] void wrong_type(const std::string& function, const std::string& key, const py::handle& value,
                             const char* wanted) {
    throw py::type_error(function + "(): " + key + " takes " + wanted + ", got " +
                         type_name(value));
}

// The order of the tests matters, as a Python value can pass several of them. Items of a sequence
// come back through here, so the same rules hold for them.
std::string value_text(const std::string& function, const std::string& key, const py::handle& value) {
    if (py::isinstance<py::str>(value)) {
        return value.cast<std::string>();
    }
    // Python's bool is a subclass of int and would pass the whole number test below.
    if (PyBool_Check(value.ptr())) {
        wrong_type(function, key, value, "a value, not True or False");
    }
    // Tested before __float__, which an int has too: 100 must become "100", not "100.0".
    if (PyIndex_Check(value.ptr())) {  // int, and numpy's whole numbers
        return py::str(py::reinterpret_steal<py::object>(PyNumber_Index(value.ptr()))).cast<std::string>();
    }
    if (PyFloat_Check(value.ptr()) || py::hasattr(value, "__float__")) {
        // repr of a float is the shortest text that reads back as the same double.
        return py::repr(py::float_(py::reinterpret_borrow<py::object>(value))).cast<std::string>();
    }
    // fsdecode also accepts a path object whose __fspath__ gives bytes.
    if (py::hasattr(value, "__fspath__")) {
        return py::str(py::module_::import("os").attr("fsdecode")(value)).cast<std::string>();
    }
    // bytes is a sequence of ints, so b"ab" would otherwise be written as "97,98".
    if (py::isinstance<py::sequence>(value) && !py::isinstance<py::bytes>(value)) {
        std::string text;
        for (const py::handle item : value) {
            // [0.5, 2] gives "0.5,2"; nested sequences are flattened, so [[1, 2], 3] gives
            // "1,2,3".
            text += (text.empty() ? "" : ",") + value_text(function, key, item);
        }
        return text;
    }
    wrong_type(function, key, value, "a string, a path, a number or a sequence of numbers");
}
}  // namespace

std::vector<std::string> option_words(const py::dict& options, const std::string& function,
                                      const std::vector<std::string>& allowed) {
    std::vector<std::string> words;
    for (const auto& [name, value] : options) {
        const std::string key = py::str(name);
        // In Python a controller is a Controller: the structure --controller names is `structure`.
        std::string option = key == kStructureKeyword ? "--controller" : "--" + key;
        // Starts after the two leading dashes: effort_weight becomes --effort-weight.
        std::replace(option.begin() + 2, option.end(), '_', '-');
        const OptionRow* row = find_option(option);
        // A keyword spelt with a dash, possible through **{"effort-weight": 1}, would match the
        // table as well, so it is refused by its own text.
        if (row == nullptr || key.find('-') != std::string::npos ||
            (!allowed.empty() && std::find(allowed.begin(), allowed.end(), key) == allowed.end())) {
            throw py::type_error(function + "() got an unexpected keyword argument '" + key + "'");
        }
        // Comes after the name check, so an unknown keyword raises even when its value is None.
        if (value.is_none()) {
            continue;
        }
        if (row->kind == ValueKind::flag) {
            // Only a real bool passes: 1, 0 and numpy's bool are refused.
            if (!PyBool_Check(value.ptr())) {
                wrong_type(function, key, value, "True or False");
            }
            if (value.cast<bool>()) {
                words.push_back(option);
            }
            continue;
        }
        words.push_back(option);
        words.push_back(value_text(function, key, value));
        if (key == kStructureKeyword) {
            structure_argument(words.back(), function + "()");  // refused in Python's words, not the option's
        }
    }
    return words;
}

}  // namespace fuzzytune::python
