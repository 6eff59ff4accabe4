#pragma once

#include <string>

namespace fuzzytune {

// The manual page (roff, man macros) of the program: its synopsis, options and help lines
// come from the option table, so that it cannot fall behind --help.
std::string man_page();

}  // namespace fuzzytune
