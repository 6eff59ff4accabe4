#pragma once

#include <cstdio>
#include <string>

#include "plant/Model_Pendulum.hpp"

namespace fuzzytune {

// Writes one trajectory as "%f\n" lines to a temporary file beside `path` and renames it
// over `path`, so the file always holds one whole trajectory. Returns an empty string on
// success, otherwise what went wrong.
std::string write_trajectory_file(const std::string& path, const Trajectory& angles);

// The run's trace file: rewritten with the best row's trajectory after every generation.
// A failure does not stop the run; it is reported once on `err`.
class TraceFile {
public:
    TraceFile(std::string path, std::FILE* err) : path_(std::move(path)), err_(err) {}

    void write(const Trajectory& angles);

private:
    std::string path_;
    std::FILE* err_;
    bool warned_ = false;
};

}  // namespace fuzzytune
