#include "io/PlotFile.hpp"

namespace fuzzytune {

bool PlotFile::due() const {
    return !written_ || std::chrono::steady_clock::now() - last_write_ >= std::chrono::seconds(1);
}

void PlotFile::generation_done(const RunPicture& picture) {
    if (due()) {
        write(picture);
    }
}

void PlotFile::write(const RunPicture& picture) {
    written_ = true;
    last_write_ = std::chrono::steady_clock::now();
    file_.replace(render_svg(picture));
}

}  // namespace fuzzytune
