#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "base/Failure.hpp"
#include "plant/Model_Pendulum.hpp"
#include "plant/ScenarioObjective.hpp"
#include "plant/ScenarioSets.hpp"
#include "search/Evaluations.hpp"
#include "search/MakeRun.hpp"
#include "search/Methods.hpp"
#include "search/SearchRun.hpp"
#include "tuner/Ranking.hpp"
#include "tuner/RunDriver.hpp"
#include "fuzzy/Reorder.hpp"

namespace fuzzytune {
namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A point inside the bounds whose groups do not ascend.
std::vector<double> shuffled_points(int count, unsigned seed) {
    std::mt19937 engine(seed);
    std::vector<double> points;
    const double half_widths[3] = {5, 1, 50};
    for (int r = 0; r < count; ++r) {
        for (int k = 0; k < kBreakpointCount; ++k) {
            std::uniform_real_distribution<double> u(-half_widths[k / kGroupSize], half_widths[k / kGroupSize]);
            points.push_back(u(engine));
        }
    }
    return points;
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(SearchScoring, APointIsScoredAsItsRowWithEachGroupAscending) {
    const std::vector<double> point = shuffled_points(1, 3);
    ParameterSet row{};
    std::copy(point.begin(), point.end(), row.begin());
    reorder_groups(row);
    Evaluations evaluations;
    const double cost = evaluations.score_one(point.data());
    EXPECT_TRUE(same_bits(cost, search_cost(Model_Pendulum(row))));
    EXPECT_EQ(evaluations.best().best(), (ParameterSet{row[0], row[1], row[2], row[3], row[4], row[5], row[6],
                                                      row[7], row[8], row[9], row[10], row[11], row[12], row[13],
                                                      row[14], row[15], row[16], row[17], row[18], row[19],
                                                      row[20], Model_Pendulum(row)}));
    EXPECT_EQ(evaluations.count(), 1);
    EXPECT_EQ(search_cost(kNan), std::numeric_limits<double>::infinity());
}

TEST(SearchScoring, BatchesGiveTheSameCostsAndBestRowsOnEveryThreadCount) {
    constexpr int kRows = 100;  // above the scorer's sharing threshold
    const std::vector<double> points = shuffled_points(kRows, 11);
    Evaluations one_by_one;
    std::vector<double> expected(kRows);
    for (int r = 0; r < kRows; ++r) {
        expected[r] = one_by_one.score_one(points.data() + r * kBreakpointCount);
    }
    for (int threads : {1, 4}) {
        Scorer scorer(threads);
        Evaluations batch;
        batch.attach(&scorer);
        std::vector<double> costs(kRows);
        batch.score_batch(points.data(), kRows, costs.data());
        for (int r = 0; r < kRows; ++r) {
            ASSERT_TRUE(same_bits(costs[r], expected[r])) << "row " << r << ", " << threads << " threads";
        }
        EXPECT_EQ(batch.count(), kRows);
        EXPECT_EQ(batch.best().best(), one_by_one.best().best());
        EXPECT_EQ(batch.best().second(), one_by_one.best().second());
    }
}

// Points noted while recording cost nothing and count nothing; once scored ahead, each is
// answered from its batch in any order, the same bits as scored on its own, with the
// evaluations counted as asked; a point not noted is simulated then. Over a scenario set too.
TEST(SearchScoring, PointsScoredAheadAreAnsweredAsScoredOneByOne) {
    const std::vector<double> points = shuffled_points(40, 5);
    const ScenarioObjective objective{robust_scenarios(6, 2), ScoreWeights{0, 2, 0.01}, {}, {}, {}};
    for (const ScenarioObjective* over : {static_cast<const ScenarioObjective*>(nullptr), &objective}) {
        Scorer scorer(3);
        scorer.set_objective(over, 40);
        Evaluations direct;
        direct.attach(&scorer);
        Evaluations ahead;
        ahead.attach(&scorer);
        ahead.start_recording();
        for (int r = 0; r < 30; ++r) {
            EXPECT_EQ(ahead.score_one(points.data() + r * kBreakpointCount), 0.0);
        }
        EXPECT_EQ(ahead.stop_recording(), 30u);
        EXPECT_EQ(ahead.count(), 0);
        ahead.score_recorded();
        // Asked for backwards, then the ten never noted.
        for (int r = 39; r >= 0; --r) {
            const int i = r < 30 ? 29 - r : r;
            const double* point = points.data() + i * kBreakpointCount;
            ASSERT_TRUE(same_bits(ahead.score_one(point), direct.score_one(point))) << i;
        }
        EXPECT_EQ(ahead.count(), 40);
        EXPECT_EQ(ahead.best().best(), direct.best().best());
        EXPECT_EQ(ahead.best().second(), direct.best().second());
    }
}

TEST(SearchScoring, BestTwoKeepsTheTwoBestDistinctRowsEarlierFirstOnTies) {
    const auto row = [](double first, double cost) {
        ParameterSet r{};
        r[0] = first;
        r[kCostSlot] = cost;
        return r;
    };
    struct Case {
        const char* what;
        std::vector<ParameterSet> offered;
        double best_first, second_first;
    };
    const std::vector<Case> cases = {
        {"one row stands for both", {row(1, 5)}, 1, 1},
        {"a lower cost takes row 0", {row(1, 5), row(2, 3)}, 2, 1},
        {"a tie keeps the earlier row", {row(1, 5), row(2, 5), row(3, 5)}, 1, 2},
        {"the same breakpoints again are one row", {row(1, 5), row(1, 5), row(2, 9)}, 1, 2},
        {"not a number ranks behind every cost", {row(1, kNan), row(2, 1e9)}, 2, 1},
        {"a better row pushes row 0 to row 1", {row(1, 5), row(2, 7), row(3, 1)}, 3, 1},
        {"row 1 is replaced by a better one only", {row(1, 1), row(2, 7), row(3, 9), row(4, 6)}, 1, 4},
    };
    for (const Case& c : cases) {
        BestTwo best;
        for (const ParameterSet& r : c.offered) {
            best.offer(r);
        }
        EXPECT_EQ(best.best()[0], c.best_first) << c.what;
        EXPECT_EQ(best.second()[0], c.second_first) << c.what;
    }
}

// Scored against requirements: the best two by the ranking rule, and the value a method
// minimises in the order of that rule.
TEST(SearchScoring, RequirementsPutRowsThatMeetThemFirstForTheBestTwoAndTheMethods) {
    const auto row = [](double first, double cost) {
        ParameterSet r{};
        r[0] = first;
        r[kCostSlot] = cost;
        return r;
    };
    BestTwo best;
    best.offer(row(1, 2), 0.5);       // misses
    best.offer(row(2, 9), kMeetsAll);  // meets them, at a higher cost
    best.offer(row(3, 1), 0.2);       // misses by less, at the lowest cost
    best.offer(row(4, 8), kMeetsAll);  // meets them, cheaper than row 2
    EXPECT_EQ(best.best()[0], 4);
    EXPECT_EQ(best.second()[0], 2);
    EXPECT_EQ(best.best_standing(), kMeetsAll);

    // (cost, standing) in the order of ranks_before; search_value never reverses it.
    const std::pair<double, double> ordered[] = {
        {0, kMeetsAll}, {0.5, kMeetsAll}, {300, kMeetsAll}, {1e300, kMeetsAll}, {kInf, kMeetsAll}, {kNan, kMeetsAll},
        {0, 0},         {5, 0},           {0, 0.25},        {0, 2},             {0, 1e6},
    };
    for (std::size_t i = 0; i + 1 < std::size(ordered); ++i) {
        const auto [c, s] = ordered[i];
        const auto [next_c, next_s] = ordered[i + 1];
        ASSERT_FALSE(ranks_before(next_c, next_s, c, s)) << i;
        EXPECT_LE(search_value(c, s), search_value(next_c, next_s)) << i;
        EXPECT_TRUE(std::isfinite(search_value(c, s))) << i;
    }
    EXPECT_LT(search_value(1e300, kMeetsAll), search_value(0, 0)) << "any row meeting them before any other";
    EXPECT_LT(search_value(0.5, kMeetsAll), search_value(300, kMeetsAll));
    EXPECT_LT(search_value(0, 0.25), search_value(0, 2));
}

TEST(SearchMethods, ChoicesReadBackAsTyped) {
    for (const std::string text : {"ga", "pso", "pso:omega=0.5,variant=6", "de1220:allowed_variants=2/3",
                                   "cmaes:force_bounds=true,sigma0=0.3", "sga:crossover=sbx",
                                   "simulated_annealing:n_T_adj=3"}) {
        EXPECT_EQ(parse_method(text).text(), text);
    }
    EXPECT_TRUE(parse_method("ga").is_ga());
    EXPECT_FALSE(parse_method("sea").is_ga());
}

TEST(SearchMethods, BadChoicesAreRefusedNamingWhatIsWrong) {
    struct Case {
        const char* text;
        const char* named;
    };
    for (const Case& c : std::vector<Case>{
             {"nelder", "unknown method 'nelder'"},
             {"", "unknown method ''"},
             {"pso:omegaa=1", "no parameter 'omegaa'"},
             {"sea:x=1", "no parameter 'x' (it has none)"},
             {"pso:omega=fast", "omega=fast: the value must be a finite number"},
             {"pso:omega=nan", "omega=nan"},
             {"de:variant=-1", "variant=-1: the value must be a whole number"},
             {"pso:omega", "'omega' is not key=value"},
             {"pso:omega=0.5,omega=0.6", "'omega' is given twice"},
             {"de:gen=5", "'gen' is set by --generations"},
             {"pso:seed=5", "'seed' is set by --seed"},
             {"de:variant=99", "method 'de': "},  // the library's own range check
             {"sga:selection=roulette", "method 'sga': "},
         }) {
        try {
            parse_method(c.text);
            ADD_FAILURE() << c.text << " was taken";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.status(), kExitUsage) << c.text;
            EXPECT_NE(std::string(failure.what()).find(c.named), std::string::npos) << failure.what();
            EXPECT_EQ(std::string(failure.what()).find("where:"), std::string::npos) << failure.what();
        }
    }
}

TEST(SearchMethods, HelpListsEveryParameterWithItsDefault) {
    const std::string help = method_help("pso");
    for (const char* line : {"omega=0.7298", "eta1=2.05", "neighb_param=4", "--checkpoint is refused"}) {
        EXPECT_NE(help.find(line), std::string::npos) << line;
    }
    EXPECT_NE(method_help("cmaes").find("take it up exactly"), std::string::npos);
    EXPECT_THROW(method_help("nope"), Failure);
}

TEST(SearchMethods, APopulationTheMethodCannotUseIsRefusedBeforeTheRun) {
    Settings settings{10, 0, 0, 5};
    try {
        check_method_fits(parse_method("gaco"), settings);  // 63 kernels from 10 rows
        ADD_FAILURE() << "gaco with 10 rows was taken";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.status(), kExitUsage);
        EXPECT_NE(std::string(failure.what()).find("population of 10"), std::string::npos) << failure.what();
    }
    EXPECT_NO_THROW(check_method_fits(parse_method("gaco:ker=10"), settings));
    EXPECT_NO_THROW(check_method_fits(parse_method("pso"), settings));
}

// Every generation's record as the sinks see it.
class Recorder : public GenerationSink {
public:
    void generation_done(const GenerationRecord& record) override {
        generations.push_back(record.generation);
        best.push_back(record.best);
        EXPECT_EQ(record.best[kCostSlot], record.best_costs.back());
        EXPECT_TRUE(same_bits(record.best_rerun, record.best[kCostSlot]));
    }
    void run_ended(const RunEnd&) override { ++ends; }

    std::vector<int> generations;
    std::vector<ParameterSet> best;
    int ends = 0;
};

struct Finished {
    std::vector<double> best_costs;
    ParameterSet best;
    long long evaluations;
    RunOutcome outcome;
};

Finished run_method(const std::string& method, const Settings& settings, int threads, const StoppingRules& rules = {},
                    Recorder* recorder = nullptr, bool scores_ahead = true) {
    const std::unique_ptr<Run> run = make_run(settings, parse_method(method));
    if (auto* search = dynamic_cast<SearchRun*>(run.get())) {
        search->set_scores_ahead(scores_ahead);
    }
    Scorer scorer(threads);
    Sinks sinks;
    auto owned = std::make_unique<Recorder>();
    Recorder* seen = owned.get();
    sinks.push_back(std::move(owned));
    const RunOutcome outcome = run_generations(*run, 7, scorer, sinks, rules);
    if (recorder != nullptr) {
        *recorder = *seen;
    }
    return {run->best_costs(), run->best(), run->evaluations(), outcome};
}

// Every method of the registry, the built-in GA among them, as these tests choose it: gaco
// with fewer kernels than its default, for their populations of 20 and 60.
std::vector<std::string> every_method() {
    std::vector<std::string> choices;
    for (const std::string& name : method_names()) {
        // The multi-objective methods need objectives: MultiObjective's tests run them.
        if (!method_multi_objective(name)) {
            choices.push_back(name == "gaco" ? "gaco:ker=20" : name);
        }
    }
    return choices;
}

// Population 60: above the scorer's sharing threshold. The mutants and immigrants are the
// built-in GA's; the other methods leave them unused.
TEST(SearchRunLoop, EveryMethodGivesTheSameRunOnOneAndManyThreadsAndImproves) {
    const Settings settings{60, 6, 6, 8};
    for (const std::string& method : every_method()) {
        Recorder recorder;
        const Finished one = run_method(method, settings, 1, {}, &recorder);
        const Finished many = run_method(method, settings, 5);
        ASSERT_EQ(one.best_costs.size(), 8u) << method;
        EXPECT_EQ(recorder.generations, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7})) << method;
        EXPECT_EQ(recorder.ends, 1) << method;
        EXPECT_EQ(one.outcome.reason, EndReason::finished) << method;
        EXPECT_EQ(std::memcmp(one.best_costs.data(), many.best_costs.data(), 8 * sizeof(double)), 0) << method;
        EXPECT_EQ(one.best, many.best) << method;
        EXPECT_EQ(one.evaluations, many.evaluations) << method;
        for (std::size_t g = 1; g < one.best_costs.size(); ++g) {
            EXPECT_LE(one.best_costs[g], one.best_costs[g - 1]) << method << " generation " << g;
        }
        for (int group = 0; group < kGroupCount; ++group) {
            for (int k = kGroupStarts[group]; k < kGroupStarts[group] + kGroupSize - 1; ++k) {
                EXPECT_LE(one.best[k], one.best[k + 1]) << method;
            }
        }
    }
}

// A structure of two parameters: every library method searches the two numbers within their
// box for every generation asked for (a method whose length is set in evaluations counts
// points of two), the same on every thread count, and the other slots stay 0.
TEST(SearchRunLoop, EveryLibraryMethodSearchesAnotherStructuresParameters) {
    const ControllerStructure& pd = *find_structure("pd");
    const SearchBox box{{{0, 200}, {0, 20}, {0, 20}}};
    const Settings settings{20, 0, 0, 5};
    for (const std::string& method : every_method()) {
        if (method == "ga") {
            EXPECT_THROW((void)make_run(settings, parse_method(method), box, 1, pd), std::logic_error);
            continue;
        }
        std::vector<ParameterSet> bests;
        for (int threads : {1, 3}) {
            const std::unique_ptr<fuzzytune::Run> run = make_run(settings, parse_method(method), box, 1, pd);
            Scorer scorer(threads);
            scorer.set_kind(pd.kind());
            Sinks none;
            run_generations(*run, 7, scorer, none);
            ASSERT_EQ(run->best_costs().size(), 5u) << method;
            const ParameterSet& best = run->best();
            EXPECT_TRUE(best[0] >= 0 && best[0] <= 200 && best[1] >= 0 && best[1] <= 20) << method;
            for (int k = 2; k < kCostSlot; ++k) {
                EXPECT_EQ(best[k], 0) << method << " slot " << k;
            }
            EXPECT_EQ(best[kCostSlot], Model_Pendulum(best, nullptr, pd.kind())) << method;
            bests.push_back(best);
        }
        EXPECT_EQ(bests[0], bests[1]) << method;
    }
}

// Scoring a generation's points ahead in one batch changes nothing but the speed: every
// generation's best rows, the costs and the evaluations are those of the run that simulates
// each point when the method asks for it (bee_colony asks for some points it chose from costs).
TEST(SearchRunLoop, ScoringAheadGivesTheSameRun) {
    const Settings settings{40, 0, 0, 6};
    for (const std::string& method : every_method()) {
        const std::string name = parse_method(method).name;
        if (!method_resumes(name) || own_run_maker(name) != nullptr) {
            continue;  // scoring ahead is for the library's methods that run a generation a call
        }
        for (int threads : {1, 4}) {
            Recorder plain_steps;
            Recorder ahead_steps;
            const Finished plain = run_method(method, settings, threads, {}, &plain_steps, false);
            const Finished ahead = run_method(method, settings, threads, {}, &ahead_steps, true);
            ASSERT_EQ(ahead.best_costs.size(), plain.best_costs.size()) << method;
            EXPECT_EQ(std::memcmp(ahead.best_costs.data(), plain.best_costs.data(),
                                  plain.best_costs.size() * sizeof(double)),
                      0)
                << method;
            EXPECT_EQ(ahead.evaluations, plain.evaluations) << method;
            EXPECT_EQ(ahead_steps.best, plain_steps.best) << method << ", " << threads << " threads";
        }
    }
}

TEST(SearchRunLoop, AMethodRunInOneCallHasAGenerationEveryPopulationOfEvaluations) {
    const Settings settings{20, 0, 0, 6};
    const Finished swarm = run_method("pso", settings, 1);
    EXPECT_EQ(swarm.evaluations, 20 * (1 + 6));
    // Annealing is cut at the last generation, whatever its schedule would still do.
    const Finished annealing = run_method("simulated_annealing:n_T_adj=50", settings, 1);
    EXPECT_EQ(annealing.best_costs.size(), 6u);
    EXPECT_EQ(annealing.evaluations, 20 * (1 + 6));
}

TEST(SearchRunLoop, StoppingRulesEndAMethodInsideItsCall) {
    const Settings settings{20, 0, 0, 200};
    const Finished reference = run_method("pso", settings, 1);
    StoppingRules rules;
    rules.target = reference.best_costs[9];
    Recorder recorder;
    const Finished stopped = run_method("pso", settings, 1, rules, &recorder);
    EXPECT_EQ(stopped.outcome.reason, EndReason::rule);
    EXPECT_EQ(stopped.outcome.rule, StopRule::target);
    const auto first_hit = std::find_if(reference.best_costs.begin(), reference.best_costs.end(),
                                        [&](double c) { return c <= *rules.target; });
    EXPECT_EQ(stopped.best_costs.size(), static_cast<std::size_t>(first_hit - reference.best_costs.begin()) + 1);
    EXPECT_EQ(recorder.ends, 1);

    rules = {};
    rules.stall = 3;
    const Finished stalled = run_method("de", settings, 1, rules);
    EXPECT_EQ(stalled.outcome.reason, EndReason::rule);
    EXPECT_EQ(stalled.outcome.rule, StopRule::stall);
}

// A small population over many generations: the best cost moves often enough that a state
// missing part of the method's memory shows within a few generations of the cut.
TEST(SearchRunLoop, ASavedStateGoesOnExactlyWhereverTheRunIsSplit) {
    const Settings settings{20, 2, 2, 100};
    std::mt19937 engine(5);
    for (const std::string& method : every_method()) {
        if (!method_resumes(parse_method(method).name)) {
            continue;
        }
        const Finished straight = run_method(method, settings, 1);
        // Cut at two random generations; each part runs in a fresh run from the saved state.
        std::uniform_int_distribution<int> cut(1, settings.iteration - 1);
        int first = cut(engine);
        int second = cut(engine);
        if (first > second) {
            std::swap(first, second);
        }
        SavedRun saved;
        std::vector<ParameterSet> rows;
        std::vector<double> costs;
        long long evaluations = 0;
        ParameterSet best{};
        for (int until : {first, second, settings.iteration}) {
            const std::unique_ptr<fuzzytune::Run> run =
                make_run(Settings{settings.pop_size, settings.mutation, settings.new_pop, until}, parse_method(method));
            if (!saved.best_costs.empty()) {
                if (ParameterSet* into = run->saved_rows()) {
                    std::copy(rows.begin(), rows.end(), into);
                }
                saved.settings = run->settings();
                run->restore(saved);
            }
            Scorer scorer(until % 2 == 0 ? 1 : 3);
            Sinks none;
            run_generations(*run, 7, scorer, none);
            saved = run->saved();
            rows.assign(saved.rows, saved.rows + saved.row_count);
            saved.rows = nullptr;
            costs = run->best_costs();
            evaluations = run->evaluations();
            best = run->best();
        }
        ASSERT_EQ(costs.size(), straight.best_costs.size()) << method;
        EXPECT_EQ(std::memcmp(costs.data(), straight.best_costs.data(), costs.size() * sizeof(double)), 0)
            << method << " cut after " << first << " and " << second;
        EXPECT_EQ(best, straight.best) << method;
        EXPECT_EQ(evaluations, straight.evaluations) << method;
    }
}

TEST(SearchRunLoop, AStateOfAnotherShapeIsRefused) {
    SearchRun run(Settings{60, 0, 0, 3}, parse_method("de"));
    Scorer scorer(1);
    Sinks none;
    run_generations(run, 7, scorer, none);
    SearchRun other(Settings{30, 0, 0, 6}, parse_method("de"));
    EXPECT_THROW(other.restore(7, run.best_costs(), run.saved_state()), Failure);
    EXPECT_THROW(other.restore(7, run.best_costs(), "not a state"), Failure);
}

}  // namespace
}  // namespace fuzzytune

namespace fuzzytune {
namespace {

struct FrontRun {
    std::vector<FrontEntry> entries;
    std::vector<double> hypervolumes;
    std::vector<double> reference;
    ParameterSet best;
};

FrontRun run_front(const std::string& method, const ScenarioObjective& objective, int threads) {
    const Settings settings{16, 0, 0, 4};
    const std::unique_ptr<Run> run = make_run(settings, parse_method(method), kDrawRanges, 2);
    Scorer scorer(threads);
    scorer.set_objective(&objective, settings.pop_size);
    run_generations(*run, 5, scorer, Sinks{});
    const ParetoFront* front = run->front();
    EXPECT_NE(front, nullptr) << method;
    if (front == nullptr) {
        return {};
    }
    return {front->entries(), front->hypervolumes(), front->reference(), run->best()};
}

// Two objectives, cost against effort, the area below the front's staircase summed
// independently of the library.
double staircase_area(std::vector<FrontEntry> entries, const std::vector<double>& reference) {
    std::sort(entries.begin(), entries.end(),
              [](const FrontEntry& a, const FrontEntry& b) { return a.objectives[0] < b.objectives[0]; });
    double area = 0;
    double ceiling = reference[1];
    for (const FrontEntry& e : entries) {
        if (e.objectives[0] < reference[0] && e.objectives[1] < ceiling) {
            area += (reference[0] - e.objectives[0]) * (ceiling - e.objectives[1]);
            ceiling = e.objectives[1];
        }
    }
    return area;
}

// Each multi-objective method on a small set: the same front and hypervolumes on one thread
// and on four; the front mutually non-dominated, each entry's values what the objective
// measures for its row, the best row an entry, the hypervolume never falling and the area
// below the front.
TEST(MultiObjective, EveryMethodGivesTheSameFrontOnOneAndManyThreads) {
    using M = ScenarioMetrics;
    ScenarioObjective objective{robust_scenarios(6, 2), ScoreWeights{0, 2, 0.01}, {}, {}, {}};
    objective.objectives = {ObjectiveMeasure{}, ObjectiveMeasure{&M::effort, Aggregate{AggregateKind::max, 1}, 0}};
    for (const std::string method : {"nsga2", "moead:neighbours=8", "nspso", "maco:ker=16"}) {
        const FrontRun one = run_front(method, objective, 1);
        const FrontRun many = run_front(method, objective, 4);
        ASSERT_FALSE(one.entries.empty()) << method;
        ASSERT_EQ(one.entries.size(), many.entries.size()) << method;
        for (std::size_t i = 0; i < one.entries.size(); ++i) {
            EXPECT_EQ(std::memcmp(&one.entries[i], &many.entries[i], sizeof(FrontEntry)), 0) << method << " " << i;
        }
        EXPECT_EQ(one.hypervolumes, many.hypervolumes) << method;
        EXPECT_EQ(one.hypervolumes.size(), 4u) << method;
        bool best_found = false;
        for (const FrontEntry& a : one.entries) {
            best_found = best_found || a.row == one.best;
            const std::vector<double> values = objective_values(a.row, objective);
            EXPECT_TRUE(same_bits(values[0], a.objectives[0]) && same_bits(values[1], a.objectives[1])) << method;
            for (const FrontEntry& b : one.entries) {
                EXPECT_FALSE(dominates(a.objectives.data(), b.objectives.data(), 2)) << method;
            }
        }
        EXPECT_TRUE(best_found) << method;
        for (std::size_t g = 1; g < one.hypervolumes.size(); ++g) {
            EXPECT_LE(one.hypervolumes[g - 1], one.hypervolumes[g]) << method;
        }
        const double area = staircase_area(one.entries, one.reference);
        EXPECT_NEAR(one.hypervolumes.back(), area, 1e-9 * area) << method;
    }
}

TEST(MultiObjective, AMethodOfSeveralObjectivesTakesOnlyAFittingPopulation) {
    EXPECT_TRUE(method_multi_objective("nsga2"));
    EXPECT_FALSE(method_multi_objective("pso"));
    const struct {
        const char* method;
        int pop_size;
        int objectives;
        const char* reason;
    } refused[] = {
        {"nsga2", 10, 2, "a multiple of 4"},
        {"nsga2", 4, 2, "a multiple of 4"},
        {"maco", 20, 2, "ker=63"},
        {"moead", 20, 2, "neighbours=20"},
        // The library's own reason: three objectives on a grid take 10, 15, 21 ... weights.
        {"moead:neighbours=5", 12, 3, "A size of 10 or 15 is possible"},
    };
    for (const auto& c : refused) {
        try {
            check_method_fits(parse_method(c.method), Settings{c.pop_size, 0, 0, 5}, c.objectives);
            ADD_FAILURE() << c.method << " with " << c.pop_size << " rows was taken";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.status(), kExitUsage);
            EXPECT_NE(std::string(failure.what()).find(c.reason), std::string::npos) << failure.what();
        }
    }
    EXPECT_NO_THROW(check_method_fits(parse_method("nsga2"), Settings{12, 0, 0, 5}, 2));
    EXPECT_NO_THROW(check_method_fits(parse_method("moead:neighbours=5"), Settings{15, 0, 0, 5}, 3));
}

}  // namespace
}  // namespace fuzzytune

namespace fuzzytune {
namespace {

// Cut at a random generation and taken up in a fresh run: the same front, hypervolumes, best
// costs and evaluations as the run in one piece, for each multi-objective method that resumes.
TEST(MultiObjective, ASavedStateGoesOnExactlyWhereverTheRunIsSplit) {
    using M = ScenarioMetrics;
    ScenarioObjective objective{robust_scenarios(4, 2), ScoreWeights{0, 2, 0.01}, {}, {}, {}};
    objective.objectives = {ObjectiveMeasure{}, ObjectiveMeasure{&M::peak_force, Aggregate{}, 90}};
    const Settings settings{16, 0, 0, 30};
    std::mt19937 engine(3);
    for (const std::string method : {"nsga2", "moead:neighbours=8", "nspso", "maco:ker=16"}) {
        if (!method_resumes(parse_method(method).name)) {
            continue;
        }
        const auto run_until = [&](int until, const SavedRun* from, int threads) {
            std::unique_ptr<fuzzytune::Run> run =
                make_run(Settings{settings.pop_size, 0, 0, until}, parse_method(method), kDrawRanges, 2);
            if (from != nullptr) {
                SavedRun taken = *from;
                taken.settings = run->settings();
                run->restore(taken);
            }
            Scorer scorer(threads);
            scorer.set_objective(&objective, settings.pop_size);
            run_generations(*run, 9, scorer, Sinks{});
            return run;
        };
        const std::unique_ptr<fuzzytune::Run> straight = run_until(settings.iteration, nullptr, 1);
        const int cut = std::uniform_int_distribution<int>(1, settings.iteration - 1)(engine);
        const SavedRun first = run_until(cut, nullptr, 3)->saved();
        const std::unique_ptr<fuzzytune::Run> resumed = run_until(settings.iteration, &first, 2);
        EXPECT_EQ(resumed->best_costs(), straight->best_costs()) << method << " cut after " << cut;
        EXPECT_EQ(resumed->evaluations(), straight->evaluations()) << method;
        EXPECT_EQ(resumed->front()->hypervolumes(), straight->front()->hypervolumes()) << method;
        ASSERT_EQ(resumed->front()->entries().size(), straight->front()->entries().size()) << method;
        EXPECT_EQ(resumed->best(), straight->best()) << method;
        EXPECT_EQ(resumed->saved().method_state, straight->saved().method_state) << method;
    }
}

}  // namespace
}  // namespace fuzzytune
