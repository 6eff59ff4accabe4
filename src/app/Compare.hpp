#pragma once

#include <cstdio>

#include "app/Request.hpp"

namespace fuzzytune {

// --compare: the final costs of the runs in a summary file per setting, as a table on `out`
// and with --plot as a box plot. Returns the exit status.
int compare(const Request& request, std::FILE* out, std::FILE* err);

}  // namespace fuzzytune
