#pragma once

#include "tuner/PopulationStore.hpp"

namespace fuzzytune {

// Writes slot 21 of rows first ... last - 1 with their simulated cost. A cost depends only on
// its row's breakpoints, so the rows may be scored in any order or at once.
class Scorer {
public:
    explicit Scorer(int threads);

    void score(PopulationStore& pop, int first, int last);

private:
    int threads_;
};

}  // namespace fuzzytune
