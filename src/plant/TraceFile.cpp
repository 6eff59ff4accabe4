/*
 * Turns a trajectory into text, one angle per line, and hands the finished text to replace_file in
 * a single call. An empty string coming back means success; otherwise it is the message to report.
 */
#include "plant/TraceFile.hpp"

#include "plant/FixedFormat.hpp"
#include "plant/ReplaceFile.hpp"

namespace fuzzytune {

std::string write_trajectory_file(const std::string& path, const Trajectory& angles) {
    std::string text;
    // Room for lines such as "-0.123456" with its newline, 10 characters; longer ones just make
    // the string grow.
    text.reserve(angles.size() * 12);
    for (double angle : angles) {
        text += format_fixed(angle);
        text += '\n';
    }
    return replace_file(path, text);
}

void TraceFile::write(const Trajectory& angles) {
    const std::string failure = write_trajectory_file(path_, angles);
    if (!failure.empty() && !warned_) {
        warned_ = true;
        std::fprintf(err_,
                     "fuzzytune: warning: trace file: %s (the run goes on; choose another path "
                     "with --trace PATH)\n",
                     failure.c_str());
        std::fflush(err_);
    }
}

}  // namespace fuzzytune
