/*
 * Lists the interchange files asked for and checks their paths, both from one fixed table of file
 * and format pairs.
 */
#include "app/InterchangeOutputs.hpp"

#include "io/files/OutputPaths.hpp"

namespace fuzzytune {

std::vector<std::pair<const NamedFile*, InterchangeFormat>> interchange_exports(const Outputs& outputs) {
    std::vector<std::pair<const NamedFile*, InterchangeFormat>> exports;
    for (const auto& [file, format] : {std::pair{&outputs.export_fll, InterchangeFormat::fll},
                                       {&outputs.export_fis, InterchangeFormat::fis},
                                       {&outputs.export_fcl, InterchangeFormat::fcl}}) {
        if (file->given()) {
            // Stores the address of a member of `outputs`, so the list must not outlive it.
            exports.emplace_back(file, format);
        }
    }
    return exports;
}

void check_interchange_paths(const Outputs& outputs) {
    for (const auto& [file, format] : interchange_exports(outputs)) {
        // Stops at the first path that fails, so later ones go unreported.
        check_writable_path(file->option, file->path);
    }
}

}  // namespace fuzzytune
