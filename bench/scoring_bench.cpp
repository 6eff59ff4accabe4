// The program's own scoring of a large batch of rows, which the Python module's cost() is
// measured against (python/bench/cost_bench.py).
#include <benchmark/benchmark.h>

#include "tuner/Draw.hpp"
#include "tuner/PopulationStore.hpp"
#include "tuner/RandomSource.hpp"
#include "tuner/Scorer.hpp"

namespace fuzzytune {
namespace {

// rows rows drawn as the module's draw(rows, 1) draws them, scored on the nominal run with
// `threads` threads (0: one per hardware thread), the scorer's threads kept between calls.
void BM_ScoreRows(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    PopulationStore pop(rows);
    RandomSource random;
    random.seed(1);
    for (int r = 0; r < rows; ++r) {
        draw_ascending(pop[r], random);
    }
    Scorer scorer(static_cast<int>(state.range(1)));
    for (auto _ : state) {
        scorer.score(pop, 0, rows);
    }
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_ScoreRows)
    ->ArgNames({"rows", "threads"})
    ->Args({10000, 1})
    ->Args({10000, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace fuzzytune
