/*
 * Matches export formats to requested files by position: entry i of export_formats() belongs to
 * entry i of Outputs::exports.
 */
#include "app/ExportOutputs.hpp"

#include <stdexcept>

#include "io/files/OutputPaths.hpp"

namespace fuzzytune {

std::size_t export_index(const std::string& option) {
    const std::vector<const ExportFormat*>& formats = export_formats();
    for (std::size_t i = 0; i < formats.size(); ++i) {
        if (option == formats[i]->option) {
            return i;
        }
    }
    // A logic_error, not a Failure, so report_exception presents an unknown option here as an
    // internal error with status 1.
    throw std::logic_error("no export format has the option " + option);
}

std::vector<std::pair<const NamedFile*, const ExportFormat*>> given_exports(const Outputs& outputs) {
    std::vector<std::pair<const NamedFile*, const ExportFormat*>> exports;
    const std::vector<const ExportFormat*>& formats = export_formats();
    for (std::size_t i = 0; i < formats.size(); ++i) {
        // at() throws if exports is shorter than the format list, which keeps the unchecked index
        // below in range. The pointers refer into `outputs`, which must outlive the result.
        if (outputs.exports.at(i).given()) {
            exports.emplace_back(&outputs.exports[i], formats[i]);
        }
    }
    return exports;
}

void check_export_paths(const Outputs& outputs) {
    for (const auto& [file, format] : given_exports(outputs)) {
        if (format->checked_first) {
            check_writable_path(file->option, file->path);
        }
    }
}

}  // namespace fuzzytune
