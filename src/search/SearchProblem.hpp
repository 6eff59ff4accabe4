#pragma once

// The search problem and the batch evaluator as the optimiser library sees them. Only the
// search layer's sources include this header.

#include <array>
#include <utility>

#include <pagmo/bfe.hpp>
#include <pagmo/problem.hpp>
#include <pagmo/s11n.hpp>
#include <pagmo/types.hpp>

#include "fuzzy/ControllerStructures.hpp"
#include "search/Evaluations.hpp"
#include "tuner/DrawRanges.hpp"

namespace fuzzytune {

// A structure's parameters (the 21 breakpoints unless the run names another structure), each
// group's bounded by the box's range of that group (the draw ranges unless the run gives
// another box), minimising the run's cost. Copies share one Evaluations; a problem read back from a saved state has none
// until attached again. The box is not saved with the problem: the library keeps the bounds
// it was given with the problem it wraps around this one, and saves those.
class SearchProblem {
public:
    SearchProblem() = default;
    explicit SearchProblem(Evaluations* evaluations, const SearchBox& box = kDrawRanges, int objectives = 1,
                           const ControllerStructure& structure = default_structure())
        : evaluations_(evaluations), box_(box), objectives_(objectives), structure_(&structure) {}

    pagmo::vector_double fitness(const pagmo::vector_double& point) const;
    // The library asks once, as it wraps the problem, and saves the answer with it.
    pagmo::vector_double::size_type get_nobj() const { return static_cast<pagmo::vector_double::size_type>(objectives_); }
    std::pair<pagmo::vector_double, pagmo::vector_double> get_bounds() const;
    // Batches are scored by the run's own evaluator, on the run's threads.
    pagmo::thread_safety get_thread_safety() const { return pagmo::thread_safety::none; }

    Evaluations* evaluations() const { return evaluations_; }
    void attach(Evaluations* evaluations) { evaluations_ = evaluations; }

    template <typename Archive>
    void serialize(Archive&, unsigned) {}

private:
    Evaluations* evaluations_ = nullptr;
    SearchBox box_ = kDrawRanges;
    int objectives_ = 1;
    const ControllerStructure* structure_ = &default_structure();
};

// Scores a batch of points of a SearchProblem on the run's scorer with the lane kernel.
struct LaneBatch {
    pagmo::vector_double operator()(const pagmo::problem& problem, const pagmo::vector_double& points) const;

    template <typename Archive>
    void serialize(Archive&, unsigned) {}
};

}  // namespace fuzzytune

PAGMO_S11N_PROBLEM_EXPORT_KEY(fuzzytune::SearchProblem)
PAGMO_S11N_BFE_EXPORT_KEY(fuzzytune::LaneBatch)
