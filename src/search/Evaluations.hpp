#pragma once

#include "fuzzy/ControllerStructures.hpp"
#include <functional>
#include <cstddef>
#include <memory>
#include <vector>

#include "fuzzy/ParameterSet.hpp"
#include "plant/Requirement.hpp"
#include "tuner/ParetoFront.hpp"
#include "tuner/PopulationStore.hpp"
#include "tuner/Scorer.hpp"

namespace fuzzytune {

// The two best distinct rows a search has evaluated, and every evaluation counted. Rows go in
// with their groups already ascending and their cost in slot 21; an earlier row beats a later
// one of equal cost, so the result depends only on the order of evaluation.
// Scored against requirements, rows go in with their standing and are compared by
// ranks_before.
class BestTwo {
public:
    void offer(const ParameterSet& row, double standing = kMeetsAll);

    const ParameterSet& best() const { return best_; }
    // Row 0 again while only one distinct row has been seen.
    const ParameterSet& second() const { return count_ > 1 ? second_ : best_; }
    double best_standing() const { return best_standing_; }
    double second_standing() const { return count_ > 1 ? second_standing_ : best_standing_; }

    // For saving and restoring a run; a restored pair's standings are those of rows meeting
    // every requirement until set_standings gives them.
    int distinct() const { return count_; }
    void restore(const ParameterSet& best, const ParameterSet& second, int distinct);
    void set_standings(double best, double second);

private:
    ParameterSet best_{};
    ParameterSet second_{};
    double best_standing_ = kMeetsAll;
    double second_standing_ = kMeetsAll;
    int count_ = 0;  // distinct rows held, 0 ... 2
};

// The scoring side of a search, shared by every copy the optimiser makes of the problem:
// turns a point of the 21 numbers into a row (groups put in ascending order), scores rows
// one at a time or in batches on the run's scorer, counts evaluations and keeps the best two
// rows. After every evaluation it calls the observer, if set, which may throw to stop the
// search.
class Evaluations {
public:
    // With objectives, the front's count follows the scorer's objective.
    void attach(Scorer* scorer);
    // The objectives each point gets: the scorer's objective's, or 1 (its cost).
    int objective_count() const;
    // Without a scorer, each point gets `count` copies of its nominal cost: for trying a saved
    // state of a multi-objective run.
    void set_trial_objectives(int count) { trial_objectives_ = count; }
    // The structure whose parameters a point holds (the breakpoints unless set).
    void set_structure(const ControllerStructure& structure) { structure_ = &structure; }
    const ControllerStructure& structure() const { return *structure_; }

    // The value the optimiser minimises: the row's simulated cost, where one that is not a
    // number is infinitely bad; scored against requirements, search_value's.
    double score_one(const double* point);
    // `count` points of 21 numbers each, their costs into `costs`, scored in parallel; the
    // observer sees them in order. With objectives, objective_count() values a point, side by
    // side, each one that is not a number infinitely bad (with requirements, search_value's of
    // each, so that a row meeting them dominates every row missing one).
    void score_batch(const double* points, std::size_t count, double* costs);

    // Scoring ahead: while recording, score_one and score_batch only note the points asked
    // for and answer 0, counting nothing; score_recorded() then scores the noted points as one
    // batch on the scorer, and score_one answers a point asked for again from those costs, the
    // same bits it would have simulated. The costs wait until the next recording.
    void start_recording();
    // The number of points noted; a recording that saw a batch notes none (the method
    // batches already).
    std::size_t stop_recording();
    void score_recorded();

    long long count() const { return count_; }
    void set_count(long long count) { count_ = count; }
    BestTwo& best() { return best_; }
    const BestTwo& best() const { return best_; }
    // With objectives: every row evaluated that no other dominates (with requirements, among
    // those meeting them all).
    ParetoFront& front() { return front_; }
    // With objectives: the values of every row counted while the front has no reference point
    // yet (the first population), objective_count() a row side by side.
    const std::vector<double>& first_values() const { return first_values_; }
    const ParetoFront& front() const { return front_; }
    void set_observer(std::function<void()> observer) { observer_ = std::move(observer); }
    // The optimiser sees the largest double for an infinitely bad row: for a method whose
    // arithmetic on costs has no answer when every cost is infinite.
    void set_finite_costs(bool finite) { finite_costs_ = finite; }

    // Whether the scorer's objective has requirements, and the best row meets them all.
    bool judged() const;
    bool best_meets_requirements() const { return judged() && best_.best_standing() < 0; }
    // The best two rows of a restored run get their standings again (the same bits), scored
    // without being counted; nothing without requirements.
    void judge_kept();

private:
    void counted(const ParameterSet& row, double standing, const double* objectives = nullptr);

    // The cost of `point` scored ahead, if it was; the next such point is looked at first.
    const ParameterSet* scored_ahead(const double* point);

    Scorer* scorer_ = nullptr;
    const ControllerStructure* structure_ = &default_structure();
    long long count_ = 0;
    bool recording_ = false;
    bool recorded_batch_ = false;
    std::vector<double> ahead_points_;  // 21 numbers a point, in the order asked for
    std::unique_ptr<PopulationStore> ahead_;  // their rows and costs
    std::size_t ahead_count_ = 0;  // points with a cost in ahead_
    std::size_t ahead_next_ = 0;
    BestTwo best_;
    ParetoFront front_;
    std::vector<double> first_values_;
    std::function<void()> observer_;
    std::unique_ptr<PopulationStore> batch_;
    bool finite_costs_ = false;
    int trial_objectives_ = 1;
};

// The row a point stands for: the structure's parameters, put in its order.
ParameterSet row_of_point(const double* point, const ControllerStructure& structure = default_structure());

// The value the optimiser sees for a row's cost: infinity for one that is not a number, and
// for one beyond it the largest double when `finite`.
double search_cost(double cost, bool finite = false);

// The value the optimiser sees for a row scored against requirements, which orders rows as
// ranks_before does (up to the rounding of c / (1 + c)): a row meeting every requirement
// c / (1 + c) in [0, 1) for its cost c (at least 0; at most the double just below 1, which a
// cost that is not finite gets), any other 1 + its violation.
double search_value(double cost, double standing);

}  // namespace fuzzytune
