#include "tuner/PlotFile.hpp"

#include "plant/ReplaceFile.hpp"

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
    written_ = true;
    last_write_ = std::chrono::steady_clock::now();
    const std::string failure = replace_file(path_, render_svg(picture));
    if (!failure.empty() && !warned_) {
        warned_ = true;
        std::fprintf(err_, "fuzzytune: warning: plot file: %s (the run goes on)\n", failure.c_str());
        std::fflush(err_);
    }
}

}  // namespace fuzzytune
