#pragma once

// A method run on the controller problem's shape at no cost: for checking that it takes a
// population, or a saved state, before the real run. Only the search layer's sources
// include this.

#include <utility>

#include <pagmo/algorithm.hpp>
#include <pagmo/problem.hpp>
#include <pagmo/types.hpp>

#include "fuzzy/ControllerStructures.hpp"
#include "tuner/DrawRanges.hpp"

namespace fuzzytune {

struct DryRunEnds {};

// The evaluations of a dry run, shared by the copies the library makes of its problem and
// evaluator. Once armed with a limit, an evaluation past it throws DryRunEnds: the method
// has passed its own checks and is under way, whatever its schedule would still do.
struct DryCount {
    long long done = 0;
    long long limit = -1;  // not armed

    void add(long long evaluations) {
        done += evaluations;
        if (limit >= 0 && done > limit) {
            throw DryRunEnds{};
        }
    }
    // The most one generation of any method evaluates: the bees' two passes and a scout.
    void arm(long long pop_size) { limit = done + 2 * pop_size + 2; }
};

struct DryProblem {
    DryCount* count = nullptr;
    SearchBox box = kDrawRanges;
    pagmo::vector_double::size_type objectives = 1;
    const ControllerStructure* structure = &default_structure();

    pagmo::vector_double fitness(const pagmo::vector_double&) const {
        count->add(1);
        return pagmo::vector_double(objectives, 0.0);
    }
    pagmo::vector_double::size_type get_nobj() const { return objectives; }
    std::pair<pagmo::vector_double, pagmo::vector_double> get_bounds() const;
};

struct DryBatch {
    DryCount* count = nullptr;
    pagmo::vector_double operator()(const pagmo::problem& problem, const pagmo::vector_double& points) const;
};

// Gives a method that evaluates in batches the dry batch evaluator instead of its own.
void use_dry_batches(pagmo::algorithm& algorithm, DryCount* count);

}  // namespace fuzzytune
