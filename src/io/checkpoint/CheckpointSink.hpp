#pragma once

#include <chrono>
#include <string>

#include "tuner/GenerationSink.hpp"
#include "io/checkpoint/CheckpointState.hpp"
#include "tuner/Run.hpp"

namespace fuzzytune {

// Saves the whole run to a checkpoint file at generation boundaries: after the first
// generation this process runs, then after a generation when at least `every_seconds` have passed
// since the last save, and whenever the run ends (also when stopped). It must be the last
// sink, so that a checkpoint is taken only once every other output of its generation is
// out. A checkpoint that cannot be written throws Failure (exit status 1); the previous one
// stays whole.
class CheckpointSink : public GenerationSink {
public:
    // `training`: the run's training_json with its scenario list, or empty.
    CheckpointSink(std::string path, const Run& run, std::string folder, double every_seconds,
                   std::string training = "");

    void generation_done(const GenerationRecord& record) override;
    void run_ended(const RunEnd& end) override;

private:
    void save();

    std::string path_;
    const Run& run_;
    std::string folder_;
    std::string training_;
    std::chrono::duration<double> every_;
    bool saved_ = false;
    int saved_generations_ = 0;
    std::chrono::steady_clock::time_point last_save_{};
};

}  // namespace fuzzytune
