/*
 * Limits how often the run's picture is redrawn, while write itself ignores the interval. An empty
 * path turns both off.
 */
#include "tuner/PlotFile.hpp"

namespace fuzzytune {

void PlotFile::generation_done(const RunPicture& picture) {
    if (!enabled()) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (!written_ || now - last_write_ >= std::chrono::seconds(1)) {
        write(picture);
    }
}

void PlotFile::write(const RunPicture& picture) {
    if (!enabled()) {
        return;
    }
    // Noted before the replacement, so failed attempts are spaced out too.
    written_ = true;
    last_write_ = std::chrono::steady_clock::now();
    file_.replace(render_svg(picture));
}

}  // namespace fuzzytune
