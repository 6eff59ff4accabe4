#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "app/Request.hpp"
#include "io/export/ExportFormat.hpp"

namespace fuzzytune {

// The place in export_formats(), and so in Outputs::exports, of the format whose option is
// `option`.
[[nodiscard]] std::size_t export_index(const std::string& option);

// The exports asked for, each with its format, in the order of export_formats().
[[nodiscard]] std::vector<std::pair<const NamedFile*, const ExportFormat*>> given_exports(const Outputs& outputs);

// Throws Failure (exit status 2) when the path of an export whose format is checked first
// could not take the file (see check_writable_path); called before anything is written.
void check_export_paths(const Outputs& outputs);

}  // namespace fuzzytune
