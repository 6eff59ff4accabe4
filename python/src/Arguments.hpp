#pragma once

#include <memory>
#include <string>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include "base/Failure.hpp"
#include "fuzzy/PreparedController.hpp"
#include "io/controller/ControllerDocument.hpp"

namespace fuzzytune::python {

// A controller as Python holds it: the document it was read or made from, and the controller
// worked out from its breakpoints once. Never changed after it is made.
struct Controller {
    // The module takes the breakpoints so far; a file of another structure is refused rather
    // than read as breakpoints.
    explicit Controller(ControllerDocument from) : document(std::move(from)), prepared(document.row) {
        if (document.structure != &default_structure()) {
            throw Failure(kExitUsage, std::string("controller of structure ") + document.structure->name() +
                                          ": the Python module takes the breakpoints structure only");
        }
    }

    ControllerDocument document;
    PreparedController prepared;
    std::string path;  // the file it was read from; empty when made otherwise
};

using ControllerPointer = std::shared_ptr<Controller>;

using Doubles = pybind11::array_t<double, pybind11::array::c_style | pybind11::array::forcecast>;

// `value` as a C-ordered array of doubles (a copy where it is not one already); throws
// TypeError naming `function` and `wanted` for what numpy cannot read as numbers.
Doubles doubles(const pybind11::handle& value, const std::string& function, const std::string& wanted);

// The name of `value`'s type, for messages: "str", "list", ...
std::string type_name(const pybind11::handle& value);

// A path argument, a string or an os.PathLike, as the program takes a path.
std::string path_argument(const pybind11::handle& value, const std::string& function);

// "(3, 20)", "(21,)": an array's shape as Python writes it.
std::string shape_text(const pybind11::array& array);

// 21 finite breakpoints in slot order as a document without a known cost; throws ValueError
// naming `function` for another shape or a breakpoint that is not finite.
ControllerDocument breakpoints_document(const pybind11::handle& breakpoints, const std::string& function);

// A controller argument: a Controller, or 21 breakpoints as breakpoints_document takes them.
ControllerPointer controller_argument(const pybind11::handle& value, const std::string& function);

}  // namespace fuzzytune::python
