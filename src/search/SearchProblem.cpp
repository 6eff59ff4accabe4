/*
 * Connects pagmo to the run's scoring: points arrive one at a time through fitness or many at once
 * through LaneBatch, and both routes end in the Evaluations object the problem points to but does
 * not own. Either route throws logic_error while that pointer is null.
 */
#include "search/SearchProblem.hpp"

#include <stdexcept>

#include "tuner/DrawRanges.hpp"

PAGMO_S11N_PROBLEM_IMPLEMENT(fuzzytune::SearchProblem)
PAGMO_S11N_BFE_IMPLEMENT(fuzzytune::LaneBatch)

namespace fuzzytune {

namespace {
Evaluations& attached(const Evaluations* evaluations) {
    if (evaluations == nullptr) {
        throw std::logic_error("search problem used before it was attached to its evaluations");
    }
    // pagmo calls the problem through const methods, while scoring needs a mutable Evaluations;
    // the pointers handed to the constructor and to attach are non-const.
    return *const_cast<Evaluations*>(evaluations);
}
}  // namespace

pagmo::vector_double SearchProblem::fitness(const pagmo::vector_double& point) const {
    Evaluations& evaluations = attached(evaluations_);
    const int objectives = evaluations.objective_count();
    if (objectives > 1) {
        pagmo::vector_double values(static_cast<std::size_t>(objectives));
        evaluations.score_batch(point.data(), 1, values.data());
        return values;
    }
    return {evaluations.score_one(point.data())};
}

// One bound per parameter, groups laid end to end: counts 2 and 1 with ranges [-1, 1] and [-3, 3]
// give lower {-1, -1, -3}.
std::pair<pagmo::vector_double, pagmo::vector_double> SearchProblem::get_bounds() const {
    pagmo::vector_double lower;
    pagmo::vector_double upper;
    const std::vector<ParameterGroup>& groups = structure_->groups();
    for (std::size_t g = 0; g < groups.size(); ++g) {
        const DrawRange& range = box_[g];
        for (int i = 0; i < groups[g].count; ++i) {
            lower.push_back(range.minimum);
            upper.push_back(range.maximum);
        }
    }
    return {lower, upper};
}

pagmo::vector_double LaneBatch::operator()(const pagmo::problem& problem, const pagmo::vector_double& points) const {
    const SearchProblem* search = problem.extract<SearchProblem>();
    if (search == nullptr) {
        throw std::invalid_argument("the lane batch evaluator scores only the controller search problem");
    }
    // Points lie end to end: 63 doubles in 21 dimensions are 3 points, and with 2 objectives they
    // fill 6 costs.
    const std::size_t count = points.size() / problem.get_nx();
    pagmo::vector_double costs(count * static_cast<std::size_t>(attached(search->evaluations()).objective_count()));
    attached(search->evaluations()).score_batch(points.data(), count, costs.data());
    return costs;
}

}  // namespace fuzzytune
