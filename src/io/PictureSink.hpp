#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "io/GenerationSink.hpp"
#include "io/PlotFile.hpp"
#include "io/RunPicture.hpp"

namespace fuzzytune {

// Keeps the run's picture up to date from the finished generations and writes it through
// the throttled plot file, and once more when the run ends.
class PictureSink : public GenerationSink {
public:
    PictureSink(std::string path, const Settings& settings, std::uint32_t seed, std::FILE* err);

    // A resumed run's best row and its trajectory, shown until its next generation finishes.
    void take_up(const ParameterSet& best, const Trajectory& angles);
    void generation_done(const GenerationRecord& record) override;
    void run_ended(const RunEnd& end) override;

private:
    PlotFile file_;
    RunPicture picture_;
};

}  // namespace fuzzytune
