#pragma once

#include <cstdio>
#include <string>

#include "plant/Model_Pendulum.hpp"
#include "plant/ReplaceFile.hpp"

namespace fuzzytune {

// Writes one trajectory as "%f\n" lines to a temporary file beside `path` and renames it
// over `path`, so the file always holds one whole trajectory. Returns an empty string on
// success, otherwise what went wrong.
std::string write_trajectory_file(const std::string& path, const Trajectory& angles);

// The run's trace file: rewritten with the best row's trajectory after every generation.
// A failure does not stop the run; it is reported once on `err`.
class TraceFile {
public:
    TraceFile(std::string path, std::FILE* err)
        : file_(std::move(path), "trace file", "; choose another path with --trace PATH", err) {}

    void write(const Trajectory& angles);

private:
    ReplacedFile file_;
};

}  // namespace fuzzytune
