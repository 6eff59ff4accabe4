// fuzzytune.Problem, cost() and draw(): the program's scoring of rows, many at once on all
// threads, for an optimiser in Python.
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include "Arguments.hpp"
#include "Bindings.hpp"
#include "Errors.hpp"
#include "OptionWords.hpp"
#include "app/CommandLine.hpp"
#include "app/RunHooks.hpp"
#include "io/scenario/ScenarioSet.hpp"
#include "search/Evaluations.hpp"
#include "tuner/Draw.hpp"
#include "tuner/Scorer.hpp"

namespace fuzzytune::python {

namespace py = pybind11;

namespace {
// The options of a run that say how its rows are scored and where a search looks.
const std::vector<std::string> kScoringOptions = {"scenarios",   "effort_weight", "settle_weight", "band",
                                                  "aggregate",   "force_limit",   "bounds",        "threads"};

// A scorer with its worker team, scoring one batch at a time, and the rows of its last batch.
// Shared by the calls of cost() with the same thread count, so that its threads start once.
struct ScorerSlot {
    explicit ScorerSlot(int threads) : asked(threads), scorer(threads) {}

    const int asked;  // --threads as given (0: absent)
    Scorer scorer;
    std::mutex mutex;
    std::uint64_t user = 0;                 // the problem whose objective the scorer has
    std::unique_ptr<PopulationStore> store;  // the last batch's rows, kept for the next batch
};

// A run's scoring of rows, as a tuning run with the same options scores them: over the
// nominal run, or over a scenario set with its weights and aggregate. One call scores at a
// time on its scorer; the scorer's threads stay from one call to the next.
class Problem {
public:
    // With `shared`, the scorer there when it was made for the same thread count, else a new
    // one left there for the next problem; the caller holds the interpreter's lock.
    explicit Problem(const py::kwargs& options, std::shared_ptr<ScorerSlot>* shared = nullptr) {
        const Request request = parse_command_line(option_words(options, "Problem", kScoringOptions));
        const std::string& set = request.assessment.scenarios;
        training_ = !set.empty() && !names_builtin_set(set) ? reading(set, [&] { return training_of(request); })
                                                            : training_of(request);
        if (training_ && training_->scores_set()) {
            objective_ = training_->objective();
        }
        box_ = training_ && training_->bounds ? *training_->bounds : kDrawRanges;
        if (shared != nullptr && *shared && (*shared)->asked == request.threads) {
            slot_ = *shared;
        } else {
            slot_ = std::make_shared<ScorerSlot>(request.threads);
            if (shared != nullptr) {
                *shared = slot_;
            }
        }
    }

    // The costs of `count` rows of 21 numbers at `rows` into `costs`, each row as given or, for
    // an optimiser's points, as the library methods' problem takes a point: each group put in
    // ascending order, a cost that is not a number made infinitely bad. Without the
    // interpreter's lock: the caller keeps both arrays alive. Returns the index of the first
    // number that is not finite, whose row's cost is then meaningless; -1 when all are finite.
    long long score(const double* rows, int count, bool as_points, double* costs) {
        const py::gil_scoped_release unlocked;
        ScorerSlot& slot = *slot_;
        const std::lock_guard<std::mutex> lock(slot.mutex);
        Scorer& scorer = slot.scorer;
        if (slot.user != id_) {
            scorer.set_objective(objective_ ? &*objective_ : nullptr);
            slot.user = id_;
        }
        if (!slot.store || slot.store->size() < count) {
            slot.store = std::make_unique<PopulationStore>(count);
        }
        PopulationStore& store = *slot.store;
        long long first_bad = -1;
        // As a generation's rows are scored while they are built: the scoring threads take each
        // row once it is written, so that the copy costs no time of its own.
        scorer.begin(store, 0, count);
        for (int r = 0; r < count; ++r) {
            const double* row = rows + static_cast<std::size_t>(r) * kBreakpointCount;
            for (int k = 0; k < kBreakpointCount && first_bad < 0; ++k) {
                if (!std::isfinite(row[k])) {
                    first_bad = static_cast<long long>(r) * kBreakpointCount + k;
                }
            }
            if (as_points) {
                store[r] = row_of_point(row);
            } else {
                std::copy(row, row + kBreakpointCount, store[r].begin());
            }
            scorer.publish(r + 1);
        }
        scorer.finish();
        if (first_bad >= 0) {
            return first_bad;
        }
        for (int r = 0; r < count; ++r) {
            costs[r] = as_points ? search_cost(store[r][kCostSlot]) : store[r][kCostSlot];
        }
        return -1;
    }

    int threads() const { return slot_->scorer.threads(); }
    long scenarios() const { return objective_ ? static_cast<long>(objective_->scenarios.size()) : 1; }
    const SearchBox& box() const { return box_; }

private:
    static std::uint64_t next_id() {
        static std::atomic<std::uint64_t> made{0};
        return ++made;
    }

    const std::uint64_t id_ = next_id();
    std::optional<TrainingPlan> training_;
    std::optional<ScenarioObjective> objective_;
    SearchBox box_ = kDrawRanges;
    std::shared_ptr<ScorerSlot> slot_;
};

// Rows of 21 numbers: (21,) is one row, (n, 21) n rows. Throws ValueError for another shape.
struct Rows {
    Doubles array;
    bool single;
    py::ssize_t count;
};

Rows rows_argument(const py::handle& value, const std::string& function) {
    Doubles array = doubles(value, function, "rows of 21 breakpoints");
    const bool single = array.ndim() == 1;
    if (!(single || array.ndim() == 2) || array.shape(array.ndim() - 1) != kBreakpointCount) {
        throw py::value_error(function + ": needs rows of 21 breakpoints, shape (21,) or (n, 21), got shape " +
                              shape_text(array));
    }
    const py::ssize_t count = single ? 1 : array.shape(0);
    if (count > std::numeric_limits<int>::max()) {
        throw py::value_error(function + ": at most " + std::to_string(std::numeric_limits<int>::max()) +
                              " rows at once, got " + std::to_string(count));
    }
    return Rows{std::move(array), single, count};
}

// The costs of a Controller or of rows, as Problem::score gives them.
py::object costs(Problem& problem, const py::handle& value, const std::string& function, bool as_points) {
    if (py::isinstance<Controller>(value)) {
        double cost = 0;
        problem.score(value.cast<const Controller&>().document.row.data(), 1, as_points, &cost);
        return py::float_(cost);
    }
    const Rows rows = rows_argument(value, function);
    Doubles out(rows.count);
    const long long bad = problem.score(rows.array.data(), static_cast<int>(rows.count), as_points, out.mutable_data());
    if (bad >= 0) {
        throw py::value_error(function + ": row " + std::to_string(bad / kBreakpointCount) + ", breakpoint " +
                              std::to_string(bad % kBreakpointCount) + " is not a finite number");
    }
    if (rows.single) {
        return py::float_(out.at(0));
    }
    return std::move(out);
}

py::tuple bounds(const Problem& problem) {
    Doubles lower(kBreakpointCount);
    Doubles upper(kBreakpointCount);
    for (Group g : kGroups) {
        const DrawRange& range = problem.box()[static_cast<std::size_t>(g)];
        for (int i = 0; i < kGroupSize; ++i) {
            lower.mutable_at(first_slot(g) + i) = range.minimum;
            upper.mutable_at(first_slot(g) + i) = range.maximum;
        }
    }
    return py::make_tuple(lower, upper);
}

const char* const kCostDoc = R"(The cost of each row as a tuning run with these scoring options scores it, bit for bit:
a Controller or 21 breakpoints give a float, an (n, 21) array n floats. The rows are
scored on the problem's threads while other Python threads run.)";
}  // namespace

void bind_problem(py::module_& module) {
    py::class_<Problem>(module, "Problem", R"(The scoring of a tuning run with the same options, for an optimiser in Python.

Problem(**options) takes the scoring options of a run as keywords (scenarios, effort_weight,
settle_weight, band, aggregate, force_limit, bounds, threads). It has cost(rows), and the
methods of a pygmo problem: fitness(x), batch_fitness(xs), get_bounds().)")
        .def(py::init<const py::kwargs&>())
        .def(
            "cost", [](Problem& p, const py::handle& rows) { return costs(p, rows, "Problem.cost()", false); },
            py::arg("rows"), kCostDoc)
        .def(
            "fitness",
            [](Problem& p, const py::handle& x) {
                const Doubles point = doubles(x, "Problem.fitness()", "a point of 21 numbers");
                if (point.ndim() != 1) {
                    throw py::value_error("Problem.fitness(): needs a point of 21 numbers, got shape " +
                                          shape_text(point));
                }
                return py::make_tuple(costs(p, point, "Problem.fitness()", true));
            },
            py::arg("x"),
            "[cost] of the point x, as the program's library methods score a point: its groups put in ascending "
            "order, a cost that is not a number made inf.")
        .def(
            "batch_fitness",
            [](Problem& p, const py::handle& xs) {
                Doubles flat = doubles(xs, "Problem.batch_fitness()", "points of 21 numbers one after the other");
                if (flat.ndim() != 1 || flat.size() % kBreakpointCount != 0) {
                    throw py::value_error("Problem.batch_fitness(): needs points of 21 numbers one after the other, got "
                                          "shape " + shape_text(flat));
                }
                const py::array points = flat.reshape({flat.size() / kBreakpointCount, py::ssize_t{kBreakpointCount}});
                return costs(p, points, "Problem.batch_fitness()", true);
            },
            py::arg("xs"), "fitness() of every point of xs (points one after the other), scored together.")
        .def("get_bounds", &bounds, "(lower, upper): the box a library method searches, 21 numbers each.")
        .def("get_name", [](const Problem&) { return "fuzzytune controller"; })
        .def_property_readonly("threads", &Problem::threads, "The scoring threads.")
        .def_property_readonly("scenarios", &Problem::scenarios, "The scenarios a row is scored over.");

    // cost()'s scorer, released with the function (and so with the module).
    auto shared = std::make_shared<std::shared_ptr<ScorerSlot>>();
    module.def(
        "cost",
        [shared](const py::handle& rows, const py::kwargs& options) {
            Problem problem(options, shared.get());
            return costs(problem, rows, "cost()", false);
        },
        py::arg("rows"), (std::string(kCostDoc) + "\n\nThe keywords are Problem's; cost(rows, **options) is "
                                                  "Problem(**options).cost(rows), except that its scoring threads stay from one call to\n"
                                                  "the next with the same threads.").c_str());

    module.def(
        "draw",
        [](py::ssize_t count, std::uint32_t seed) {
            if (count < 0) {
                throw py::value_error("draw(): count must be at least 0, got " + std::to_string(count));
            }
            Doubles out({count, py::ssize_t{kBreakpointCount}});
            RandomSource random;
            random.seed(seed);
            ParameterSet row{};
            for (py::ssize_t r = 0; r < count; ++r) {
                draw_ascending(row, random);
                std::copy(row.begin(), row.begin() + kBreakpointCount, out.mutable_data(r, 0));
            }
            return out;
        },
        py::arg("count"), py::arg("seed") = 1,
        "`count` rows drawn as the tuner draws a fresh row (each breakpoint uniform between its predecessor and its "
        "group's maximum), from its random source seeded with `seed`.");
}

}  // namespace fuzzytune::python
