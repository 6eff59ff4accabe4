#pragma once

#include <cstdio>
#include <functional>
#include <optional>

#include "app/Request.hpp"
#include "io/scenario/TrainingPlan.hpp"
#include "search/Methods.hpp"
#include "tuner/Run.hpp"
#include "tuner/RunDriver.hpp"
#include "tuner/ScoringPeers.hpp"

namespace fuzzytune {

// A run that has gone through its loop, as the caller who started it may look at it.
struct FinishedRun {
    const Run& run;
    const MethodChoice& method;
    const TrainingPlan* training;  // the run's scenario set and box, or nullptr
    const RunOutcome& outcome;
};

// What a caller that runs the program inside its own process (the Python module) adds to a
// tuning run: sinks after the program's own, a stop query in place of the process's stop
// signals (whose handlers would replace the caller's), and a look at the run once it ended.
struct RunHooks {
    Sinks sinks;
    StopQuery stop;  // empty: the stop signals, as the program installs them
    std::function<void(const FinishedRun&)> finished;
};

// A tuning run or a resumed one (request.action tune or resume) exactly as the program runs
// it, on these streams and with these hooks (and the scoring peers of a run over several
// processes, when given); returns the exit status. Throws what the run throws (Failure for bad
// input or a failed output), before or after the loop.
int run_tuning(const Request& request, std::FILE* in, std::FILE* out, std::FILE* err, RunHooks& hooks,
               ScoringPeers* peers = nullptr);

// How the options say to score the rows and where to search, or nothing when they say
// neither. A scoring option without --scenarios scores over the nominal run alone. Reads a
// scenario file; throws Failure (exit status 2) for a set it cannot use.
std::optional<TrainingPlan> training_of(const Request& request);

}  // namespace fuzzytune
