#include "io/checkpoint/CheckpointSink.hpp"

#include "io/checkpoint/CheckpointWriter.hpp"
#include "base/Failure.hpp"
#include "io/checkpoint/RunCheckpoint.hpp"

namespace fuzzytune {

CheckpointSink::CheckpointSink(std::string path, const TuningRun& run, std::string folder, double every_seconds,
                               std::string training)
    : path_(std::move(path)),
      snapshot_([&run, folder, training] {
          CheckpointState state = checkpoint_of(run, folder);
          state.training = training;
          return state;
      }),
      generations_done_([&run] { return run.generations_done(); }),
      every_(every_seconds) {}

CheckpointSink::CheckpointSink(std::string path, const SearchRun& run, std::string folder, double every_seconds,
                               std::string training)
    : path_(std::move(path)),
      snapshot_([&run, folder, training] {
          CheckpointState state = checkpoint_of(run, folder);
          state.training = training;
          return state;
      }),
      generations_done_([&run] { return run.generations_done(); }),
      every_(every_seconds) {}

void CheckpointSink::generation_done(const GenerationRecord&) {
    if (!saved_ || std::chrono::steady_clock::now() - last_save_ >= every_) {
        save();
    }
}

void CheckpointSink::run_ended(const RunEnd&) {
    if (!saved_ || saved_generations_ != generations_done_()) {
        save();
    }
}

void CheckpointSink::save() {
    if (const MaybeFailure failure = write_checkpoint(path_, snapshot_())) {
        const int done = generations_done_();
        const std::string when =
            done == 0 ? "before the first generation" : "after generation " + std::to_string(done - 1);
        throw failure->within("checkpoint file " + when);
    }
    saved_ = true;
    saved_generations_ = generations_done_();
    last_save_ = std::chrono::steady_clock::now();
}

}  // namespace fuzzytune
