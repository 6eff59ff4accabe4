#pragma once

#include <cstdio>
#include <string>

#include "tuner/CommandLine.hpp"
#include "tuner/PopulationStore.hpp"
#include "tuner/Settings.hpp"

namespace fuzzytune {

// Where a run reports: the console block on `console`, warnings on `err`.
struct RunOutput {
    std::string log_path;
    std::FILE* console;
    std::FILE* err;
};

// The whole tuning: first parents, then `iteration` generations of offspring, mutants,
// immigrants, ranking and report. Throws Failure when the log cannot be written.
void GeneticAlgorithm(const Settings& settings, PopulationStore& pop, const Options& options,
                      const RunOutput& output);

}  // namespace fuzzytune
