#pragma once

#include <memory>
#include <string>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include "base/Failure.hpp"
#include "fuzzy/PreparedController.hpp"
#include "io/controller/ControllerDocument.hpp"

namespace fuzzytune::python {

// A controller of any structure as Python holds it: the document it was read or made from,
// and its output worked out from the row once, as the program's kernels take it. Never
// changed after it is made.
struct Controller {
    explicit Controller(ControllerDocument from)
        : document(std::move(from)), prepared(document.row, document.structure->kind()) {}

    const ControllerStructure& structure() const { return *document.structure; }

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

// The structure `name` names as --controller takes it ("sugeno", "pd:force=own"); throws
// ValueError naming `function` and the structures there are for any other.
const ControllerStructure& structure_argument(const std::string& name, const std::string& function);

// What a row of `structure` is called in messages: "21 breakpoints in slot order", "35
// parameters of structure sugeno in parameter order".
std::string parameters_wanted(const ControllerStructure& structure);

// The numbers of `structure` in parameter order (each into its parameter_slot) as a document
// without a known cost; throws ValueError naming `function` for another shape or a number
// that is not finite.
ControllerDocument parameters_document(const ControllerStructure& structure, const pybind11::handle& values,
                                       const std::string& function);

// 21 finite breakpoints in slot order: parameters_document of the breakpoints.
ControllerDocument breakpoints_document(const pybind11::handle& breakpoints, const std::string& function);

// A controller argument: a Controller, or 21 breakpoints as breakpoints_document takes them.
ControllerPointer controller_argument(const pybind11::handle& value, const std::string& function);

// The structure's parameters of `row`, in parameter order, as a new array.
Doubles parameters_of(const ControllerStructure& structure, const ParameterSet& row);

}  // namespace fuzzytune::python
