/*
 * Writes a trajectory as one fixed-format angle per line, replacing the whole file each time and
 * skipping the rewrite while the angles stay the same.
 */
#include "io/text/TraceFile.hpp"

#include <cstring>

#include "base/FixedFormat.hpp"
#include "io/files/ReplaceFile.hpp"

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

MaybeFailure write_trajectory_file(const std::string& path, const Trajectory& angles) {
    return replace_file(path, trajectory_text(angles));
}

void TraceFile::write(const Trajectory& angles) {
    // Equal bits give equal text.
    if (holds_written_ && std::memcmp(written_.data(), angles.data(), sizeof angles) == 0) {
        return;
    }
    // A failed replacement leaves holds_written_ false, so the next call writes even if the angles
    // are unchanged.
    holds_written_ = file_.replace(trajectory_text(angles));
    written_ = angles;
}

}  // namespace fuzzytune
