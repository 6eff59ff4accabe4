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

[[nodiscard]] std::string c_floating_source(const ControllerDocument& document, const CFloating& type,
                                            const std::vector<std::string>& about,
                                            const std::vector<CheckPoint>& points);

}  // namespace fuzzytune
