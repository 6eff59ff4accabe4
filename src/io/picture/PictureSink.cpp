#include "io/picture/PictureSink.hpp"

namespace fuzzytune {

PictureSink::PictureSink(std::string path, const Settings& settings, std::uint32_t seed, std::FILE* err)
    : file_(std::move(path), "plot file", "", err) {
    picture_.settings = settings;
    picture_.seed = seed;
}

void PictureSink::take_up(const GenerationRecord& record) {
    picture_.best = record.best;
    picture_.angles = record.best_angles;
}

void PictureSink::generation_done(const GenerationRecord& record) {
    picture_.best = record.best;
    picture_.angles = record.best_angles;
    if (throttle_.due()) {
        picture_.best_costs = record.best_costs;
        write();
    }
}

void PictureSink::run_ended(const RunEnd& end) {
    picture_.best_costs = end.best_costs;
    write();
}

void PictureSink::write() {
    throttle_.wrote();
    file_.replace(render_run_picture(picture_));
}

}  // namespace fuzzytune
