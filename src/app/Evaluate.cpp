#include "app/Evaluate.hpp"

#include <cerrno>
#include <cstring>
#include <utility>

#include "io/controller/ControllerDocument.hpp"
#include "io/controller/ControllerSinks.hpp"
#include "base/ExitStatus.hpp"
#include "base/Failure.hpp"
#include "io/files/OutputPaths.hpp"
#include "base/FixedFormat.hpp"
#include "io/files/ReplaceFile.hpp"
#include "io/picture/RunPicture.hpp"
#include "io/text/TraceFile.hpp"
#include "plant/Model_Pendulum.hpp"

namespace fuzzytune {

namespace {
void written_or_fail(const std::string& what, const MaybeFailure& failure) {
    if (failure) {
        throw failure->within(what);
    }
}

std::string picture_title(const ControllerDocument& document, double cost) {
    std::string title = "fuzzytune: controller, cost " + format_fixed(cost);
    if (document.seed) {
        title += ", seed " + std::to_string(*document.seed);
    }
    if (document.generation) {
        title += ", generation " + std::to_string(*document.generation);
    }
    return title;
}
}  // namespace

std::string evaluate_conflict(const Options& options) {
    // Everything that steers or records a tuning run; --trace, --plot and --export-c apply
    // to the evaluated controller.
    const std::pair<const char*, bool> tuning_only[] = {
        {"--seed", options.seed.has_value()},
        {"--threads", options.threads != 0},
        {"--best", !options.best_path.empty()},
        {"--population", options.population.has_value()},
        {"--mutants", options.mutants.has_value()},
        {"--immigrants", options.immigrants.has_value()},
        {"--generations", options.generations.has_value()},
        {"--folder", options.folder.has_value()},
        {"--stall", options.stall.has_value()},
        {"--target", options.target.has_value()},
        {"--time-limit", options.time_limit.has_value()},
        {"--quiet", options.quiet},
        {"--checkpoint", !options.checkpoint_path.empty()},
        {"--resume", !options.resume_path.empty()},
        {"--progress", options.progress == std::optional<bool>(true)},
        {"--no-progress", options.progress == std::optional<bool>(false)},
    };
    for (const auto& [name, given] : tuning_only) {
        if (given) {
            return name;
        }
    }
    return "";
}

int evaluate(const Options& options, std::FILE* out) {
    const std::string conflict = evaluate_conflict(options);
    if (!conflict.empty()) {
        throw Failure(kExitUsage, "option " + conflict + " belongs to a tuning run and cannot go with --evaluate");
    }
    // The controller read counts too: an output over it would destroy what was evaluated.
    std::vector<NamedPath> outputs{
        {"standard output", "", 1}, {"standard error", "", 2}, {"--evaluate", options.evaluate_path}};
    for (NamedPath output : {NamedPath{"--trace", options.trace_given ? options.trace_path : ""},
                             NamedPath{"--plot", options.picture_path},
                             NamedPath{"--export-c", options.export_c_path}}) {
        if (!output.path.empty()) {
            outputs.push_back(std::move(output));
        }
    }
    check_distinct_outputs(outputs);
    ControllerDocument document = read_controller_file(options.evaluate_path);

    Trajectory angles{};
    const double cost = Model_Pendulum(document.row, &angles);
    const std::string line = format_fixed(cost) + "\n";
    if (std::fputs(line.c_str(), out) == EOF || std::fflush(out) != 0) {
        throw Failure(kExitIo, std::string("cannot write the cost to standard output: ") + std::strerror(errno));
    }
    if (options.trace_given) {
        written_or_fail("trace file", write_trajectory_file(options.trace_path, angles));
    }
    if (!options.picture_path.empty()) {
        written_or_fail("plot file",
                        replace_file(options.picture_path, render_controller_picture(document.row, angles,
                                                                               picture_title(document, cost))));
    }
    if (!options.export_c_path.empty()) {
        // The export's comment gives the cost just simulated, also for a file without one.
        document.row[kCostSlot] = cost;
        write_controller_c(options.export_c_path, document);
    }
    return kExitOk;
}

}  // namespace fuzzytune
