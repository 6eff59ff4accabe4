#pragma once

#include <cstdio>
#include <string>

#include "io/ReplaceFile.hpp"
#include "io/RunPicture.hpp"
#include "io/WriteThrottle.hpp"

namespace fuzzytune {

// The SVG picture of the run: rewritten as a whole file after a generation when a second has
// passed since the last write, and at the end. A failure is reported once on `err` and the
// run goes on.
class PlotFile {
public:
    PlotFile(std::string path, std::FILE* err) : file_(std::move(path), "plot file", "", err) {}

    // Whether a finished generation should be written now.
    bool due() const;
    void generation_done(const RunPicture& picture);
    void write(const RunPicture& picture);

private:
    ReplacedFile file_;
    WriteThrottle throttle_;
};

}  // namespace fuzzytune
