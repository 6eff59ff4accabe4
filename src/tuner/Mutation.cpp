/*
 * Makes mutants from random parents in the population's first `half` rows. The order of the draws
 * is part of what a seed reproduces.
 */
#include "tuner/Mutation.hpp"

#include "fuzzy/Reorder.hpp"

namespace fuzzytune {

void fill_mutants(PopulationStore& pop, const Blocks& blocks, double& step, RandomSource& random,
                  const std::function<void(int)>& written) {
    for (int p = blocks.offspring_end; p < blocks.immigrant_begin; ++p) {
        const int parent = random.next() % blocks.half;
        // The parent may be p itself, or a row already replaced in this block.
        ParameterSet& row = pop[p];
        const ParameterSet& source = pop[parent];
        // Copies breakpoints only; the cost has to come from scoring.
        for (int k = 0; k < kBreakpointCount; ++k) {
            row[k] = source[k];
        }
        const int g1 = random.next() % kGroupSize + kErrorSlot;
        row[g1] = source[g1] + step;
        const int g2 = random.next() % kGroupSize + kRateSlot;
        row[g2] = step / 2 + source[g2];
        const int g3 = random.next() % kGroupSize + kOutputSlot;
        row[g3] = 10 * step + source[g3];
        // With step 0.1 this mutant moved by +0.1, +0.05 and +1; the next moves by -0.1, -0.05 and
        // -1. The caller's variable carries the sign on to the next call.
        step = -step;
        reorder_groups(row);
        if (written) {
            written(p + 1);
        }
    }
}

}  // namespace fuzzytune
