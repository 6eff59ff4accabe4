// fuzzytune.tune(): a whole tuning run from the command line's options as keywords, run as
// the program runs it, with a callback after every generation that may stop it.
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include "Arguments.hpp"
#include "Bindings.hpp"
#include "Errors.hpp"
#include "OptionWords.hpp"
#include "app/CommandLine.hpp"
#include "app/OptionTable.hpp"
#include "app/RunHooks.hpp"
#include "app/StopSignals.hpp"
#include "io/checkpoint/CheckpointReader.hpp"
#include "io/scenario/ScenarioSet.hpp"
#include "search/SerialLibrary.hpp"

namespace fuzzytune::python {

namespace py = pybind11;

namespace {
// What the callback did, kept outside the sink: the sink is destroyed with the run, where the
// interpreter's lock is not held.
struct CallbackState {
    py::object callback;  // None: only an interrupt (KeyboardInterrupt) stops the run
    const ControllerStructure* structure = &default_structure();  // whose parameters a row holds
    int generations = 0;
    bool stopped = false;
    std::optional<py::error_already_set> error;  // raised by the callback, or the interrupt
};

// After every generation: a pending KeyboardInterrupt, then the callback, each of which may
// stop the run as an interrupt would, at this generation's boundary.
class CallbackSink final : public GenerationSink {
public:
    explicit CallbackSink(CallbackState& state) : state_(state) {}

    void generation_done(const GenerationRecord& record) override {
        const py::gil_scoped_acquire locked;
        try {
            if (PyErr_CheckSignals() != 0) {
                throw py::error_already_set();
            }
            if (state_.callback.is_none()) {
                return;
            }
            const bool breakpoints = state_.structure->kind().base == nullptr;
            const py::object progress = py::module_::import("types").attr("SimpleNamespace")(
                py::arg("generation") = record.generation, py::arg("generations") = state_.generations,
                py::arg("cost") = record.best[kCostSlot], py::arg("second_cost") = record.second[kCostSlot],
                py::arg("parameters") = parameters_of(*state_.structure, record.best),
                py::arg("breakpoints") =
                    breakpoints ? py::object(Doubles(kBreakpointCount, record.best.data())) : py::object(py::none()));
            if (PyObject_IsTrue(state_.callback(progress).ptr()) == 1) {
                state_.stopped = true;
            }
        } catch (py::error_already_set& raised) {
            state_.error.emplace(std::move(raised));
            state_.stopped = true;
        }
    }
    int stop_requested() const override { return state_.stopped ? SIGINT : 0; }

private:
    CallbackState& state_;
};

// What the ended run leaves for the result, copied while the run still exists.
struct RunRecord {
    ControllerDocument best;
    ControllerDocument second;
    std::vector<double> best_costs;
    long long evaluations = 0;
    std::string method;
    RunOutcome outcome;
};

void record_run(const FinishedRun& finished, RunRecord& record) {
    const Run& run = finished.run;
    for (ControllerDocument* document : {&record.best, &record.second}) {
        document->structure = &structure_of(finished.training);
        document->row = document == &record.best ? run.best() : run.second();
        document->generation = run.generations_done() - 1;
        document->seed = run.seed();
        document->settings = run.settings();
        if (!finished.method.is_ga()) {
            document->method = finished.method.text();
        }
        if (finished.training != nullptr) {
            document->training = *finished.training;
        }
    }
    record.best_costs = run.best_costs();
    record.evaluations = run.evaluations();
    record.method = finished.method.text();
    record.outcome = finished.outcome;
}

// The run's three streams: no input (every setting is given), and what it prints to standard
// output and standard error, kept in memory.
class Streams {
public:
    Streams() : in(std::fopen("/dev/null", "rb")) {
        out = ::open_memstream(&out_text_, &out_size_);
        err = ::open_memstream(&err_text_, &err_size_);
        if (in == nullptr || out == nullptr || err == nullptr) {
            close();
            std::free(out_text_);
            std::free(err_text_);
            throw Failure(kExitIo, "tune(): cannot open the run's streams");
        }
    }
    ~Streams() {
        close();
        std::free(out_text_);
        std::free(err_text_);
    }
    Streams(const Streams&) = delete;
    Streams& operator=(const Streams&) = delete;

    // Closes the streams and gives what was written to standard output and standard error.
    std::pair<std::string, std::string> texts() {
        close();
        return {std::string(out_text_, out_size_), std::string(err_text_, err_size_)};
    }

    std::FILE* in;
    std::FILE* out = nullptr;
    std::FILE* err = nullptr;

private:
    void close() {
        for (std::FILE** stream : {&in, &out, &err}) {
            if (*stream != nullptr) {
                std::fclose(*stream);
                *stream = nullptr;
            }
        }
    }

    char* out_text_ = nullptr;
    std::size_t out_size_ = 0;
    char* err_text_ = nullptr;
    std::size_t err_size_ = 0;
};

// A folder of its own for the log and the trace a run writes when the caller names neither:
// removed with everything in it afterwards.
class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "fuzzytune-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw Failure(kExitIo, "tune(): cannot make a folder for the run's log in " +
                                       std::filesystem::temp_directory_path().string());
        }
        path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// The settings the program would ask for on standard input, which a call cannot answer.
void check_settings_given(const Request& request) {
    const GivenAnswers& given = request.answers;
    std::string missing;
    const auto need = [&](bool present, const char* keyword) {
        if (!present) {
            missing += (missing.empty() ? "" : ", ") + std::string(keyword);
        }
    };
    need(given.pop_size.has_value(), "population");
    if (request.method.is_ga()) {
        need(given.mutation.has_value(), "mutants");
        need(given.new_pop.has_value(), "immigrants");
    }
    need(given.iteration.has_value(), "generations");
    if (!missing.empty()) {
        throw py::value_error("tune() needs " + missing + ": the settings the program asks for on standard input");
    }
}

// The files a run reads: a failure to read one that cannot be opened is an OSError.
[[noreturn]] void rethrow_run_failure(const Failure& failure, const Request& request) {
    if (failure.status() == kExitUsage) {
        if (request.action == Action::resume) {
            rethrow_reading(failure, request.input.path);
        }
        const std::string& set = request.assessment.scenarios;
        if (!set.empty() && !names_builtin_set(set)) {
            rethrow_reading(failure, set);
        }
    }
    throw failure;
}

std::string stopped_by(const RunOutcome& outcome, const Request& request, bool by_callback) {
    switch (outcome.reason) {
    case EndReason::finished:
        return "finished";
    case EndReason::rule:
        return stop_rule_text(*outcome.rule, request.stopping);
    case EndReason::signal:
        break;
    }
    return by_callback ? "callback" : signal_name(outcome.stop_signal);
}

// The structure of the run `request` starts or resumes, for the callback: for a resumed one the
// structure its checkpoint records, when it can be read (else the run's own reading refuses it).
const ControllerStructure& run_structure(const Request& request) {
    if (request.action != Action::resume) {
        return request.controller != nullptr ? *request.controller : default_structure();
    }
    try {
        const std::string training = CheckpointReader(request.input.path).state().training;
        if (!training.empty()) {
            const py::object plan = py::module_::import("json").attr("loads")(training);
            if (plan.contains("controller")) {
                const ControllerStructure* named = find_structure(plan["controller"].cast<std::string>());
                return named != nullptr ? *named : default_structure();
            }
        }
    } catch (const Failure&) {
    } catch (const py::error_already_set&) {
    }
    return default_structure();
}

py::object controller_or_none(const RunRecord& record, const ControllerDocument& document) {
    if (record.best_costs.empty()) {
        return py::none();
    }
    return py::cast(std::make_shared<Controller>(document));
}

py::object tune(const py::kwargs& keywords) {
    CallbackState state;
    state.callback = py::none();
    py::dict options;
    for (const auto& [name, value] : keywords) {
        if (py::str(name).cast<std::string>() == "callback") {
            if (!value.is_none() && !PyCallable_Check(value.ptr())) {
                throw py::type_error("tune(): callback takes a function of one argument, got " + type_name(value));
            }
            state.callback = py::reinterpret_borrow<py::object>(value);
        } else {
            options[name] = value;
        }
    }
    for (const ModeRow& mode : mode_table()) {
        std::string key = mode.option + 2;
        std::replace(key.begin(), key.end(), '-', '_');
        if (mode.action != Action::resume && options.contains(key)) {
            throw py::value_error("tune() runs a tuning run or resumes one (resume=FILE); " + std::string(mode.option) +
                                  " is the command line's");
        }
    }
    std::vector<std::string> words = option_words(options, "tune");
    std::optional<ScratchFolder> scratch;
    if (!options.contains("folder") && !options.contains("resume")) {
        scratch.emplace();
        words.insert(words.end(), {"--folder", scratch->path()});
    }
    if (!options.contains("trace")) {
        if (!scratch) {
            scratch.emplace();
        }
        words.insert(words.end(), {"--trace", scratch->path() + "/x1.txt"});
    }
    const Request request = parse_command_line(words);
    if (request.action == Action::tune) {
        check_settings_given(request);
    }

    RunRecord record;
    RunHooks hooks;
    state.generations = request.answers.iteration.value_or(0);
    if (!state.callback.is_none()) {
        state.structure = &run_structure(request);
    }
    hooks.sinks.push_back(std::make_unique<CallbackSink>(state));
    hooks.stop = [] { return 0; };
    hooks.finished = [&record](const FinishedRun& finished) { record_run(finished, record); };
    // As the program does before a run: the scorer's threads are all the threads the run has
    // (the optimiser library's pool stays serial from now on in this process).
    keep_library_serial();
    Streams streams;
    int status = 0;
    std::optional<Failure> failure;
    {
        const py::gil_scoped_release unlocked;
        try {
            status = run_tuning(request, streams.in, streams.out, streams.err, hooks);
        } catch (const Failure& f) {
            failure = f;
        }
    }
    auto [report, messages] = streams.texts();
    if (!messages.empty()) {
        py::module_::import("sys").attr("stderr").attr("write")(messages);
    }
    if (state.error) {
        state.error->restore();
        throw py::error_already_set();
    }
    if (failure) {
        rethrow_run_failure(*failure, request);
    }
    py::dict result;
    result["best"] = controller_or_none(record, record.best);
    result["second"] = controller_or_none(record, record.second);
    result["best_costs"] = Doubles(static_cast<py::ssize_t>(record.best_costs.size()), record.best_costs.data());
    result["generations"] = record.outcome.generations_done;
    result["seed"] = record.best.seed.value_or(0);
    result["evaluations"] = record.evaluations;
    result["method"] = record.method;
    result["stopped_by"] = stopped_by(record.outcome, request, state.stopped && !state.error);
    result["status"] = status;
    result["report"] = report;
    result["messages"] = messages;
    return py::module_::import("types").attr("SimpleNamespace")(**result);
}
}  // namespace

void bind_tune(py::module_& module) {
    module.def("tune", &tune, R"(A whole tuning run, as the program runs it with the same options.

The keywords are the command line's options, dashes as underscores: population, mutants,
immigrants, generations, seed, method, scenarios, threads, stall, target, best, checkpoint,
... (True for a flag, a sequence for bounds), or resume=FILE to go on with a saved run.
Without folder the log, and without trace the trace, go to a scratch folder that is removed
afterwards; structure=NAME is --controller NAME. callback(progress), when given, is called
after every generation with progress.generation, .generations, .cost, .second_cost,
.parameters (the best row's, in parameter order) and .breakpoints (the same for a structure
of breakpoints, else None); a true result
stops the run at that generation, as an interrupt would (so does KeyboardInterrupt, which
is then raised; so is an exception of the callback).

Returns a namespace: best and second (Controllers, as --best would write the best),
best_costs (every generation's best cost), generations, seed, evaluations, method,
stopped_by ('finished', the stopping rule, 'callback' or the signal), status (the
program's exit status), report (what it prints on standard output) and messages (what it
prints on standard error, which is also written to sys.stderr).)");
}

}  // namespace fuzzytune::python
