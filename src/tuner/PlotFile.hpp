#pragma once

#include <chrono>
#include <cstdio>
#include <string>

#include "plant/ReplaceFile.hpp"
#include "tuner/RunPicture.hpp"

namespace fuzzytune {

// The optional SVG picture of the run: rewritten as a whole file after a generation when a
// second has passed since the last write, and at the end. A failure is reported once on
// `err` and the run goes on.
class PlotFile {
public:
    PlotFile(std::string path, std::FILE* err)
        : enabled_(!path.empty()), file_(std::move(path), "plot file", "", err) {}

    bool enabled() const { return enabled_; }
    void generation_done(const RunPicture& picture);
    void write(const RunPicture& picture);

private:
    bool enabled_;
    ReplacedFile file_;
    bool written_ = false;
    std::chrono::steady_clock::time_point last_write_{};
};

}  // namespace fuzzytune
