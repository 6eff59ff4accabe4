// Runs every search method and the built-in GA at several settings for a number of seeds and
// evaluation budgets, and prints the median, best and worst final cost per setting and budget
// as a Markdown table. Usage: compare_methods [--budgets A,B,...] [--seeds N] [--jobs N]
//                                            [--only NAME,...]
// With --front, the multi-objective methods instead, cost against effort (both the mean over
// robust:100), population 100 for --generations G (200): the final front's hypervolume from
// one reference point for every run (the largest of the runs' own), against the best found.
//        compare_methods --front [--generations G] [--seeds N] [--jobs N]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "plant/ScenarioSets.hpp"
#include "search/MakeRun.hpp"
#include "search/Methods.hpp"
#include "search/SearchRun.hpp"
#include "tuner/GeneticAlgorithm.hpp"
#include "tuner/TuningRun.hpp"

using namespace fuzzytune;

namespace {
// One table entry of the budget comparison. Its method text goes whole to parse_method, with the
// options after the colon, while main uses the part before the colon to tell the GA from the
// library methods and to apply --only. The GA takes its size, mutants and immigrants from here;
// the other methods take only the population, so their entries leave the last two fields at 0.
struct Setting {
    std::string method;  // NAME[:key=value,...]
    int population;
    int mutants = 0;     // the GA's only
    int immigrants = 0;
};

// Turns the evaluation budget into a generation count before the run is built. What is left after
// the starting rows is divided by the rows a generation rewrites, and the integer division drops a
// last generation that would not fit whole. The count is not clamped, so the budget must cover at
// least one generation.
double run_ga(const Setting& setting, long long budget, std::uint32_t seed) {
    // The 1 only fills the generation count until the block layout, which the real count depends
    // on, is known.
    Settings s{setting.population, setting.mutants, setting.immigrants, 1};
    const Blocks blocks(s);
    s.iteration = static_cast<int>((budget - blocks.half) / (blocks.pop_size - blocks.first_written()));
    TuningRun run(s);
    Scorer scorer(1);
    Sinks none;
    GeneticAlgorithm(run, seed, scorer, none);
    return run.best_costs().back();
}

// Evaluations per generation of a method at a population, from a short run.
double per_generation(const MethodChoice& method, int population) {
    // These methods are counted at one evaluation per row of the population, without a probe run.
    if (!method_resumes(method.name)) {
        return population;
    }
    constexpr int kProbe = 5;
    SearchRun run(Settings{population, 0, 0, kProbe}, method);
    Scorer scorer(1);
    Sinks none;
    run_generations(run, 1, scorer, none);
    // The starting population is taken off first, so only the generations' own evaluations are
    // averaged. At population 40, a total of 240 would give (240 - 40) / 5 = 40. The result stays
    // a double because the average need not be whole.
    return static_cast<double>(run.evaluations() - population) / kProbe;
}

double run_method(const Setting& setting, double per_gen, long long budget, std::uint32_t seed) {
    const MethodChoice method = parse_method(setting.method);
    // With population 40, 40 evaluations per generation and a budget of 20000 this gives 19960 /
    // 40 = 499 generations. The floor of 1 keeps a small budget from asking for none, at the price
    // of spending more than that budget.
    const int generations = std::max(1, static_cast<int>((budget - setting.population) / per_gen));
    SearchRun run(Settings{setting.population, 0, 0, generations}, method);
    Scorer scorer(1);
    Sinks none;
    run_generations(run, seed, scorer, none);
    return run.best_costs().back();
}

std::string label(const Setting& s) {
    if (s.method == "ga") {
        return "ga " + std::to_string(s.population) + "/" + std::to_string(s.mutants) + "/" +
               std::to_string(s.immigrants);
    }
    return s.method + " (population " + std::to_string(s.population) + ")";
}

// Splits on commas and keeps empty pieces, which atoll reads as 0: "20000,200000" gives two
// values, "20000," gives 20000 and 0, and an empty text gives a single 0.
std::vector<long long> numbers(const std::string& text) {
    std::vector<long long> values;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t comma = text.find(',', start);
        // For the last piece comma is npos, and substr cuts the oversized length at the end of the
        // text.
        values.push_back(std::atoll(text.substr(start, comma - start).c_str()));
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    return values;
}
// What is kept of one run once the run itself is gone: its own copy of the final front and its
// wall time.
struct FrontResult {
    ParetoFront front;
    double seconds = 0;
};

FrontResult run_front(const std::string& method, const ScenarioObjective& objective, int generations,
                      std::uint32_t seed) {
    // The clock starts before make_run, so the time covers building the run as well as its
    // generations.
    const auto started = std::chrono::steady_clock::now();
    const std::unique_ptr<Run> run =
        make_run(Settings{100, 0, 0, generations}, parse_method(method), kDrawRanges, 2);
    Scorer scorer(1);
    // The scorer is given the address of an objective that compare_fronts owns and all workers
    // share, so it has to outlive every run.
    scorer.set_objective(&objective, 100);
    Sinks none;
    run_generations(*run, seed, scorer, none);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    return {*run->front(), took.count()};
}

// Workers fill results, and after the join the main thread does the rest in two passes: first the
// common reference point, then the volumes measured from it. Needs at least one seed and one job,
// since the table reads the first and last volume of each method.
int compare_fronts(int generations, int seeds, int jobs) {
    ScenarioObjective objective{robust_scenarios(100, 1), ScoreWeights{}, Aggregate{}, {}, {}};
    objective.objectives = {ObjectiveMeasure{}, ObjectiveMeasure{&ScenarioMetrics::effort, Aggregate{}, 0}};
    const std::vector<std::string> methods = {"nsga2", "moead", "nspso", "maco"};
    std::vector<std::vector<FrontResult>> results(methods.size());
    std::mutex mutex;
    std::atomic<std::size_t> next{0};
    const std::size_t total = methods.size() * static_cast<std::size_t>(seeds);
    std::vector<std::thread> threads;
    for (int t = 0; t < jobs; ++t) {
        threads.emplace_back([&] {
            for (std::size_t j = next++; j < total; j = next++) {
                // The job number encodes method and seed: with 10 seeds, job 23 is method 2
                // (nspso) with seed 23 % 10 + 1 = 4.
                const std::size_t m = j / static_cast<std::size_t>(seeds);
                const auto seed = static_cast<std::uint32_t>(j % static_cast<std::size_t>(seeds) + 1);
                FrontResult result = run_front(methods[m], objective, generations, seed);
                // Taken only after the run has finished, so runs overlap and just the append is
                // serialized. Results therefore arrive in order of completion, not of seed.
                std::lock_guard<std::mutex> lock(mutex);
                results[m].push_back(std::move(result));
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // The largest value per coordinate over all runs, starting from 0. Hypervolumes can be
    // compared only when measured from the same point, so this must be complete before any volume
    // is computed.
    std::vector<double> reference(2, 0.0);
    for (const auto& runs : results) {
        for (const FrontResult& r : runs) {
            for (std::size_t k = 0; k < 2; ++k) {
                reference[k] = std::max(reference[k], r.front.reference()[k]);
            }
        }
    }
    std::vector<std::vector<double>> volumes(methods.size());
    double best = 0;
    for (std::size_t m = 0; m < methods.size(); ++m) {
        for (const FrontResult& r : results[m]) {
            // Works on a copy because the stored result is const and is read again for the front
            // sizes.
            ParetoFront front = r.front;
            front.set_reference(reference);
            volumes[m].push_back(front_hypervolume(front));
            best = std::max(best, volumes[m].back());
        }
        // A larger hypervolume is better, so after this ascending sort the worst run is at the
        // front and the best at the back, the reverse of the cost table in main.
        std::sort(volumes[m].begin(), volumes[m].end());
    }
    std::printf("cost.mean against effort.mean over robust:100, population 100, %d generations, seeds 1-%d;\n"
                "hypervolume from the reference point (%.6g, %.6g)\n\n",
                generations, seeds, reference[0], reference[1]);
    std::printf("| method | median hypervolume | best | worst | worst / best found | front size (median) | seconds per run |\n");
    std::printf("|---|---:|---:|---:|---:|---:|---:|\n");
    for (std::size_t m = 0; m < methods.size(); ++m) {
        const std::vector<double>& v = volumes[m];
        const std::size_t n = v.size();
        std::vector<double> sizes;
        double seconds = 0;
        for (const FrontResult& r : results[m]) {
            sizes.push_back(static_cast<double>(r.front.entries().size()));
            seconds += r.seconds;
        }
        std::sort(sizes.begin(), sizes.end());
        // Expects sorted, non-empty input. For 10 values it averages those at indices 4 and 5.
        const auto median = [](const std::vector<double>& x) {
            const std::size_t k = x.size();
            return k % 2 == 1 ? x[k / 2] : (x[k / 2 - 1] + x[k / 2]) / 2;
        };
        std::printf("| %s | %.6g | %.6g | %.6g | %.4f | %.0f | %.1f |\n", methods[m].c_str(), median(v), v.back(),
                    v.front(), v.front() / best, median(sizes), seconds / static_cast<double>(n));
    }
    return 0;
}
}  // namespace

int main(int argc, char** argv) {
    std::vector<long long> budgets = {20000, 200000};
    int seeds = 10;
    // hardware_concurrency may return 0 when the count is unknown, and at least one worker is
    // needed.
    int jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    std::string only;
    bool fronts = false;
    int generations = 200;
    // A separate pass, because the loop below stops before the last argument and would miss a
    // trailing --front.
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--front") {
            fronts = true;
        }
    }
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--front") {
            // --front has no value, so stepping back turns the loop's advance of two into one.
            // Every other argument here is taken as an option followed by its value.
            --i;
            continue;
        }
        if (option == "--generations") {
            generations = std::atoi(argv[i + 1]);
        }
        if (option == "--budgets") {
            budgets = numbers(argv[i + 1]);
        } else if (option == "--seeds") {
            seeds = std::atoi(argv[i + 1]);
        } else if (option == "--jobs") {
            jobs = std::atoi(argv[i + 1]);
        } else if (option == "--only") {
            // The commas at both ends let the later search match whole names: ",pso_gen," does not
            // contain ",pso,".
            only = "," + std::string(argv[i + 1]) + ",";
        }
    }
    if (fronts) {
        return compare_fronts(generations, seeds, jobs);
    }
    const std::vector<Setting> settings = {
        {"ga", 400, 40, 40},
        {"ga", 400, 300, 50},
        {"ga", 100, 75, 12},
        {"pso", 40},
        {"pso", 100},
        {"pso_gen", 40},
        {"pso_gen", 60},
        {"pso_gen", 100},
        {"pso", 60},
        {"sga", 100},
        {"de", 40},
        {"sade", 40},
        {"de1220", 40},
        {"cmaes", 40},
        {"xnes", 40},
        {"gaco", 100},
        {"bee_colony", 40},
        {"sea", 10},
        {"simulated_annealing", 10},
    };
    struct Job {
        std::size_t setting;
        std::size_t budget;
        std::uint32_t seed;
    };
    std::vector<Job> work;
    std::vector<double> per_gen(settings.size(), 0);
    for (std::size_t s = 0; s < settings.size(); ++s) {
        const std::string name = settings[s].method.substr(0, settings[s].method.find(':'));
        if (!only.empty() && only.find("," + name + ",") == std::string::npos) {
            continue;
        }
        if (name != "ga") {
            // Measured once per setting before the workers start, which then only read per_gen.
            // The GA's entry stays 0 and is not used.
            per_gen[s] = per_generation(parse_method(settings[s].method), settings[s].population);
        }
        for (std::size_t b = 0; b < budgets.size(); ++b) {
            for (int seed = 1; seed <= seeds; ++seed) {
                work.push_back({s, b, static_cast<std::uint32_t>(seed)});
            }
        }
    }
    // Indexed by setting, then budget. Settings left out by --only keep their empty lists, so
    // indices stay aligned with settings.
    std::vector<std::vector<std::vector<double>>> costs(
        settings.size(), std::vector<std::vector<double>>(budgets.size()));
    std::vector<std::vector<double>> seconds(settings.size(), std::vector<double>(budgets.size(), 0));
    std::mutex mutex;
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < jobs; ++t) {
        threads.emplace_back([&] {
            // Each fetch of the atomic counter hands out a different index, so no job runs twice,
            // and a worker ends at its first index past the list.
            for (std::size_t j = next++; j < work.size(); j = next++) {
                const Job& job = work[j];
                const Setting& setting = settings[job.setting];
                const auto started = std::chrono::steady_clock::now();
                const double cost = setting.method == "ga"
                                        ? run_ga(setting, budgets[job.budget], job.seed)
                                        : run_method(setting, per_gen[job.setting], budgets[job.budget], job.seed);
                const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
                // One lock covers both the cost list and the time total, and it is not held during
                // the run.
                std::lock_guard<std::mutex> lock(mutex);
                costs[job.setting][job.budget].push_back(cost);
                seconds[job.setting][job.budget] += took.count();
            }
        });
    }
    // After the joins the results are read without the lock.
    for (std::thread& thread : threads) {
        thread.join();
    }
    std::printf("| method | evaluations | median | best | worst | seconds per run |\n");
    std::printf("|---|---:|---:|---:|---:|---:|\n");
    // Budget is the outer loop, so all methods at the same budget stand together.
    for (std::size_t b = 0; b < budgets.size(); ++b) {
        for (std::size_t s = 0; s < settings.size(); ++s) {
            std::vector<double>& c = costs[s][b];
            if (c.empty()) {
                continue;
            }
            // Lower cost is better, so ascending order puts the best run first. It also makes the
            // table independent of the order in which the workers finished.
            std::sort(c.begin(), c.end());
            const std::size_t n = c.size();
            const double median = n % 2 == 1 ? c[n / 2] : (c[n / 2 - 1] + c[n / 2]) / 2;
            // The last column is the mean wall time of a run while other jobs may be running
            // beside it, so it can change with --jobs.
            std::printf("| %s | %lld | %.3f | %.3f | %.3f | %.2f |\n", label(settings[s]).c_str(), budgets[b], median,
                        c.front(), c.back(), seconds[s][b] / static_cast<double>(n));
        }
    }
    return 0;
}
