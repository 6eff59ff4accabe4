#pragma once

#include <optional>

#include <cstdint>
#include <vector>

#include "tuner/Settings.hpp"
#include "tuner/Blocks.hpp"
#include "tuner/PopulationStore.hpp"
#include "tuner/RandomSource.hpp"
#include "tuner/Ranking.hpp"
#include "tuner/Run.hpp"
#include "tuner/Scorer.hpp"
#include "tuner/SelectionWheel.hpp"

namespace fuzzytune {

// Everything a tuning run carries from one generation to the next. Together with the
// settings, the seed, the random source's state, the mutation step, the best costs and the
// rows determine the rest of the run exactly; the wheel and the ranking scratch are rebuilt
// every generation.
class TuningRun : public Run {
public:
    // Allocates everything the run needs; throws Failure (exit status 1) when an allocation
    // fails. Where the system overcommits that is too late to notice: check the memory first.
    explicit TuningRun(const Settings& settings);

    // Seeds the random source, draws and scores the first parents and sets the mutation step.
    // With a start row, the parents are drawn as without it, and then the last of them
    // (row half - 1) takes the start row's breakpoints before they are scored.
    void start(std::uint32_t seed, Scorer& scorer) override;
    void set_start_row(const ParameterSet& row) override { start_row_ = row; }
    // Generations of advance() until `finished` says stop.
    void evolve(Scorer& scorer, const GenerationFinished& finished) override;

    // Takes up a run saved after `best_costs.size()` generations; the caller fills the rows.
    void restore(std::uint32_t seed, std::uint32_t random_state, double mutation_step,
                 const std::vector<double>& best_costs);
    void restore(const SavedRun& saved) override;
    // The rows stay in the store: `rows` points at them.
    SavedRun saved() const override;
    ParameterSet* saved_rows() override { return pop_.data(); }

    // One generation: weights, offspring, mutants, immigrants, scoring and ranking.
    void advance(Scorer& scorer);

    // Whether scoring may stop a new row's simulation once the row can no longer rank into
    // the parent block (on by default; the output is the same either way).
    void set_early_stop(bool on) { early_stop_ = on; }
    // Running cost at which a new row of the next generation can no longer become a parent,
    // or NaN when the simulations must run to the end.
    double stop_threshold() const;
    // Simulation steps done by scoring since the run object was made.
    long simulation_steps() const { return simulation_steps_; }

    bool started() const override { return started_; }
    const Settings& settings() const override { return settings_; }
    const Blocks& blocks() const { return blocks_; }
    std::uint32_t seed() const override { return seed_; }
    const RandomSource& random() const { return random_; }
    double mutation_step() const { return mutation_step_; }
    const std::vector<double>& best_costs() const override { return best_costs_; }
    const ParameterSet& best() const override { return pop_[0]; }
    const ParameterSet& second() const override { return pop_[1]; }
    bool best_meets_requirements() const override { return pop_.has_standing() && pop_.standing(0) < 0; }
    // The first parents, then the rows each generation rewrites.
    long long evaluations() const override;
    long long rows_per_generation() const override { return blocks_.pop_size - blocks_.first_written(); }
    std::vector<double> population_costs() const override;
    PopulationStore& population() { return pop_; }
    const PopulationStore& population() const { return pop_; }

private:
    // Populations smaller than this are ranked on the calling thread alone.
    static constexpr int kMinRowsToRankInParts = 1024;

    // Puts the rows in ranking order, sharing the moves among the scorer's threads.
    void rank(Scorer& scorer);
    // Scoring with requirements: the rows keep their standing, and the rows a restored run
    // kept get theirs again (the same bits) before its first generation.
    void prepare_standing(Scorer& scorer);

    Settings settings_;
    Blocks blocks_;
    PopulationStore pop_;
    std::optional<ParameterSet> start_row_;
    RandomSource random_;
    std::uint32_t seed_ = 0;
    double mutation_step_ = -1.0;
    SelectionWheel wheel_;
    RankScratch rank_scratch_;
    std::vector<double> best_costs_;
    bool started_ = false;
    bool early_stop_ = true;
    long simulation_steps_ = 0;
};

}  // namespace fuzzytune
