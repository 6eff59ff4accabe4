#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "io/files/ReplaceFile.hpp"
#include "io/files/WriteThrottle.hpp"
#include "io/picture/RunPicture.hpp"
#include "io/scenario/TrainingPlan.hpp"
#include "plant/ScenarioRun.hpp"
#include "tuner/GenerationSink.hpp"

namespace fuzzytune {

// The run's SVG picture (--plot), kept up to date from the finished generations: replaced as
// a whole file after the first generation, then when a second has passed since the last
// write, and once more when the run ends. The title says how the best row did on the nominal
// run, and in the last version, tuned to requirements, how many it meets. A failure is reported once on `err` and the run
// goes on.
class PictureSink : public GenerationSink {
public:
    // `training`, when it scores over a set, must outlive the sink; `method`: a library
    // method as given, empty for the built-in GA.
    PictureSink(std::string path, const Settings& settings, std::uint32_t seed, std::FILE* err,
                const TrainingPlan* training = nullptr, std::string method = {});

    // A resumed run's best row and its trajectory, shown until its next generation finishes.
    void take_up(const GenerationRecord& record) override;
    void generation_done(const GenerationRecord& record) override;
    void run_ended(const RunEnd& end) override;

private:
    void write(bool last);

    ReplacedFile file_;
    WriteThrottle throttle_;
    RunPicture picture_;
    ScenarioSteps steps_;  // the best row's run, for its force; reused
    const TrainingPlan* training_ = nullptr;
};

}  // namespace fuzzytune
