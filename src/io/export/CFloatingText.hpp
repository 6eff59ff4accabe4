#pragma once

#include <string>
#include <vector>

#include "io/controller/ControllerDocument.hpp"
#include "io/export/CSelfCheck.hpp"

namespace fuzzytune {

// A C export of the breakpoint controller in a floating type (double: exact; float: single
// precision): the top comment's `about` lines (after the origin) and how the
// file defends itself, the pragmas against
// contraction, the refusals of what the compiler announces would change a result, the
// breakpoints in the type as exact hexadecimal constants, the rule table, the functions
//     TYPE fuzzytune_output(TYPE error, TYPE rate);
//     int fuzzytune_self_check(void);
// and the self-check over `points`.
// The rule table: static const int fuzzytune_rule[5][5], the output set of (error set, rate set).
[[nodiscard]] std::string c_rule_table();

// The top comment's lines on how the file defends itself, each " * ..." with its line break.
[[nodiscard]] std::string c_build_notes();

// After the top comment: the pragmas against contraction, <float.h> and the refusals of
// what the compiler announces would change a result in `type`.
[[nodiscard]] std::string c_guards(const CFloating& type);

// A value of the type as an exact hexadecimal constant (float: rounded to float, suffix f).
[[nodiscard]] std::string c_constant(double v, const CFloating& type);

// The breakpoints' controller's constants: the three groups' tables and the rule table.
[[nodiscard]] std::string c_fuzzy_tables(const ParameterSet& row, const CFloating& type);

// Its functions after the tables; the last is TYPE fuzzytune_output(TYPE error, TYPE rate),
// or with `as_base` static TYPE fuzzytune_fuzzy(TYPE error, TYPE rate), for a structure
// built around it.
[[nodiscard]] std::string c_fuzzy_functions(const CFloating& type, bool as_base);

[[nodiscard]] std::string c_floating_source(const ControllerDocument& document, const CFloating& type,
                                            const std::vector<std::string>& about,
                                            const std::vector<CheckPoint>& points);

}  // namespace fuzzytune
