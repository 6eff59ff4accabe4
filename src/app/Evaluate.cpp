#include "app/Evaluate.hpp"

#include <cerrno>
#include <cstring>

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

int evaluate(const Request& request, std::FILE* out) {
    const Outputs& outputs = request.outputs;
    // The controller read counts too: an output over it would destroy what was evaluated.
    std::vector<NamedPath> paths{
        {"standard output", "", 1}, {"standard error", "", 2}, {request.input.option, request.input.path}};
    for (const NamedFile* output : {&outputs.trace, &outputs.picture, &outputs.export_c}) {
        if (output->given()) {
            paths.push_back({output->option, output->path});
        }
    }
    check_distinct_outputs(paths);
    ControllerDocument document = read_controller_file(request.input.path);

    Trajectory angles{};
    const double cost = Model_Pendulum(document.row, &angles);
    const std::string line = format_fixed(cost) + "\n";
    if (std::fputs(line.c_str(), out) == EOF || std::fflush(out) != 0) {
        throw Failure(kExitIo, std::string("cannot write the cost to standard output: ") + std::strerror(errno));
    }
    if (outputs.trace.given()) {
        written_or_fail("trace file", write_trajectory_file(outputs.trace.path, angles));
    }
    if (outputs.picture.given()) {
        written_or_fail("plot file",
                        replace_file(outputs.picture.path, render_controller_picture(document.row, angles,
                                                                               picture_title(document, cost))));
    }
    if (outputs.export_c.given()) {
        // The export's comment gives the cost just simulated, also for a file without one.
        document.row[kCostSlot] = cost;
        write_controller_c(outputs.export_c.path, document);
    }
    return kExitOk;
}

}  // namespace fuzzytune
