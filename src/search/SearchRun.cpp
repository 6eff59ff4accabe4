/*
 * Drives one tuning run of a pagmo method. Either start builds the algorithm and scores a first
 * population, or restore takes both from saved bytes; evolve then runs generations until the
 * caller's callback returns false or the method ends. The pagmo problem holds the address of this
 * object's evaluations_, and best, second and front read their answers from there, not from the
 * population. A method that resumes is called once per generation, while the others get a single
 * call that is watched through an observer.
 */
#include "search/SearchRun.hpp"

#include <exception>
#include <sstream>
#include <stdexcept>

#include <pagmo/algorithm.hpp>
#include <pagmo/population.hpp>
#include <pagmo/s11n.hpp>
#include <pagmo/utils/hypervolume.hpp>

#include "base/Failure.hpp"
#include "search/MethodBuild.hpp"
#include "search/MethodMemory.hpp"
#include "search/SavedState.hpp"
#include "search/SerialLibrary.hpp"
#include "search/ScoreAhead.hpp"
#include "search/SearchProblem.hpp"

namespace fuzzytune {

struct SearchRun::Library {
    pagmo::algorithm algorithm;
    pagmo::population population;
};

SearchRun::SearchRun(const Settings& settings, MethodChoice method, const SearchBox& box, int objectives,
                     const ControllerStructure& structure)
    : settings_(settings),
      method_(std::move(method)),
      box_(box),
      structure_(&structure),
      library_(std::make_unique<Library>()),
      objectives_(objectives) {
    evaluations_.set_structure(structure);
    keep_library_serial();
    best_costs_.reserve(static_cast<std::size_t>(settings.iteration > 0 ? settings.iteration : 0));
    // The bees' onlookers pick sources by 1 / (1 + cost) over the sum of those: with every
    // cost infinite the sum is 0 and the library's pick never ends.
    evaluations_.set_finite_costs(method_.name == "bee_colony");
}

// Defined here because unique_ptr can only destroy Library where its type is complete.
SearchRun::~SearchRun() = default;

bool SearchRun::resumes() const { return method_resumes(method_.name); }

void SearchRun::start(std::uint32_t seed, Scorer& scorer) {
    seed_ = seed;
    evaluations_.attach(&scorer);
    if (evaluations_.objective_count() != objectives_) {
        throw std::logic_error("a run of " + std::to_string(objectives_) + " objectives scored with " +
                               std::to_string(evaluations_.objective_count()));
    }
    // A resuming method is built for one generation, so that evolve gets control back after each
    // call; the others are built for the whole run.
    const unsigned generations = resumes() ? 1u : static_cast<unsigned>(settings_.iteration);
    const long long budget = static_cast<long long>(settings_.pop_size) * settings_.iteration;
    library_->algorithm = build_algorithm(method_, generations, seed, budget, structure_->parameter_count());
    // Constructing the population already scores its points through LaneBatch, so the scorer has
    // to be attached before this.
    library_->population =
        pagmo::population(pagmo::problem(SearchProblem(&evaluations_, box_, objectives_, *structure_)),
                          pagmo::bfe(LaneBatch{}),
                          static_cast<pagmo::population::size_type>(settings_.pop_size), seed);
    // The given row takes the place of the first individual. The library's points hold only the
    // searched parameters, so each coordinate k is fetched from its slot in the row, and set_x
    // then scores the point itself.
    if (start_row_) {
        pagmo::vector_double x(static_cast<std::size_t>(structure_->parameter_count()));
        for (std::size_t k = 0; k < x.size(); ++k) {
            x[k] = (*start_row_)[static_cast<std::size_t>(parameter_slot(static_cast<int>(k)))];
        }
        library_->population.set_x(0, x);
    }
    // The reference point is derived from the first population's values, so it can only be set
    // once those are scored; front_hypervolume measures against it.
    if (multi_objective()) {
        evaluations_.front().set_reference(reference_point(evaluations_.first_values(), objectives_));
    }
    started_ = true;
}

const ParameterSet& SearchRun::best() const {
    const ParetoFront& front = evaluations_.front();
    if (multi_objective() && !front.entries().empty()) {
        return front.entries()[static_cast<std::size_t>(front.knee())].row;
    }
    return evaluations_.best().best();
}

// With several objectives, a front of two or more entries supplies the second row, a front of one
// gives best() again, and an empty front falls back to the row kept in evaluations_.best().
const ParameterSet& SearchRun::second() const {
    const ParetoFront& front = evaluations_.front();
    if (multi_objective() && front.entries().size() > 1) {
        return front.entries()[static_cast<std::size_t>(front.knee(front.knee()))].row;
    }
    return multi_objective() && !front.entries().empty() ? best() : evaluations_.best().second();
}

bool SearchRun::best_meets_requirements() const {
    // The front holds only rows meeting every requirement.
    if (multi_objective()) {
        return evaluations_.judged() && !evaluations_.front().entries().empty();
    }
    return evaluations_.best_meets_requirements();
}

const ParetoFront* SearchRun::front() const { return multi_objective() ? &evaluations_.front() : nullptr; }

// Points not strictly better than the reference in every objective are left out, since pagmo
// refuses a reference that a point exceeds. With reference (10, 4), the point (3, 4) is dropped
// and (3, 2) alone gives 7 * 2 = 14. With no point left the answer is 0 without asking the
// library.
double front_hypervolume(const ParetoFront& front) {
    const std::vector<double>& reference = front.reference();
    std::vector<pagmo::vector_double> points;
    for (const FrontEntry& entry : front.entries()) {
        bool inside = true;
        for (int k = 0; k < front.count(); ++k) {
            inside = inside && entry.objectives[static_cast<std::size_t>(k)] < reference[static_cast<std::size_t>(k)];
        }
        if (inside) {
            points.emplace_back(entry.objectives.begin(), entry.objectives.begin() + front.count());
        }
    }
    return points.empty() ? 0.0 : pagmo::hypervolume(points, false).compute(reference);
}

// Runs before the caller's callback, so the callback sees the new generation's entry. Each call
// adds exactly one cost, which keeps best_costs_ at one per finished generation, as the check of a
// saved state expects.
void SearchRun::generation_finished() {
    best_costs_.push_back(best()[kCostSlot]);
    if (multi_objective()) {
        ParetoFront& front = evaluations_.front();
        front.hypervolumes().push_back(front_hypervolume(front));
    }
}

std::string SearchRun::saved_state() const {
    return write_saved_state(library_->algorithm, library_->population, evaluations_.count(),
                             evaluations_.best().distinct(), evaluations_.best().best(), evaluations_.best().second(),
                             multi_objective() ? &evaluations_.front() : nullptr);
}

// Nothing in this object changes until every check has passed; refuse throws, so a rejected state
// leaves the run as it was.
void SearchRun::restore(std::uint32_t seed, const std::vector<double>& best_costs, const std::string& state) {
    const SavedStateRun run{method_, settings_.pop_size, box_, seed, best_costs, objectives_, structure_};
    const auto refuse = [&](const std::string& fault) {
        throw Failure(kExitUsage, "the saved state of method '" + method_.name + "' is not one of this run: " + fault);
    };
    if (const std::string fault = tried_saved_state(state, run, method_memory_bytes(method_, settings_));
        !fault.empty()) {
        refuse(fault);
    }
    SavedLibrary saved;
    try {
        saved = read_saved_state(state);
    } catch (const std::exception& error) {
        refuse(std::string("it cannot be read: ") + error.what());
    }
    // The trial read its own copy of the state, so the copy about to be used is checked here too.
    if (const std::string fault = saved_state_fault(saved, state, run); !fault.empty()) {
        refuse(fault);
    }
    // The archive carries no pointer to the evaluations; without this the first point scored would
    // throw.
    saved.population.get_problem().extract<SearchProblem>()->attach(&evaluations_);
    library_->algorithm = std::move(saved.algorithm);
    library_->population = std::move(saved.population);
    evaluations_.set_count(saved.evaluations);
    evaluations_.best().restore(saved.best, saved.second, saved.distinct);
    if (multi_objective()) {
        evaluations_.front() = std::move(saved.front);
    }
    // No scorer is passed in here, so judging the restored rows is left to the start of evolve.
    standings_known_ = false;
    seed_ = seed;
    best_costs_.assign(best_costs.begin(), best_costs.end());
    started_ = true;
}

SavedRun SearchRun::saved() const {
    SavedRun state;
    state.settings = settings_;
    state.seed = seed_;
    state.best_costs = best_costs_;
    state.method = method_.text();
    state.method_state = saved_state();
    return state;
}

void SearchRun::restore(const SavedRun& saved) { restore(saved.seed, saved.best_costs, saved.method_state); }

namespace {
// Thrown from inside the method's call at a generation's end, to end the run there.
struct EndSearch {};
}  // namespace

void SearchRun::evolve(Scorer& scorer, const GenerationFinished& finished) {
    evaluations_.attach(&scorer);
    if (!standings_known_) {
        evaluations_.judge_kept();
        standings_known_ = true;
    }
    Library& library = *library_;
    if (resumes()) {
        do {
            if (scores_ahead_) {
                score_ahead(library.algorithm, library.population, evaluations_);
            }
            library.population = library.algorithm.evolve(library.population);
            generation_finished();
        } while (finished());
        return;
    }

    // One call for every generation, watched through its evaluations.
    const long long per_generation = settings_.pop_size;
    // With 50 points a generation and 50 already counted, the boundary starts at 100; reaching it
    // closes a generation and moves it to 150. A single notification closes at most one
    // generation, however many evaluations it covers.
    long long boundary = evaluations_.count() + per_generation;
    evaluations_.set_observer([&] {
        if (evaluations_.count() < boundary) {
            return;
        }
        boundary += per_generation;
        generation_finished();
        if (!finished()) {
            // Unwinds out of the library's evolve, so library.population keeps its value from
            // before the call; what the run found is still in evaluations_.
            throw EndSearch{};
        }
    });
    // The observer refers to locals of this call, so it must be gone on each way out, exceptions
    // included.
    struct Unobserve {
        Evaluations& scoring;
        ~Unobserve() { scoring.set_observer(nullptr); }
    } unobserve{evaluations_};
    try {
        library.population = library.algorithm.evolve(library.population);
    } catch (const EndSearch&) {
        return;
    }
    evaluations_.set_observer(nullptr);
    // The method ended within a generation (its own stopping test, or its evaluations not a
    // whole number of generations): what it evaluated since the last one is a generation too.
    if (generations_done() < settings_.iteration && evaluations_.count() > boundary - per_generation) {
        // For example, with 50 a generation and the boundary at 150, a count of 120 means 20
        // evaluations since the last close at 100. The callback's answer is ignored, as there is
        // nothing left to stop.
        generation_finished();
        finished();
    }
}

}  // namespace fuzzytune
