/*
 * Saves a run's state to one path as generations finish, no more often than the interval allows,
 * and once more at the end if needed. Both events lead to `save`, which builds the state from the
 * live run, so the run must outlive the sink.
 */
#include "io/checkpoint/CheckpointSink.hpp"

#include "io/checkpoint/CheckpointWriter.hpp"
#include "base/Failure.hpp"
#include "io/checkpoint/RunCheckpoint.hpp"

namespace fuzzytune {

CheckpointSink::CheckpointSink(std::string path, const Run& run, std::string folder, double every_seconds,
                               std::string training)
    : path_(std::move(path)), run_(run), folder_(std::move(folder)), training_(std::move(training)),
      every_(every_seconds) {}

void CheckpointSink::generation_done(const GenerationRecord&) {
    if (!saved_ || std::chrono::steady_clock::now() - last_save_ >= every_) {
        save();
    }
}

void CheckpointSink::run_ended(const RunEnd&) {
    // Skips a second write when the last generation was already saved, but still saves a run that
    // ended before any generation finished.
    if (!saved_ || saved_generations_ != run_.generations_done()) {
        save();
    }
}

void CheckpointSink::save() {
    CheckpointState state = checkpoint_of(run_, folder_);
    state.training = training_;
    if (const MaybeFailure failure = write_checkpoint(path_, state)) {
        const int done = run_.generations_done();
        const std::string when =
            done == 0 ? "before the first generation" : "after generation " + std::to_string(done - 1);
        throw failure->within("checkpoint file " + when);
    }
    saved_ = true;
    saved_generations_ = run_.generations_done();
    // Taken after the write, so the time spent writing does not count towards the interval.
    last_save_ = std::chrono::steady_clock::now();
}

}  // namespace fuzzytune
