// Benchmarks of the hot paths: one controller call, one simulation, ranking, one generation,
// and a checkpoint of a large population written and read.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzzy/PreparedController.hpp"
#include "io/CheckpointFormat.hpp"
#include "io/CheckpointReader.hpp"
#include "io/CheckpointWriter.hpp"
#include "plant/Model_Pendulum.hpp"
#include "tuner/Draw.hpp"
#include "tuner/PopulationStore.hpp"
#include "tuner/RandomSource.hpp"
#include "tuner/Ranking.hpp"
#include "tuner/Scorer.hpp"
#include "tuner/TuningRun.hpp"

namespace fuzzytune {
namespace {

ParameterSet drawn_row(std::uint32_t seed) {
    RandomSource random;
    random.seed(seed);
    ParameterSet row{};
    draw_ascending(row, random);
    return row;
}

void BM_ControllerCall(benchmark::State& state) {
    const PreparedController controller(drawn_row(1));
    double e = -0.3;
    for (auto _ : state) {
        benchmark::DoNotOptimize(controller.output(e, 2.5));
        e += 1e-6;
    }
}
BENCHMARK(BM_ControllerCall);

void BM_Simulation(benchmark::State& state) {
    const ParameterSet row = drawn_row(1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(Model_Pendulum(row));
    }
    state.SetItemsProcessed(state.iterations() * kSteps);
}
BENCHMARK(BM_Simulation);

void BM_Ranking(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    PopulationStore pop(n);
    RandomSource random;
    random.seed(3);
    RankScratch order;
    // Refilling the costs is timed too: it is a small part of the whole, and pausing the
    // clock costs more than it.
    for (auto _ : state) {
        for (int r = 0; r < n; ++r) {
            pop[r][kCostSlot] = random.next() % 1000;
        }
        rank_population(pop, order);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_Ranking)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// One generation without the report: weights, offspring, mutants, immigrants, scoring, ranking.
void BM_Generation(benchmark::State& state) {
    const int pop_size = static_cast<int>(state.range(0));
    TuningRun run(Settings{pop_size, pop_size / 10, pop_size / 10, 1});
    Scorer scorer(static_cast<int>(state.range(1)));
    run.start(5, scorer);
    for (auto _ : state) {
        run.advance(scorer);
    }
    state.SetItemsProcessed(state.iterations() * (pop_size - run.blocks().first_written()));
}
BENCHMARK(BM_Generation)
    ->ArgNames({"pop", "threads"})
    ->Args({20, 1})
    ->Args({400, 1})
    ->Args({400, 8})
    ->Args({4000, 1})
    ->Args({4000, 2})
    ->Args({4000, 8})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A whole checkpoint of `rows` rows, written durably (temporary file, fsync, rename, folder
// fsync) into a folder beside the working folder, and read back whole with its checksum.
class CheckpointFixture {
public:
    explicit CheckpointFixture(std::size_t rows) : rows_(rows) {
        char pattern[] = "checkpoint-bench-XXXXXX";
        folder_ = ::mkdtemp(pattern);
        path_ = folder_ + "/run.ckpt";
        RandomSource random;
        random.seed(7);
        for (ParameterSet& row : rows_) {
            draw_ascending(row, random);
            row[kCostSlot] = random.next();
        }
        state_.settings = Settings{static_cast<int>(rows), 1, 1, 1000};
        state_.folder = ".";
        state_.best_costs.assign(1000, 0.5);
        state_.rows = rows_.data();
        state_.row_count = rows;
    }
    ~CheckpointFixture() {
        std::remove(path_.c_str());
        ::rmdir(folder_.c_str());
    }
    const std::string& path() const { return path_; }
    const CheckpointState& state() const { return state_; }

private:
    std::vector<ParameterSet> rows_;
    std::string folder_;
    std::string path_;
    CheckpointState state_;
};

void BM_CheckpointWrite(benchmark::State& state) {
    const CheckpointFixture fixture(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        if (!write_checkpoint(fixture.path(), fixture.state()).empty()) {
            state.SkipWithError("the checkpoint could not be written");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * state.range(0) *
                            static_cast<std::int64_t>(kCheckpointRowSize));
}
BENCHMARK(BM_CheckpointWrite)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CheckpointRead(benchmark::State& state) {
    const CheckpointFixture fixture(static_cast<std::size_t>(state.range(0)));
    write_checkpoint(fixture.path(), fixture.state());
    std::vector<ParameterSet> rows(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        CheckpointReader reader(fixture.path());
        reader.read_rows(rows.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0) *
                            static_cast<std::int64_t>(kCheckpointRowSize));
}
BENCHMARK(BM_CheckpointRead)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace fuzzytune

BENCHMARK_MAIN();
