#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "fuzzy/ParameterSet.hpp"
#include "tuner/ParetoFront.hpp"
#include "tuner/SavedRun.hpp"
#include "tuner/Scorer.hpp"
#include "tuner/Settings.hpp"

namespace fuzzytune {

// Asked after every generation a run finishes, its bookkeeping done: whether the run goes on.
using GenerationFinished = std::function<bool()>;

// One search over the controller's rows, generation by generation: the built-in GA or a
// library method. The generation driver (run_generations) does everything the two have in
// common around it; a run only makes generations and keeps its two best rows.
class Run {
public:
    virtual ~Run() = default;

    // Draws and scores the first population.
    virtual void start(std::uint32_t seed, Scorer& scorer) = 0;
    // Before start: one row of the first population takes `row`'s parameters, every other row
    // and the random source staying as without it (a --start controller).
    virtual void set_start_row(const ParameterSet& row) = 0;
    // Runs generations, asking `finished` after each, until it says stop. Called only while
    // generations remain.
    virtual void evolve(Scorer& scorer, const GenerationFinished& finished) = 0;

    // The run's state after its last finished generation.
    virtual SavedRun saved() const = 0;
    // Where a saved run's rows go before restore, or nullptr when the run keeps none.
    virtual ParameterSet* saved_rows() { return nullptr; }
    // Takes up a saved run (its rows already in saved_rows()). Throws Failure (exit status 2)
    // when the saved state is not one of this run.
    virtual void restore(const SavedRun& saved) = 0;

    virtual const Settings& settings() const = 0;
    virtual bool started() const = 0;
    virtual std::uint32_t seed() const = 0;
    // Row 0's cost after every finished generation.
    virtual const std::vector<double>& best_costs() const = 0;
    // The rows a report shows: the best and the second best.
    virtual const ParameterSet& best() const = 0;
    virtual const ParameterSet& second() const = 0;
    // Whether row 0 meets every requirement the run is scored against (never without any).
    virtual bool best_meets_requirements() const { return false; }
    // Candidates scored since the run began, the report's re-runs not counted.
    virtual long long evaluations() const = 0;
    // Candidates a generation scores.
    virtual long long rows_per_generation() const = 0;
    // The costs of the population after the last finished generation, in row order; empty
    // for a run that keeps no population of its own between generations.
    virtual std::vector<double> population_costs() const { return {}; }
    // A multi-objective run's front after the last finished generation; nullptr for a run of
    // one objective. Its best row is then the front's knee.
    virtual const ParetoFront* front() const { return nullptr; }

    int generations_done() const { return static_cast<int>(best_costs().size()); }
};

}  // namespace fuzzytune
