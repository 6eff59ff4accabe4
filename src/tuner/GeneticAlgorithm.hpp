#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "io/GenerationSink.hpp"
#include "tuner/Scorer.hpp"
#include "tuner/StoppingRules.hpp"
#include "tuner/TuningRun.hpp"

namespace fuzzytune {

using Sinks = std::vector<std::unique_ptr<GenerationSink>>;

// How the generation loop ended.
struct RunOutcome {
    int stop_signal = 0;  // SIGINT, SIGTERM or SIGPIPE when stopped, 0 when every generation ran
    int generations_done = 0;
    EndReason reason = EndReason::finished;
    std::string rule;  // the stopping rule as its option reads, when one stopped the run
};

// The whole tuning: the first parents (unless `run` was taken up from a saved state), then
// generations until the settings' number is done, a stop signal arrives or one of `rules`
// is met. Every finished generation goes to each sink in turn, and each sink is told how the
// run ended.
RunOutcome GeneticAlgorithm(TuningRun& run, std::uint32_t seed, Scorer& scorer, const Sinks& sinks,
                            const StoppingRules& rules = {});

}  // namespace fuzzytune
