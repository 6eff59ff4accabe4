#pragma once

#include <utility>
#include <vector>

#include "app/Request.hpp"
#include "io/controller/InterchangeExport.hpp"

namespace fuzzytune {

// The interchange exports asked for, in the order they are written: FLL, FIS, FCL.
[[nodiscard]] std::vector<std::pair<const NamedFile*, InterchangeFormat>> interchange_exports(const Outputs& outputs);

// Throws Failure (exit status 2) when an interchange export's path could not take the file
// (see check_writable_path); called before anything is written.
void check_interchange_paths(const Outputs& outputs);

}  // namespace fuzzytune
