/*
 * Renders a picture as SVG and replaces the plot file; write() marks the throttle without asking
 * it.
 */
#include "io/PlotFile.hpp"

namespace fuzzytune {

bool PlotFile::due() const { return throttle_.due(); }

void PlotFile::generation_done(const RunPicture& picture) {
    if (due()) {
        write(picture);
    }
}

void PlotFile::write(const RunPicture& picture) {
    throttle_.wrote();
    file_.replace(render_svg(picture));
}

}  // namespace fuzzytune
