/*
 * Holds its own copy of the latest best row and trajectory, and hands the picture to the plot file
 * when one is due.
 */
#include "io/PictureSink.hpp"

namespace fuzzytune {

PictureSink::PictureSink(std::string path, const Settings& settings, std::uint32_t seed, std::FILE* err)
    : file_(std::move(path), err) {
    picture_.settings = settings;
    picture_.seed = seed;
}

void PictureSink::take_up(const ParameterSet& best, const Trajectory& angles) {
    picture_.best = best;
    picture_.angles = angles;
}

void PictureSink::generation_done(const GenerationRecord& record) {
    picture_.best = record.best;
    picture_.angles = record.best_angles;
    if (file_.due()) {
        // The growing cost history is copied only for a picture that gets written.
        picture_.best_costs = record.best_costs;
        file_.write(picture_);
    }
}

void PictureSink::run_ended(const RunEnd& end) {
    picture_.best_costs = end.best_costs;
    // Written without asking due().
    file_.write(picture_);
}

}  // namespace fuzzytune
