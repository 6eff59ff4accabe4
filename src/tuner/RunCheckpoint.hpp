#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "io/CheckpointState.hpp"
#include "io/LogFile.hpp"
#include "io/PictureSink.hpp"
#include "io/TraceFile.hpp"
#include "tuner/TuningRun.hpp"

namespace fuzzytune {

// The checkpoint of `run` as it stands, its rows left in the run's store.
CheckpointState checkpoint_of(const TuningRun& run, const std::string& folder);

// A run taken up from a checkpoint, with its log cut back to the checkpoint's generations and
// open for the ones to come.
struct ResumedRun {
    std::unique_ptr<TuningRun> run;
    std::string folder;
    std::unique_ptr<LogFile> log;
};

// Reads the checkpoint at `path` whole and checks it, hands the log's path to `before_log`
// (which may refuse it), then checks the log it continues, and only then cuts the log. `generations`, when given, is the run's new total; it may not be
// below the generations already done. Every fault of the checkpoint or the log throws Failure
// (exit status 2) naming the file, before anything is written.
ResumedRun resume_run(const std::string& path, std::optional<std::int32_t> generations,
                      const std::function<void(const std::string& log)>& before_log);

// Writes the trace and sets the picture (when there is one) and the controller files' row from
// a resumed run's best row, as its last finished generation left them: a run with no
// generation left to go ends with them.
void take_up_outputs(const TuningRun& run, TraceFile& trace, PictureSink* picture,
                     const std::vector<GenerationSink*>& controller_sinks);

}  // namespace fuzzytune
