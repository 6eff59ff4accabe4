#pragma once

#include <cstdint>

#include "tuner/RunDriver.hpp"
#include "tuner/TuningRun.hpp"

namespace fuzzytune {

// The whole tuning with the built-in GA: the generation driver over a TuningRun.
inline RunOutcome GeneticAlgorithm(TuningRun& run, std::uint32_t seed, Scorer& scorer, const Sinks& sinks,
                                   const StoppingRules& rules = {}, const StopQuery& stop = {}) {
    return run_generations(run, seed, scorer, sinks, rules, stop);
}

}  // namespace fuzzytune
