#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "io/scenario/TrainingPlan.hpp"
#include "io/text/LogFile.hpp"
#include "search/Methods.hpp"
#include "tuner/Run.hpp"

namespace fuzzytune {

// A run taken up from a checkpoint, with its log cut back to the checkpoint's generations and
// open for the ones to come.
struct ResumedRun {
    std::unique_ptr<Run> run;
    MethodChoice method;  // the built-in GA or the library method the run was started with
    std::string folder;
    std::unique_ptr<LogFile> log;
    std::optional<TrainingPlan> training;  // the scenario set, scoring and box the run was started with
};

// Reads the checkpoint at `path` whole and checks it, hands the log's path and the run's
// training plan to `before_log` (which may refuse them), then checks the log it continues, and only then cuts the log.
// `generations`, when given, is the run's new total; it may not be below the generations
// already done. Every fault of the checkpoint or the log throws Failure (exit status 2)
// naming the file, before anything is written; memory that is short, exit status 1.
[[nodiscard]] ResumedRun resume_run(const std::string& path, std::optional<std::int32_t> generations,
                      const std::function<void(const std::string& log, const std::optional<TrainingPlan>& training)>& before_log);

}  // namespace fuzzytune
