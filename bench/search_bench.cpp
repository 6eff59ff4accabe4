// Evaluation throughput of the search methods beside the built-in GA's, on the same threads:
// the time per evaluated controller of a whole run, with no output.
#include <benchmark/benchmark.h>

#include "search/Methods.hpp"
#include "search/SearchRun.hpp"
#include "tuner/GeneticAlgorithm.hpp"
#include "tuner/Scorer.hpp"
#include "tuner/TuningRun.hpp"

namespace fuzzytune {
namespace {

constexpr int kThreads = 15;

void set_per_evaluation(benchmark::State& state, long long evaluations) {
    state.counters["evaluations"] = static_cast<double>(evaluations) / static_cast<double>(state.iterations());
    state.counters["time_per_eval"] = benchmark::Counter(static_cast<double>(evaluations),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The GA at pop, mutants, immigrants, generations: the rows it simulates are the first
// population and the rows each generation rewrites.
void BM_GaEvaluations(benchmark::State& state) {
    const Settings settings{static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                            static_cast<int>(state.range(2)), static_cast<int>(state.range(3))};
    Scorer scorer(kThreads);
    long long evaluations = 0;
    for (auto _ : state) {
        TuningRun run(settings);
        GeneticAlgorithm(run, 1, scorer, Sinks{});
        evaluations += settings.pop_size +
                       static_cast<long long>(settings.iteration) * (settings.pop_size - run.blocks().first_written());
    }
    set_per_evaluation(state, evaluations);
}
BENCHMARK(BM_GaEvaluations)
    ->ArgNames({"pop", "mut", "new", "gens"})
    ->Args({400, 40, 40, 50})
    ->Args({400, 300, 50, 50})
    ->Args({100, 75, 12, 200})
    ->Args({40, 4, 4, 500})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A library method by name at population `pop` for `gens` generations.
void search_evaluations(benchmark::State& state, const char* method) {
    const Settings settings{static_cast<int>(state.range(0)), 0, 0, static_cast<int>(state.range(1))};
    const MethodChoice choice = parse_method(method);
    Scorer scorer(kThreads);
    long long evaluations = 0;
    for (auto _ : state) {
        SearchRun run(settings, choice);
        run_generations(run, 1, scorer, Sinks{});
        evaluations += run.evaluations();
    }
    set_per_evaluation(state, evaluations);
}

// The batch methods, each generation scored on all threads.
BENCHMARK_CAPTURE(search_evaluations, pso_gen, "pso_gen")
    ->ArgNames({"pop", "gens"})
    ->Args({40, 500})
    ->Args({60, 330})
    ->Args({100, 200})
    ->Args({400, 50})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(search_evaluations, gaco, "gaco")
    ->ArgNames({"pop", "gens"})
    ->Args({100, 200})
    ->Args({400, 50})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// pso and cmaes score one row at a time, for comparison: more threads do not help them; xnes
// asks for one row at a time but has each generation scored ahead as one batch.
BENCHMARK_CAPTURE(search_evaluations, pso, "pso")
    ->ArgNames({"pop", "gens"})
    ->Args({60, 330})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(search_evaluations, xnes, "xnes")
    ->ArgNames({"pop", "gens"})
    ->Args({40, 500})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(search_evaluations, cmaes, "cmaes")
    ->ArgNames({"pop", "gens"})
    ->Args({50, 400})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace fuzzytune
