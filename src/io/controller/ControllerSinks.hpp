#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "io/controller/ControllerDocument.hpp"
#include "tuner/GenerationSink.hpp"
#include "io/files/ReplaceFile.hpp"
#include "tuner/Settings.hpp"
#include "io/files/WriteThrottle.hpp"

namespace fuzzytune {

// The run's best row as a controller document (--best): replaced as a whole file after the
// first generation, then when a second has passed since the last write, and at the end, also
// of a stopped run. A failure is reported once on `err` and the run goes on; so is a
// controller its reader would refuse, which is not written. Nothing is written when no
// generation finished.
class BestFileSink : public GenerationSink {
public:
    // The document records `method` (a library method, as given) and `training` when given.
    BestFileSink(std::string path, const Settings& settings, std::uint32_t seed, std::FILE* err,
                 std::optional<std::string> method = std::nullopt, const TrainingPlan* training = nullptr);

    void take_up(const GenerationRecord& record) override { generation_done(record); }
    void generation_done(const GenerationRecord& record) override;
    void run_ended(const RunEnd& end) override;

private:
    void write();

    ReplacedFile file_;
    WriteThrottle throttle_;
    ControllerDocument document_;
};

}  // namespace fuzzytune
