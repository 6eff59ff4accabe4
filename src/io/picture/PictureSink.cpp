/*
 * Keeps one RunPicture up to date during a run and redraws the whole file from it. The constructor
 * fills in what stays fixed, take_up and generation_done bring the current best row, and write
 * adds the forces and the verdict just before drawing.
 */
#include "io/picture/PictureSink.hpp"

#include "io/requirement/BestVerdict.hpp"
#include "io/requirement/VerdictText.hpp"

namespace fuzzytune {

// The plan is kept and handed to best_verdict on later writes, even when it scores no set, so it
// must live as long as the sink.
PictureSink::PictureSink(std::string path, const Settings& settings, std::uint32_t seed, std::FILE* err,
                         const TrainingPlan* training, std::string method)
    : file_(std::move(path), "plot file", "", err), training_(training) {
    picture_.settings = settings;
    picture_.method = std::move(method);
    picture_.seed = seed;
    if (training != nullptr) {
        picture_.kind = training->structure->kind();
    }
    if (training != nullptr && training->scores_set()) {
        picture_.set = training->set;
        picture_.aggregate = training->aggregate.text();
        picture_.scenarios = &training->scenarios;
        picture_.band = training->weights.band;
        picture_.force_limit = training->force_limit;
        for (const StatedObjective& stated : training->objectives) {
            picture_.objectives.push_back(stated.text);
        }
    }
}

// Nothing is written here; the row waits in the picture for the next write.
void PictureSink::take_up(const GenerationRecord& record) {
    picture_.best = record.best;
    picture_.angles = record.best_angles;
    if (record.front != nullptr) {
        picture_.front = record.front->entries();
        picture_.knee = record.front->knee();
    }
}

void PictureSink::generation_done(const GenerationRecord& record) {
    picture_.best = record.best;
    picture_.angles = record.best_angles;
    if (record.front != nullptr) {
        picture_.front = record.front->entries();
        picture_.knee = record.front->knee();
    }
    // The cost history grows with the run, so it is copied only when a write is due.
    if (throttle_.due()) {
        picture_.best_costs = record.best_costs;
        write(false);
    }
}

// The end brings the costs but no row, so the last one stored is drawn.
void PictureSink::run_ended(const RunEnd& end) {
    picture_.best_costs = end.best_costs;
    write(true);
}

void PictureSink::write(bool last) {
    throttle_.wrote();
    // Without a finished generation there is no row to simulate or judge, and the picture is drawn
    // without curves or verdict.
    if (!picture_.best_costs.empty()) {
        // The force is drawn only, so it is simulated again only when the file is written.
        simulate_scenario(PreparedController(picture_.best, picture_.kind), Scenario{}, steps_);
        for (int k = 0; k < kSteps && k < steps_.size(); ++k) {
            picture_.forces[static_cast<std::size_t>(k)] = steps_.force[static_cast<std::size_t>(k)];
        }
        const BestVerdict verdict = best_verdict(picture_.best, training_, last);
        picture_.verdict = "best controller " + nominal_text(verdict.nominal, "on the nominal run");
        if (verdict.requirements) {
            picture_.verdict += "; " + verdict_headline(*verdict.requirements);
        }
    }
    file_.replace(render_run_picture(picture_));
}

}  // namespace fuzzytune
