// Benchmarks of the hot paths: one controller call, one simulation, the lane simulation at
// each lane count, an assessment over 1000 scenarios, ranking, one generation, whole runs
// with their reports, and a checkpoint of a large population written and read.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "fuzzy/PreparedController.hpp"
#include "io/checkpoint/CheckpointFormat.hpp"
#include "io/checkpoint/CheckpointReader.hpp"
#include "io/checkpoint/CheckpointWriter.hpp"
#include "plant/Assessment.hpp"
#include "plant/LaneSimulation.hpp"
#include "fuzzy/ControllerStructures.hpp"
#include "base/SplitMix64.hpp"
#include "plant/Model_Pendulum.hpp"
#include "plant/Requirement.hpp"
#include "plant/ScenarioMetrics.hpp"
#include "plant/ScenarioObjective.hpp"
#include "plant/ScenarioRun.hpp"
#include "plant/ScenarioSets.hpp"
#include "tuner/Draw.hpp"
#include "tuner/GeneticAlgorithm.hpp"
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

// The rows of a real population: a 400/40/40 run's, seed 1, after its 20th generation.
PopulationStore generation_twenty() {
    TuningRun run(Settings{400, 40, 40, 20});
    Scorer scorer(1);
    run.start(1, scorer);
    for (int g = 0; g < 20; ++g) {
        run.advance(scorer);
    }
    return std::move(run.population());
}

// Those rows simulated `lanes` at a time.
void BM_Lanes(benchmark::State& state) {
    const int lanes = static_cast<int>(state.range(0));
    PopulationStore pop = generation_twenty();
    long steps = 0;
    for (auto _ : state) {
        RangeFeed feed(0, pop.size());
        steps += simulate_rows(pop.data(), feed, lanes);
    }
    state.counters["ns_per_step"] =
        benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Lanes)->ArgName("lanes")->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);

// Per-step time of each controller structure in the lane kernel, 16 lanes on one thread, on
// 400 rows that hold the pole for the whole two seconds as tuned ones do: generation twenty's
// rows (those of BM_Lanes) for the breakpoints' fuzzy part, with gains of 1 where the structure
// has them; for pd gains around a tuned pair, for sugeno the planes of those gains; kf 0.05.
void BM_Structure(benchmark::State& state) {
    const ControllerStructure& structure = *controller_structures()[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(structure.name());
    PopulationStore pop = generation_twenty();
    const ControllerKind kind = structure.kind();
    const std::string name = structure.name();
    for (int r = 0; r < pop.size(); ++r) {
        const double ke = 80 + r % 20;
        const double kde = 5 + 0.2 * (r % 7);
        if (name.rfind("pd", 0) == 0) {
            pop[r] = ParameterSet{};
            pop[r][0] = ke;
            pop[r][1] = kde;
        } else if (name.rfind("sugeno", 0) == 0) {
            const double pe[5] = {-0.3, -0.1, 0, 0.1, 0.3};
            const double pr[5] = {-3, -1, 0, 1, 3};
            pop[r] = ParameterSet{};
            for (int i = 0; i < 5; ++i) {
                pop[r][static_cast<std::size_t>(i)] = pe[i];
                pop[r][static_cast<std::size_t>(5 + i)] = pr[i];
                for (int j = 0; j < 5; ++j) {
                    pop[r][static_cast<std::size_t>(parameter_slot(10 + 5 * i + j))] = -(ke * pe[i] + kde * pr[j]);
                }
            }
        }
        if (kind.gains >= 0) {
            for (int g = 0; g < 3; ++g) {
                pop[r][static_cast<std::size_t>(kind.gains + g)] = 1.0;
            }
        }
        if (kind.estimate >= 0) {
            pop[r][static_cast<std::size_t>(kind.estimate)] = 0.05;
        }
    }
    long steps = 0;
    for (auto _ : state) {
        RangeFeed feed(0, pop.size());
        steps += simulate_rows(pop.data(), feed, 16, kNoStop, nullptr, chosen_kernel(), structure.kind());
    }
    state.counters["ns_per_step"] =
        benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Structure)->ArgName("structure")->DenseRange(0, static_cast<int>(controller_structures().size()) - 1)
    ->Unit(benchmark::kMillisecond);

// The same rows scored over a scenario set, 8 or 16 lanes on one thread: the (row, scenario)
// kernel with its per-lane plant, noise, clamp and metrics. Set 0 is the nominal run alone
// (the same trajectories as BM_Lanes, so the difference is the kernel's own), set 1 twenty
// drawn scenarios of 5 s.
void BM_Pairs(benchmark::State& state) {
    PopulationStore pop = generation_twenty();
    const ScenarioObjective objective{state.range(0) == 0 ? nominal_scenarios() : robust_scenarios(20, 1),
                                      ScoreWeights{0, 1, 0.01}, Aggregate{}, {}, {}};
    Scorer pairs(1, static_cast<int>(state.range(1)));
    pairs.set_objective(&objective, 400);
    long steps = 0;
    for (auto _ : state) {
        steps += pairs.score(pop, 0, pop.size());
    }
    state.counters["ns_per_step"] =
        benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Pairs)->ArgNames({"set", "lanes"})->Args({0, 8})->Args({1, 8})->Args({0, 16})->Args({1, 16})->Unit(benchmark::kMillisecond);

// BM_Pairs' rows over its twenty drawn scenarios with requirements, on one thread: each pair
// simulated and measured as an assessment does, then each row's statistics and standing.
void BM_JudgedPairs(benchmark::State& state) {
    using M = ScenarioMetrics;
    PopulationStore pop = generation_twenty();
    const ScenarioObjective objective{robust_scenarios(20, 1), ScoreWeights{0, 1, 0.01}, Aggregate{},
                                      {Requirement{&M::fell, Statistic::count, 0, Relation::equal, 0},
                                       Requirement{&M::settling_time, Statistic::percentile, 99, Relation::at_most, 0.5},
                                       Requirement{&M::peak_force, Statistic::max, 0, Relation::at_most, 120},
                                       Requirement{&M::residual, Statistic::percentile, 99, Relation::at_most, 0.005}},
                                      {}};
    Scorer judged(1);
    judged.set_objective(&objective, 400);
    long steps = 0;
    for (auto _ : state) {
        steps += judged.score(pop, 0, pop.size());
    }
    state.counters["ns_per_step"] =
        benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_JudgedPairs)->Unit(benchmark::kMillisecond);

// An assessment: the best row of a short tuning run over 1000 drawn scenarios of 5 s each,
// simulated and measured on one thread.
void BM_Assessment(benchmark::State& state) {
    const ParameterSet row = generation_twenty()[0];
    const std::vector<Scenario> scenarios = robust_scenarios(1000, 1);
    long steps = 0;
    for (const Scenario& s : scenarios) {
        steps += scenario_steps(s.duration);
    }
    long simulated = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(assess(row, scenarios, kDefaultBand));
        simulated += steps;
    }
    state.counters["ns_per_step"] =
        benchmark::Counter(static_cast<double>(simulated), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Assessment)->Unit(benchmark::kMillisecond);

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
BENCHMARK(BM_Ranking)->Arg(1000)->Arg(4000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// The same ranked feasibility first: a third of the rows meet every requirement, the others
// miss by one of ten violations.
void BM_RankingFeasibilityFirst(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    PopulationStore pop(n);
    pop.keep_standing();
    RandomSource random;
    random.seed(3);
    RankScratch order;
    for (auto _ : state) {
        for (int r = 0; r < n; ++r) {
            pop[r][kCostSlot] = random.next() % 1000;
            const unsigned miss = random.next() % 15;
            pop.standing(r) = miss < 5 ? kMeetsAll : 0.1 * miss;
        }
        rank_population(pop, order);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_RankingFeasibilityFirst)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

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
        state_.run.settings = Settings{static_cast<int>(rows), 1, 1, 1000};
        state_.folder = ".";
        state_.run.best_costs.assign(1000, 0.5);
        state_.run.rows = rows_.data();
        state_.run.row_count = rows;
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
        if (write_checkpoint(fixture.path(), fixture.state())) {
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
    if (write_checkpoint(fixture.path(), fixture.state())) {
        state.SkipWithError("the checkpoint could not be written");
        return;
    }
    std::vector<ParameterSet> rows(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        CheckpointReader reader(fixture.path());
        reader.read_rows(rows.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0) *
                            static_cast<std::int64_t>(kCheckpointRowSize));
}
BENCHMARK(BM_CheckpointRead)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
// Simulation steps of a whole run at these settings, with or without the early stop.
long run_steps(const Settings& settings, bool early_stop) {
    TuningRun run(settings);
    run.set_early_stop(early_stop);
    Scorer scorer(1);
    GeneticAlgorithm(run, 1, scorer, Sinks{});
    return run.simulation_steps();
}

// A whole run, seed 1, with the report's re-runs but no output: pop, mutation = new_pop,
// generations, threads (0: one per CPU the process may use), lanes, early stop (1 on, 0 off).
void BM_Run(benchmark::State& state) {
    const int pop = static_cast<int>(state.range(0));
    const int fresh = static_cast<int>(state.range(1));
    const Settings settings{pop, fresh, fresh, static_cast<int>(state.range(2))};
    const bool early_stop = state.range(5) != 0;
    Scorer scorer(static_cast<int>(state.range(3)), static_cast<int>(state.range(4)));
    long steps = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        TuningRun run(settings);
        run.set_early_stop(early_stop);
        GeneticAlgorithm(run, 1, scorer, Sinks{});
        steps += run.simulation_steps();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    }
    // The share of the wall time spent outside the scoring of rows: building, ranking, the
    // report's re-runs, waking and waiting.
    state.counters["serial_share"] = 1.0 - scorer.seconds_scoring() / seconds;
    state.counters["ns_per_step"] =
        benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    if (early_stop) {
        state.counters["steps_saved"] = 1.0 - static_cast<double>(run_steps(settings, true)) /
                                                  static_cast<double>(run_steps(settings, false));
    }
}
BENCHMARK(BM_Run)
    ->ArgNames({"pop", "new", "gens", "threads", "lanes", "stop"})
    ->Args({400, 40, 100, 1, 16, 1})
    ->Args({400, 40, 200, 1, 16, 1})
    ->Args({4000, 400, 30, 15, 16, 1})
    ->Args({400, 40, 100, 1, 16, 0})
    ->Args({400, 40, 100, 1, 1, 0})
    ->Args({4000, 400, 30, 1, 16, 1})
    ->Args({4000, 400, 30, 1, 1, 0})
    ->Args({4000, 400, 100, 0, 16, 1})
    ->Args({20, 4, 200, 0, 16, 1})
    ->Args({4000, 400, 30, 1, 1, 1})
    ->Args({4000, 400, 30, 1, 2, 1})
    ->Args({4000, 400, 30, 1, 4, 1})
    ->Args({4000, 400, 30, 1, 8, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace fuzzytune

BENCHMARK_MAIN();
