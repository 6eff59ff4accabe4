#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "search/Evaluations.hpp"
#include "search/Methods.hpp"
#include "tuner/GeneticAlgorithm.hpp"
#include "tuner/DrawRanges.hpp"
#include "tuner/Settings.hpp"

namespace fuzzytune {

// A run of one of the library's methods on the controller problem: `pop_size` is the
// method's population, `iteration` its generations (`mutation` and `new_pop` are unused).
// Row 0 and row 1 of its reports are the two best distinct rows evaluated so far, and a
// generation's best cost is row 0's.
class SearchRun {
public:
    SearchRun(const Settings& settings, MethodChoice method, const SearchBox& box = kDrawRanges);
    ~SearchRun();
    SearchRun(const SearchRun&) = delete;
    SearchRun& operator=(const SearchRun&) = delete;

    // Draws and scores the first population (one batch on `scorer`).
    void start(std::uint32_t seed, Scorer& scorer);

    // The method's whole state after the last finished generation, as bytes; only for a
    // method that resumes.
    std::string saved_state() const;
    // Takes up a run saved after `best_costs.size()` generations. Throws Failure (exit
    // status 2) when `state` is not a saved state of this method.
    void restore(std::uint32_t seed, const std::vector<double>& best_costs, const std::string& state);

    bool started() const { return started_; }
    bool resumes() const;
    const Settings& settings() const { return settings_; }
    const MethodChoice& method() const { return method_; }
    const SearchBox& box() const { return box_; }
    std::uint32_t seed() const { return seed_; }
    int generations_done() const { return static_cast<int>(best_costs_.size()); }
    const std::vector<double>& best_costs() const { return best_costs_; }
    long long evaluations() const { return evaluations_.count(); }
    const ParameterSet& best() const { return evaluations_.best().best(); }
    const ParameterSet& second() const { return evaluations_.best().second(); }

    // Used by the run loop.
    struct Library;
    Library& library() { return *library_; }
    Evaluations& scoring() { return evaluations_; }
    void generation_finished() { best_costs_.push_back(best()[kCostSlot]); }

private:
    Settings settings_;
    MethodChoice method_;
    SearchBox box_;
    Evaluations evaluations_;
    std::unique_ptr<Library> library_;
    std::vector<double> best_costs_;
    std::uint32_t seed_ = 0;
    bool started_ = false;
};

// The whole run of a library method, as GeneticAlgorithm does it for the built-in GA: the
// first population (unless `run` was taken up, whose last generation each sink then takes
// up), then generations until the settings' number is done, `stop` reports a signal or one
// of `rules` is met. A method that resumes is called one generation at a time; the others
// once for all generations, their generations ending every `pop_size` evaluations, where the
// sinks get them and signals and rules are checked as between calls.
RunOutcome Search(SearchRun& run, std::uint32_t seed, Scorer& scorer, const Sinks& sinks,
                  const StoppingRules& rules = {}, const StopQuery& stop = {});

}  // namespace fuzzytune
