#include "search/DryRun.hpp"

#include <pagmo/algorithms/gaco.hpp>
#include <pagmo/algorithms/maco.hpp>
#include <pagmo/algorithms/nsga2.hpp>
#include <pagmo/algorithms/nspso.hpp>
#include <pagmo/algorithms/pso_gen.hpp>
#include <pagmo/bfe.hpp>

#include "search/SearchProblem.hpp"

namespace fuzzytune {

std::pair<pagmo::vector_double, pagmo::vector_double> DryProblem::get_bounds() const {
    // Asks the real search problem, so that both always have the same bounds for a box and
    // structure.
    return SearchProblem(nullptr, box, 1, *structure).get_bounds();
}

pagmo::vector_double DryBatch::operator()(const pagmo::problem& problem, const pagmo::vector_double& points) const {
    const std::size_t n = points.size() / problem.get_nx();
    // Counted before the result is built, so an armed limit stops the batch here.
    count->add(static_cast<long long>(n));
    return pagmo::vector_double(n * problem.get_nf(), 0.0);
}

// extract gives null unless the algorithm holds that very type, so at most one branch acts and
// other methods stay unchanged.
void use_dry_batches(pagmo::algorithm& algorithm, DryCount* count) {
    if (auto* pso_gen = algorithm.extract<pagmo::pso_gen>()) {
        pso_gen->set_bfe(pagmo::bfe(DryBatch{count}));
    } else if (auto* gaco = algorithm.extract<pagmo::gaco>()) {
        gaco->set_bfe(pagmo::bfe(DryBatch{count}));
    } else if (auto* nsga2 = algorithm.extract<pagmo::nsga2>()) {
        nsga2->set_bfe(pagmo::bfe(DryBatch{count}));
    } else if (auto* nspso = algorithm.extract<pagmo::nspso>()) {
        nspso->set_bfe(pagmo::bfe(DryBatch{count}));
    } else if (auto* maco = algorithm.extract<pagmo::maco>()) {
        maco->set_bfe(pagmo::bfe(DryBatch{count}));
    }
}

}  // namespace fuzzytune
