// Runs every search method and the built-in GA at several settings for a number of seeds and
// evaluation budgets, and prints the median, best and worst final cost per setting and budget
// as a Markdown table. Usage: compare_methods [--budgets A,B,...] [--seeds N] [--jobs N]
//                                            [--only NAME,...]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "search/Methods.hpp"
#include "search/SearchRun.hpp"
#include "tuner/GeneticAlgorithm.hpp"
#include "tuner/TuningRun.hpp"

using namespace fuzzytune;

namespace {
struct Setting {
    std::string method;  // NAME[:key=value,...]
    int population;
    int mutants = 0;     // the GA's only
    int immigrants = 0;
};

double run_ga(const Setting& setting, long long budget, std::uint32_t seed) {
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
    if (!method_resumes(method.name)) {
        return population;
    }
    constexpr int kProbe = 5;
    SearchRun run(Settings{population, 0, 0, kProbe}, method);
    Scorer scorer(1);
    Sinks none;
    run_generations(run, 1, scorer, none);
    return static_cast<double>(run.evaluations() - population) / kProbe;
}

double run_method(const Setting& setting, double per_gen, long long budget, std::uint32_t seed) {
    const MethodChoice method = parse_method(setting.method);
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

std::vector<long long> numbers(const std::string& text) {
    std::vector<long long> values;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t comma = text.find(',', start);
        values.push_back(std::atoll(text.substr(start, comma - start).c_str()));
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    return values;
}
}  // namespace

int main(int argc, char** argv) {
    std::vector<long long> budgets = {20000, 200000};
    int seeds = 10;
    int jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    std::string only;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--budgets") {
            budgets = numbers(argv[i + 1]);
        } else if (option == "--seeds") {
            seeds = std::atoi(argv[i + 1]);
        } else if (option == "--jobs") {
            jobs = std::atoi(argv[i + 1]);
        } else if (option == "--only") {
            only = "," + std::string(argv[i + 1]) + ",";
        }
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
            per_gen[s] = per_generation(parse_method(settings[s].method), settings[s].population);
        }
        for (std::size_t b = 0; b < budgets.size(); ++b) {
            for (int seed = 1; seed <= seeds; ++seed) {
                work.push_back({s, b, static_cast<std::uint32_t>(seed)});
            }
        }
    }
    std::vector<std::vector<std::vector<double>>> costs(
        settings.size(), std::vector<std::vector<double>>(budgets.size()));
    std::vector<std::vector<double>> seconds(settings.size(), std::vector<double>(budgets.size(), 0));
    std::mutex mutex;
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < jobs; ++t) {
        threads.emplace_back([&] {
            for (std::size_t j = next++; j < work.size(); j = next++) {
                const Job& job = work[j];
                const Setting& setting = settings[job.setting];
                const auto started = std::chrono::steady_clock::now();
                const double cost = setting.method == "ga"
                                        ? run_ga(setting, budgets[job.budget], job.seed)
                                        : run_method(setting, per_gen[job.setting], budgets[job.budget], job.seed);
                const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
                std::lock_guard<std::mutex> lock(mutex);
                costs[job.setting][job.budget].push_back(cost);
                seconds[job.setting][job.budget] += took.count();
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    std::printf("| method | evaluations | median | best | worst | seconds per run |\n");
    std::printf("|---|---:|---:|---:|---:|---:|\n");
    for (std::size_t b = 0; b < budgets.size(); ++b) {
        for (std::size_t s = 0; s < settings.size(); ++s) {
            std::vector<double>& c = costs[s][b];
            if (c.empty()) {
                continue;
            }
            std::sort(c.begin(), c.end());
            const std::size_t n = c.size();
            const double median = n % 2 == 1 ? c[n / 2] : (c[n / 2 - 1] + c[n / 2]) / 2;
            std::printf("| %s | %lld | %.3f | %.3f | %.3f | %.2f |\n", label(settings[s]).c_str(), budgets[b], median,
                        c.front(), c.back(), seconds[s][b] / static_cast<double>(n));
        }
    }
    return 0;
}
