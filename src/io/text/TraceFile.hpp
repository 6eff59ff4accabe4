#pragma once

#include <cstdio>
#include <string>

#include "tuner/GenerationSink.hpp"
#include "io/files/ReplaceFile.hpp"
#include "plant/Model_Pendulum.hpp"

namespace fuzzytune {

// Writes one trajectory as "%f\n" lines to a temporary file beside `path` and renames it
// over `path`, so the file always holds one whole trajectory.
[[nodiscard]] MaybeFailure write_trajectory_file(const std::string& path, const Trajectory& angles);

// The run's trace file: holds the best row's trajectory after every generation. It is
// rewritten only when that trajectory differs from the one last written. A failure does not
// stop the run; it is reported once on `err`, and the next generation tries again.
class TraceFile : public GenerationSink {
public:
    TraceFile(std::string path, std::FILE* err)
        : file_(std::move(path), "trace file", "; choose another path with --trace PATH", err) {}

    void write(const Trajectory& angles);
    void take_up(const GenerationRecord& record) override { write(record.best_angles); }
    void generation_done(const GenerationRecord& record) override { write(record.best_angles); }

private:
    ReplacedFile file_;
    Trajectory written_{};
    bool holds_written_ = false;
};

}  // namespace fuzzytune
