#include "search/SearchRun.hpp"

#include <chrono>
#include <exception>
#include <optional>
#include <sstream>

#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/binary_oarchive.hpp>
#include <pagmo/algorithm.hpp>
#include <pagmo/population.hpp>
#include <pagmo/s11n.hpp>

#include "base/Failure.hpp"
#include "search/MethodBuild.hpp"
#include "search/SearchProblem.hpp"
#include "tuner/ReportReruns.hpp"

namespace fuzzytune {

struct SearchRun::Library {
    pagmo::algorithm algorithm;
    pagmo::population population;
};

SearchRun::SearchRun(const Settings& settings, MethodChoice method, const SearchBox& box)
    : settings_(settings), method_(std::move(method)), box_(box), library_(std::make_unique<Library>()) {
    best_costs_.reserve(static_cast<std::size_t>(settings.iteration > 0 ? settings.iteration : 0));
}

SearchRun::~SearchRun() = default;

bool SearchRun::resumes() const { return method_resumes(method_.name); }

void SearchRun::start(std::uint32_t seed, Scorer& scorer) {
    seed_ = seed;
    evaluations_.attach(&scorer);
    const unsigned generations = resumes() ? 1u : static_cast<unsigned>(settings_.iteration);
    const long long budget = static_cast<long long>(settings_.pop_size) * settings_.iteration;
    library_->algorithm = build_algorithm(method_, generations, seed, budget);
    library_->population =
        pagmo::population(pagmo::problem(SearchProblem(&evaluations_, box_)), pagmo::bfe(LaneBatch{}),
                          static_cast<pagmo::population::size_type>(settings_.pop_size), seed);
    started_ = true;
}

namespace {
void write_row(boost::archive::binary_oarchive& archive, const ParameterSet& row) {
    for (double value : row) {
        archive << value;
    }
}

void read_row(boost::archive::binary_iarchive& archive, ParameterSet& row) {
    for (double& value : row) {
        archive >> value;
    }
}
}  // namespace

std::string SearchRun::saved_state() const {
    std::ostringstream bytes(std::ios::binary);
    {
        boost::archive::binary_oarchive archive(bytes);
        archive << library_->algorithm;
        archive << library_->population;
        const long long count = evaluations_.count();
        const int distinct = evaluations_.best().distinct();
        archive << count;
        archive << distinct;
        write_row(archive, evaluations_.best().best());
        write_row(archive, evaluations_.best().second());
    }
    return bytes.str();
}

void SearchRun::restore(std::uint32_t seed, const std::vector<double>& best_costs, const std::string& state) {
    Library restored;
    long long count = 0;
    int distinct = 0;
    ParameterSet best{};
    ParameterSet second{};
    try {
        std::istringstream bytes(state, std::ios::binary);
        boost::archive::binary_iarchive archive(bytes);
        archive >> restored.algorithm;
        archive >> restored.population;
        archive >> count;
        archive >> distinct;
        read_row(archive, best);
        read_row(archive, second);
    } catch (const std::exception& error) {
        throw Failure(kExitUsage, "the saved state of method '" + method_.name + "' cannot be read: " + error.what());
    }
    SearchProblem* problem = restored.population.get_problem().extract<SearchProblem>();
    if (problem == nullptr || restored.population.size() != static_cast<pagmo::population::size_type>(settings_.pop_size)) {
        throw Failure(kExitUsage, "the saved state of method '" + method_.name + "' is not one of this run");
    }
    problem->attach(&evaluations_);
    *library_ = std::move(restored);
    evaluations_.set_count(count);
    evaluations_.best().restore(best, second, distinct);
    seed_ = seed;
    best_costs_.assign(best_costs.begin(), best_costs.end());
    started_ = true;
}

namespace {
// How a run ended, before its sinks are told.
struct Ending {
    int signal = 0;
    std::optional<StopRule> rule;
};

// Thrown from inside the method's call at a generation's end, to end the run there.
struct EndSearch {
    Ending ending;
};

void report_generation(const SearchRun& run, ReportReruns& reruns, const Sinks& sinks, bool take_up) {
    reruns.update(run.best(), run.second());
    const GenerationRecord record{run.generations_done() - 1, run.best(), run.second(), reruns.best_cost(),
                                  reruns.second_cost(), reruns.best_angles(), run.best_costs()};
    for (const auto& sink : sinks) {
        if (take_up) {
            sink->take_up(record);
        } else {
            sink->generation_done(record);
        }
    }
}

RunOutcome end_run(const SearchRun& run, const Ending& ending, const Sinks& sinks) {
    const RunEnd end{run.best_costs()};
    for (const auto& sink : sinks) {
        sink->run_ended(end);
    }
    const EndReason reason =
        ending.signal != 0 ? EndReason::signal : ending.rule ? EndReason::rule : EndReason::finished;
    return RunOutcome{ending.signal, run.generations_done(), reason, ending.rule};
}
}  // namespace

RunOutcome Search(SearchRun& run, std::uint32_t seed, Scorer& scorer, const Sinks& sinks,
                  const StoppingRules& rules, const StopQuery& stop) {
    const auto received = [&stop] { return stop ? stop() : 0; };
    const auto started = std::chrono::steady_clock::now();
    ReportReruns reruns(&scorer);
    run.scoring().attach(&scorer);
    if (!run.started()) {
        run.start(seed, scorer);
    } else if (run.generations_done() > 0) {
        report_generation(run, reruns, sinks, true);
    }
    const int total = run.settings().iteration;
    // A finished generation: its report, then whatever ends the run after it.
    const auto finished = [&]() -> std::optional<Ending> {
        run.generation_finished();
        report_generation(run, reruns, sinks, false);
        for (const auto& sink : sinks) {
            if (const int signal = sink->stop_requested()) {
                return Ending{signal, std::nullopt};
            }
        }
        if (rules.any() && run.generations_done() < total && received() == 0) {
            const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
            if (const auto rule = rule_met(rules, run.best_costs(), elapsed.count())) {
                return Ending{0, rule};
            }
        }
        return std::nullopt;
    };

    SearchRun::Library& library = run.library();
    if (run.resumes()) {
        while (run.generations_done() < total) {
            if (const int signal = received()) {
                return end_run(run, Ending{signal, std::nullopt}, sinks);
            }
            library.population = library.algorithm.evolve(library.population);
            if (const auto ending = finished()) {
                return end_run(run, *ending, sinks);
            }
        }
        return end_run(run, Ending{received(), std::nullopt}, sinks);
    }

    // One call for every generation, watched through its evaluations.
    Evaluations& scoring = run.scoring();
    const long long per_generation = run.settings().pop_size;
    long long boundary = scoring.count() + per_generation;
    if (const int signal = received()) {
        return end_run(run, Ending{signal, std::nullopt}, sinks);
    }
    scoring.set_observer([&] {
        if (scoring.count() < boundary) {
            return;
        }
        boundary += per_generation;
        if (const auto ending = finished()) {
            throw EndSearch{*ending};
        }
        if (run.generations_done() >= total) {
            throw EndSearch{Ending{received(), std::nullopt}};
        }
        if (const int signal = received()) {
            throw EndSearch{Ending{signal, std::nullopt}};
        }
    });
    struct Unobserve {
        Evaluations& scoring;
        ~Unobserve() { scoring.set_observer(nullptr); }
    } unobserve{scoring};
    try {
        library.population = library.algorithm.evolve(library.population);
    } catch (const EndSearch& end) {
        scoring.set_observer(nullptr);
        return end_run(run, end.ending, sinks);
    }
    scoring.set_observer(nullptr);
    // The method ended within a generation (its own stopping test, or its evaluations not a
    // whole number of generations): what it evaluated since the last one is a generation too.
    if (run.generations_done() < total && scoring.count() > boundary - per_generation) {
        if (const auto ending = finished()) {
            return end_run(run, *ending, sinks);
        }
    }
    return end_run(run, Ending{received(), std::nullopt}, sinks);
}

}  // namespace fuzzytune
