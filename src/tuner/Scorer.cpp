#include "tuner/Scorer.hpp"

#include "plant/Model_Pendulum.hpp"

namespace fuzzytune {

Scorer::Scorer(int threads) : threads_(threads) {}

void Scorer::score(PopulationStore& pop, int first, int last) {
    for (int row = first; row < last; ++row) {
        pop[row][kCostSlot] = Model_Pendulum(pop[row]);
    }
}

}  // namespace fuzzytune
