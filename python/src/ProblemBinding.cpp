// fuzzytune.Problem, cost() and draw(): the program's scoring of rows of any controller
// structure, many at once on all threads, for an optimiser in Python.
#include <algorithm>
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
const std::vector<std::string> kScoringOptions = {"structure", "scenarios",   "effort_weight", "settle_weight",
                                                  "band",      "aggregate",   "force_limit",   "bounds",
                                                  "threads"};

// A scorer with its worker team, scoring one batch at a time, and the rows of its last batch.
// Shared by the calls of cost() with the same thread count, so that its threads start once.
struct ScorerSlot {
    explicit ScorerSlot(int threads) : asked(threads), scorer(threads) {}

    const int asked;  // --threads as given (0: absent)
    Scorer scorer;
    std::mutex mutex;
    std::uint64_t user = 0;                 // the problem whose objective and kind the scorer has
    std::unique_ptr<PopulationStore> store;  // the last batch's rows, kept for the next batch
};

// A run's scoring of rows, as a tuning run with the same options scores them: over the
// nominal run, or over a scenario set with its weights and aggregate, a row holding the
// parameters of the run's structure. One call scores at a time on its scorer; the scorer's
// threads stay from one call to the next.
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
        const TrainingPlan* plan = training_ ? &*training_ : nullptr;
        structure_ = &structure_of(plan);
        box_ = search_box_of(plan);
        if (shared != nullptr && *shared && (*shared)->asked == request.threads) {
            slot_ = *shared;
        } else {
            slot_ = std::make_shared<ScorerSlot>(request.threads);
            if (shared != nullptr) {
                *shared = slot_;
            }
        }
    }

    // The costs of `count` rows of dimension() numbers (the structure's parameters in parameter
    // order) at `rows` into `costs`, each row as given or, for an optimiser's points, as the
    // library methods' problem takes a point: put in the structure's order, a cost that is not
    // a number made infinitely bad. Without the interpreter's lock: the caller keeps both arrays
    // alive. Returns the index of the first number that is not finite, whose row's cost is then
    // meaningless; -1 when all are finite.
    long long score(const double* rows, int count, bool as_points, double* costs) {
        const py::gil_scoped_release unlocked;
        ScorerSlot& slot = *slot_;
        const std::lock_guard<std::mutex> lock(slot.mutex);
        Scorer& scorer = slot.scorer;
        if (slot.user != id_) {
            scorer.set_objective(objective_ ? &*objective_ : nullptr);
            scorer.set_kind(structure_->kind());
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
        const int width = dimension();
        for (int r = 0; r < count; ++r) {
            const double* row = rows + static_cast<std::size_t>(r) * static_cast<std::size_t>(width);
            for (int k = 0; k < width && first_bad < 0; ++k) {
                if (!std::isfinite(row[k])) {
                    first_bad = static_cast<long long>(r) * width + k;
                }
            }
            if (as_points) {
                store[r] = row_of_point(row, *structure_);
            } else {
                // Parameters 0 ... 20 in slots 0 ... 20, the rest after the cost's slot; every
                // slot the structure does not use 0, as in the program's rows.
                const int head = std::min(width, kCostSlot);
                const auto slots = store[r].begin();
                std::fill(std::copy(row, row + head, slots), slots + kCostSlot, 0.0);
                std::fill(std::copy(row + head, row + width, slots + kCostSlot + 1), store[r].end(), 0.0);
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
    const ControllerStructure& structure() const { return *structure_; }
    int dimension() const { return structure_->parameter_count(); }

private:
    static std::uint64_t next_id() {
        static std::atomic<std::uint64_t> made{0};
        return ++made;
    }

    const std::uint64_t id_ = next_id();
    std::optional<TrainingPlan> training_;
    std::optional<ScenarioObjective> objective_;
    const ControllerStructure* structure_ = &default_structure();
    SearchBox box_ = kDrawRanges;
    std::shared_ptr<ScorerSlot> slot_;
};

// What a row of the problem's structure holds, in messages: "21 breakpoints", "2 parameters of
// structure pd".
std::string row_words(const Problem& problem) {
    const ControllerStructure& structure = problem.structure();
    if (&structure == &default_structure()) {
        return std::to_string(kBreakpointCount) + " breakpoints";
    }
    return std::to_string(structure.parameter_count()) + " parameters of structure " + structure.name();
}

// Rows of the problem's dimension d: (d,) is one row, (n, d) n rows. Throws ValueError for
// another shape.
struct Rows {
    Doubles array;
    bool single;
    py::ssize_t count;
};

Rows rows_argument(const Problem& problem, const py::handle& value, const std::string& function) {
    Doubles array = doubles(value, function, "rows of " + row_words(problem));
    const bool single = array.ndim() == 1;
    const std::string d = std::to_string(problem.dimension());
    if (!(single || array.ndim() == 2) || array.shape(array.ndim() - 1) != problem.dimension()) {
        throw py::value_error(function + ": needs rows of " + row_words(problem) + ", shape (" + d + ",) or (n, " + d +
                              "), got shape " + shape_text(array));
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
        const Controller& controller = value.cast<const Controller&>();
        if (&controller.structure() != &problem.structure()) {
            throw py::value_error(function + ": a controller of structure " + controller.structure().name() +
                                  ", but the problem scores structure " + problem.structure().name() +
                                  " (give structure='" + controller.structure().name() + "')");
        }
        double cost = 0;
        const Doubles parameters = parameters_of(controller.structure(), controller.document.row);
        problem.score(parameters.data(), 1, as_points, &cost);
        return py::float_(cost);
    }
    const Rows rows = rows_argument(problem, value, function);
    Doubles out(rows.count);
    const long long bad = problem.score(rows.array.data(), static_cast<int>(rows.count), as_points, out.mutable_data());
    if (bad >= 0) {
        const int d = problem.dimension();
        const int k = static_cast<int>(bad % d);
        const std::string which = &problem.structure() == &default_structure()
                                      ? "breakpoint " + std::to_string(k)
                                      : "parameter " + problem.structure().parameter_name(k);
        throw py::value_error(function + ": row " + std::to_string(bad / d) + ", " + which + " is not a finite number");
    }
    if (rows.single) {
        return py::float_(out.at(0));
    }
    return std::move(out);
}

// Each group's parameters bounded by the box's range of that group, as the library methods'
// problem bounds them.
py::tuple bounds(const Problem& problem) {
    Doubles lower(problem.dimension());
    Doubles upper(problem.dimension());
    const std::vector<ParameterGroup>& groups = problem.structure().groups();
    for (std::size_t g = 0; g < groups.size(); ++g) {
        const DrawRange& range = problem.box()[g];
        for (int i = 0; i < groups[g].count; ++i) {
            lower.mutable_at(groups[g].first + i) = range.minimum;
            upper.mutable_at(groups[g].first + i) = range.maximum;
        }
    }
    return py::make_tuple(lower, upper);
}

// The rows the library methods make of points: each put in the structure's order.
py::object in_order(const Problem& problem, const py::handle& points) {
    const Rows rows = rows_argument(problem, points, "Problem.put_in_order()");
    const int d = problem.dimension();
    Doubles out(std::vector<py::ssize_t>(rows.array.shape(), rows.array.shape() + rows.array.ndim()));
    for (py::ssize_t r = 0; r < rows.count; ++r) {
        const ParameterSet row = row_of_point(rows.array.data() + r * d, problem.structure());
        for (int k = 0; k < d; ++k) {
            out.mutable_data()[r * d + k] = row[static_cast<std::size_t>(parameter_slot(k))];
        }
    }
    return std::move(out);
}

const char* const kCostDoc = R"(The cost of each row as a tuning run with these scoring options scores it, bit for bit:
a Controller or a row of the structure's d parameters in parameter order (21 breakpoints
unless structure names another) give a float, an (n, d) array n floats. The rows are
scored on the problem's threads while other Python threads run.)";
}  // namespace

void bind_problem(py::module_& module) {
    py::class_<Problem>(module, "Problem", R"(The scoring of a tuning run with the same options, for an optimiser in Python.

Problem(**options) takes the scoring options of a run as keywords (structure, as --controller
takes it; scenarios, effort_weight, settle_weight, band, aggregate, force_limit, bounds,
threads). It has cost(rows), put_in_order(points), and the methods of a pygmo problem:
fitness(x), batch_fitness(xs), get_bounds().)")
        .def(py::init<const py::kwargs&>())
        .def(
            "cost", [](Problem& p, const py::handle& rows) { return costs(p, rows, "Problem.cost()", false); },
            py::arg("rows"), kCostDoc)
        .def(
            "fitness",
            [](Problem& p, const py::handle& x) {
                const std::string wanted = "a point of " + std::to_string(p.dimension()) + " numbers";
                const Doubles point = doubles(x, "Problem.fitness()", wanted);
                if (point.ndim() != 1) {
                    throw py::value_error("Problem.fitness(): needs " + wanted + ", got shape " + shape_text(point));
                }
                return py::make_tuple(costs(p, point, "Problem.fitness()", true));
            },
            py::arg("x"),
            "[cost] of the point x, as the program's library methods score a point: put in the structure's order "
            "(put_in_order), a cost that is not a number made inf.")
        .def(
            "batch_fitness",
            [](Problem& p, const py::handle& xs) {
                const py::ssize_t d = p.dimension();
                const std::string wanted = "points of " + std::to_string(d) + " numbers one after the other";
                Doubles flat = doubles(xs, "Problem.batch_fitness()", wanted);
                if (flat.ndim() != 1 || flat.size() % d != 0) {
                    throw py::value_error("Problem.batch_fitness(): needs " + wanted + ", got shape " + shape_text(flat));
                }
                const py::array points = flat.reshape({flat.size() / d, d});
                return costs(p, points, "Problem.batch_fitness()", true);
            },
            py::arg("xs"), "fitness() of every point of xs (points one after the other), scored together.")
        .def("get_bounds", &bounds,
             "(lower, upper): the box a library method searches, dimension numbers each (bounds, else the "
             "structure's draw ranges).")
        .def("put_in_order", &in_order, py::arg("points"),
             "The rows the library methods make of points (a point, or an (n, dimension) array): each put in the "
             "structure's order, as fitness() scores it.")
        .def_property_readonly(
            "structure", [](const Problem& p) { return std::string(p.structure().name()); },
            "The structure whose parameters a row holds, as --controller names it.")
        .def_property_readonly("dimension", &Problem::dimension, "The numbers a row holds.")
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
