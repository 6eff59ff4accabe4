/*
 * Turns a trajectory into text, one fixed-format number per line, and replaces a file's contents
 * with it, either at a path given once or through the file a TraceFile holds.
 */
#include "io/TraceFile.hpp"

#include "io/FixedFormat.hpp"
#include "io/ReplaceFile.hpp"

namespace fuzzytune {

namespace {
std::string trajectory_text(const Trajectory& angles) {
    std::string text;
    text.reserve(angles.size() * 12);
    for (double angle : angles) {
        text += format_fixed(angle);
        text += '\n';
    }
    return text;
}
}  // namespace

std::string write_trajectory_file(const std::string& path, const Trajectory& angles) {
    return replace_file(path, trajectory_text(angles));
}

void TraceFile::write(const Trajectory& angles) { file_.replace(trajectory_text(angles)); }

}  // namespace fuzzytune
