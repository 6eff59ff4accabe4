#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "search/Evaluations.hpp"
#include "search/Methods.hpp"
#include "tuner/Run.hpp"
#include "tuner/DrawRanges.hpp"
#include "tuner/Settings.hpp"

namespace fuzzytune {

// A run of one of the library's methods on the controller problem: `pop_size` is the
// method's population, `iteration` its generations (`mutation` and `new_pop` are unused).
// Row 0 and row 1 of its reports are the two best distinct rows evaluated so far, and a
// generation's best cost is row 0's.
// The hypervolume the front's entries within its reference point attain (those beyond it add
// nothing), by the library's hypervolume utility; 0 for none.
double front_hypervolume(const ParetoFront& front);

class SearchRun : public Run {
public:
    // Searches the parameters of `structure`, each group within its range of `box`.
    // `objectives`: a multi-objective method's count (two or three), whose rows the scorer's
    // objective gives as many values; 1 otherwise.
    SearchRun(const Settings& settings, MethodChoice method, const SearchBox& box = kDrawRanges, int objectives = 1,
              const ControllerStructure& structure = default_structure());
    ~SearchRun() override;
    SearchRun(const SearchRun&) = delete;
    SearchRun& operator=(const SearchRun&) = delete;

    // Draws and scores the first population (one batch on `scorer`).
    void start(std::uint32_t seed, Scorer& scorer) override;
    // The first population's member 0 takes it, scored in its place.
    void set_start_row(const ParameterSet& row) override { start_row_ = row; }
    // A method that resumes is called one generation at a time; the others once for all
    // generations, their generations ending every `pop_size` evaluations, where `finished` is
    // asked as between calls.
    void evolve(Scorer& scorer, const GenerationFinished& finished) override;

    // The method's whole state after the last finished generation, as bytes; only for a
    // method that resumes.
    std::string saved_state() const;
    SavedRun saved() const override;
    // Takes up a run saved after `best_costs.size()` generations. Throws Failure (exit
    // status 2) when `state` is not a saved state of this method.
    void restore(std::uint32_t seed, const std::vector<double>& best_costs, const std::string& state);
    void restore(const SavedRun& saved) override;

    bool started() const override { return started_; }
    bool resumes() const;
    const Settings& settings() const override { return settings_; }
    std::uint32_t seed() const override { return seed_; }
    const std::vector<double>& best_costs() const override { return best_costs_; }
    long long evaluations() const override { return evaluations_.count(); }
    long long rows_per_generation() const override { return settings_.pop_size; }
    // With several objectives the front's knee and the second knee, once the front has any.
    const ParameterSet& best() const override;
    const ParameterSet& second() const override;
    bool best_meets_requirements() const override;
    const ParetoFront* front() const override;

    // Whether a generation of a method that asks for its points one at a time has them scored
    // ahead as one batch (score_ahead; on by default). Only the speed depends on it.
    bool scores_ahead() const { return scores_ahead_; }
    void set_scores_ahead(bool on) { scores_ahead_ = on; }

private:
    struct Library;
    void generation_finished();
    bool multi_objective() const { return objectives_ > 1; }

    Settings settings_;
    MethodChoice method_;
    SearchBox box_;
    const ControllerStructure* structure_;
    Evaluations evaluations_;
    std::unique_ptr<Library> library_;
    std::vector<double> best_costs_;
    std::uint32_t seed_ = 0;
    bool started_ = false;
    std::optional<ParameterSet> start_row_;
    bool scores_ahead_ = true;
    int objectives_ = 1;
    bool standings_known_ = true;  // false from a restore until the best two rows are judged again
};

}  // namespace fuzzytune
