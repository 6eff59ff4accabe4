#include "search/ScoreAhead.hpp"

#include <pagmo/algorithms/cmaes.hpp>
#include <pagmo/algorithms/gaco.hpp>
#include <pagmo/algorithms/maco.hpp>
#include <pagmo/algorithms/nsga2.hpp>
#include <pagmo/algorithms/nspso.hpp>
#include <pagmo/algorithms/pso_gen.hpp>

namespace fuzzytune {

void score_ahead(const pagmo::algorithm& algorithm, const pagmo::population& population, Evaluations& evaluations) {
    // The methods that score in batches already.
    if (algorithm.extract<pagmo::gaco>() != nullptr || algorithm.extract<pagmo::pso_gen>() != nullptr ||
        algorithm.extract<pagmo::nsga2>() != nullptr || algorithm.extract<pagmo::nspso>() != nullptr ||
        algorithm.extract<pagmo::maco>() != nullptr) {
        return;
    }
    // A point of several objectives is scored as a batch of one: nothing to note ahead.
    if (evaluations.objective_count() > 1) {
        return;
    }
    // The saved form of cmaes holds a vector the library never writes, whose bytes are whatever
    // the memory held: the copies' memory, freed, would reach the checkpoint.
    if (algorithm.extract<pagmo::cmaes>() != nullptr) {
        return;
    }
    // The copies keep the method's state and random source as they are: the run's own go on
    // from where they were.
    pagmo::algorithm trial = algorithm;
    evaluations.start_recording();
    try {
        trial.evolve(population);
    } catch (...) {
        // Stand-in costs may upset a method's own checks; the generation then runs as it would.
        evaluations.stop_recording();
        evaluations.start_recording();
    }
    // A single point gains nothing from a batch.
    if (evaluations.stop_recording() > 1) {
        evaluations.score_recorded();
    }
}

}  // namespace fuzzytune
