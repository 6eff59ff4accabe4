#pragma once

#include <string>
#include <vector>

#include <pybind11/pybind11.h>

namespace fuzzytune::python {

// The keyword that stands for --controller, the structure of a run's controllers.
inline constexpr const char* kStructureKeyword = "structure";

// Keyword arguments as the command line's words, for its own parser: name=value becomes
// "--name" "value", the name's underscores read as dashes (structure=NAME: "--controller" NAME). A flag option takes True (the
// word alone) or False (left out); None leaves any option out. A value is written as the
// option would be typed: a string or path as it is, a whole number in digits, any other
// number as the shortest text that reads back as it, a sequence as its items with commas
// between them. Throws TypeError, naming `function`, for a keyword that is no option of the
// program, or one not in `allowed` when that is given, and for a value of another type.
std::vector<std::string> option_words(const pybind11::dict& options, const std::string& function,
                                      const std::vector<std::string>& allowed = {});

}  // namespace fuzzytune::python
