/*
 * Compares the runs recorded in a summary file, printing a table to `out` and notes on skipped or
 * merged lines to `err`, with a picture file on request. Paths are checked before the summary is
 * read, and the picture is written before the table is printed, so a failed picture ends the
 * command with no table.
 */
#include "app/Compare.hpp"

#include "app/OptionTable.hpp"
#include "app/OutputTable.hpp"
#include "base/ExitStatus.hpp"
#include "base/Failure.hpp"
#include "base/Messages.hpp"
#include "base/StandardOutput.hpp"
#include "io/files/OutputPaths.hpp"
#include "io/files/ReplaceFile.hpp"
#include "io/picture/ComparisonPicture.hpp"
#include "io/summary/Comparison.hpp"
#include "io/summary/SummaryFile.hpp"

namespace fuzzytune {

int compare(const Request& request, std::FILE* out, std::FILE* err) {
    const NamedFile& picture = request.outputs.picture;
    // The summary read counts too: a picture over it would destroy what was compared.
    std::vector<NamedPath> paths{
        {"standard output", "", 1}, {"standard error", "", 2}, {request.input.option, request.input.path}};
    const std::vector<NamedPath> given = given_output_paths(request.outputs, kModeCompare);
    paths.insert(paths.end(), given.begin(), given.end());
    // Needs the full list, with both streams and the input in it, and has to run before anything
    // is written.
    check_distinct_outputs(paths);
    check_output_paths(request.outputs, kModeCompare);
    const Comparison comparison =
        compare_runs(parse_summary(read_summary_file(request.input.option, request.input.path), request.input.path));
    if (picture.given()) {
        // Asked before rendering, so a comparison that can't be drawn leaves the picture's path
        // untouched.
        if (const std::string fault = comparison_picture_fault(comparison); !fault.empty()) {
            throw Failure(kExitUsage, picture.option + std::string(" ") + picture.path + ": " + fault);
        }
        // The failure comes back as a value here, so it has to be thrown explicitly.
        if (const MaybeFailure failure = replace_file(
                picture.path, render_comparison_picture(comparison, "fuzzytune: final cost per setting"))) {
            throw failure->within("plot file");
        }
    }
    print_or_fail(out, comparison_table(comparison), "table");
    // Runs left out are reported but don't change the exit status. One gives "left out 1 run",
    // three give "left out 3 runs".
    if (comparison.left_out > 0) {
        print_message(err, "left out " + std::to_string(comparison.left_out) +
                               (comparison.left_out == 1 ? " run" : " runs") +
                               " stopped by a signal or before its first generation");
    }
    if (comparison.repeats > 0) {
        // Two sweeps into one summary give such lines; each is still compared as a run.
        print_message(err, "merged " + std::to_string(comparison.repeats) +
                               (comparison.repeats == 1 ? " line" : " lines") +
                               " as repeats of the setting and seed of an earlier run");
    }
    return kExitOk;
}

}  // namespace fuzzytune
