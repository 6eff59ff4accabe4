/*
 * Carries a command line through to an exit status, and starts or resumes the tuning runs among
 * its actions. run_program() parses the arguments, answers help and version, passes evaluate and
 * compare on, and turns an exception into a status; run_tuning() does the tuning part alone and
 * lets exceptions reach its caller. A new run is checked, asked for its settings and built by
 * tune(), a saved one is restored by resume(), and both end in go(), which sets up sinks and
 * scorer, drives the generations and reports. The optional TrainingPlan is handed through all of
 * this; without one the run is scored on the nominal run with the default structure.
 */
#include "app/App.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <new>
#include <optional>

#include "io/console/ConsoleReport.hpp"
#include "base/ExitStatus.hpp"
#include "base/Failure.hpp"
#include "io/text/LogFile.hpp"
#include "base/Messages.hpp"
#include "base/ShortestFormat.hpp"
#include "base/StandardOutput.hpp"
#include "io/files/OutputPaths.hpp"
#include "io/summary/RunSummary.hpp"
#include "io/summary/SummaryFile.hpp"
#include "io/console/ProgressLine.hpp"
#include "io/scenario/ScenarioSet.hpp"
#include "io/scenario/TrainingPlan.hpp"
#include "io/requirement/BestVerdict.hpp"
#include "io/export/ExportSink.hpp"
#include "io/requirement/VerdictText.hpp"
#include "app/CommandLine.hpp"
#include "app/Dialogue.hpp"
#include "app/Compare.hpp"
#include "app/ControllerChoice.hpp"
#include "app/Evaluate.hpp"
#include "app/ExceptionReport.hpp"
#include "app/OutputTable.hpp"
#include "app/MemoryCheck.hpp"
#include "app/OptionTable.hpp"
#include "app/Resume.hpp"
#include "app/RunHooks.hpp"
#include "app/SettingsCheck.hpp"
#include "app/StopSignals.hpp"
#include "search/Methods.hpp"
#include "search/MakeRun.hpp"
#include "tuner/RunDriver.hpp"
#include "tuner/TuningRun.hpp"
#include "io/controller/ControllerDocument.hpp"
#include "search/SerialLibrary.hpp"

namespace fuzzytune {

namespace {

// A stream without a descriptor, such as one kept in memory, gives fileno() -1 and so counts as no
// terminal.
bool is_terminal(std::FILE* stream) { return ::isatty(::fileno(stream)) == 1; }

// On when forced, otherwise only for someone watching stderr while the blocks go elsewhere
// (or nowhere), and never under CI.
bool progress_wanted(const Request& request, std::FILE* out, std::FILE* err) {
    // An explicit choice wins in both directions, even under CI.
    if (request.progress) {
        return *request.progress;
    }
    // The variable's presence is enough; its value is not looked at.
    if (std::getenv("CI") != nullptr || !is_terminal(err)) {
        return false;
    }
    // With both streams on a terminal the report's blocks would run into the line, so there it is
    // shown only when they are silenced by quiet.
    return request.quiet || !is_terminal(out);
}

std::string generations(int n) { return std::to_string(n) + (n == 1 ? " generation" : " generations"); }

// The exit status of a run that got through its loop, with the notice of a stopped one.
int finish(const RunOutcome& outcome, const StoppingRules& rules, std::FILE* err) {
    // A run that ended by itself or by a stopping rule is a success; only a signal gives another
    // status. The signal case leaves the switch and is handled below it.
    switch (outcome.reason) {
    case EndReason::finished:
        return kExitOk;
    case EndReason::rule:
        // `rule` is dereferenced without a test: it must be set whenever the reason is
        // EndReason::rule.
        print_message(err, "stopped by " + stop_rule_text(*outcome.rule, rules) + " after " +
                               generations(outcome.generations_done));
        return kExitOk;
    case EndReason::signal:
        break;
    }
    // A closed pipe is worded for the user as a reader that has gone, since nobody sent that
    // signal on purpose.
    if (outcome.stop_signal == SIGPIPE) {
        print_message(err, "standard output's reader has gone: the run stopped after " +
                               generations(outcome.generations_done));
        return exit_status_for_signal(SIGPIPE);
    }
    print_message(err, "stopped by " + signal_name(outcome.stop_signal) + " after " +
                           generations(outcome.generations_done));
    return exit_status_for_signal(outcome.stop_signal);
}

// Every file the run writes, by the name the user knows it by. Unused outputs are left out.
std::vector<NamedPath> output_paths(const Request& request, const std::string& log_path) {
    // The two standard streams have no path and are entered by descriptor number, 1 and 2. The
    // result goes to check_distinct_outputs(), so that two outputs do not end up in one file.
    std::vector<NamedPath> paths{{"standard output", "", 1}, {"standard error", "", 2}, {"the log", log_path}};
    const std::vector<NamedPath> given = given_output_paths(request.outputs, mode_bit(request.action));
    paths.insert(paths.end(), given.begin(), given.end());
    return paths;
}

// The methods `has` holds for, by name, separated by commas.
std::string methods_where(bool (*has)(const std::string&)) {
    // The names keep the order of method_names(): if the first and third of three hold, the text
    // is "first, third". It is empty when none does.
    std::string names;
    for (const std::string& name : method_names()) {
        if (has(name)) {
            names += (names.empty() ? "" : ", ") + name;
        }
    }
    return names;
}

std::string resuming_methods() { return methods_where(method_resumes); }

// Simulations a generation of `run` costs the progress line: the rows it scores and the
// re-runs of the best two, each over every scenario of the set it is tuned on.
long long per_generation(const Run& run, const TrainingPlan* trained) {
    // With 100 rows a generation and a set of 10 scenarios this is (100 + 2) * 10 = 1020; without
    // a set it is 102. The count is a long long so that the product is computed in that width.
    const long long scenarios =
        trained != nullptr && trained->scores_set() ? static_cast<long long>(trained->scenarios.size()) : 1;
    return (run.rows_per_generation() + 2) * scenarios;
}

// The most scenarios a run scores over: the early stop's proof for the mean holds up to it.
constexpr std::size_t kMaxTrainingScenarios = 1000000;
}  // namespace

// Turns the request into the plan that scoring, the search box, the summary and the end verdict
// all work from. It reads the scenario and requirement files, so it throws when one of them is
// refused.
std::optional<TrainingPlan> training_of(const Request& request) {
    const AssessmentRequest& set = request.assessment;
    const ScoringRequest& scoring = request.scoring;
    // Naming the default structure outright counts the same as naming none, so both give no plan
    // and the same run.
    if (set.scenarios.empty() && !scoring.any() && !request.bounds &&
        (request.controller == nullptr || request.controller == &default_structure())) {
        return std::nullopt;
    }
    TrainingPlan plan;
    if (request.controller != nullptr) {
        plan.structure = request.controller;
    }
    // A structure or bounds alone make a plan that scores no set; its scenarios are not filled in
    // here.
    if (!set.scenarios.empty() || scoring.any()) {
        // A scoring option without --scenarios still needs something to score over, so it takes
        // the set "nominal".
        plan.set = set.scenarios.empty() ? "nominal" : set.scenarios;
        plan.force_limit = scoring.force_limit;
        plan.scenarios = training_scenarios(plan.set, plan.force_limit);
        // The count is known only once the set has been expanded, so the limit is tested after the
        // scenarios are built.
        if (plan.scenarios.size() > kMaxTrainingScenarios) {
            throw Failure(kExitUsage, "--scenarios " + plan.set + ": " + std::to_string(plan.scenarios.size()) +
                                          " scenarios; a tuning run takes at most " +
                                          std::to_string(kMaxTrainingScenarios));
        }
        // Weights not given are 0, which scoring_text() later takes as the sign to leave them out.
        plan.weights = ScoreWeights{scoring.effort_weight.value_or(0), scoring.settle_weight.value_or(0),
                                    set.band.value_or(kDefaultBand)};
        // Must be set before the objectives are parsed, as parse_objectives() is given it.
        plan.aggregate = scoring.aggregate.value_or(Aggregate{});
        if (!scoring.objectives.empty()) {
            plan.objectives = parse_objectives(scoring.objectives, plan.aggregate, "--objectives");
        }
    }
    plan.bounds = request.bounds;
    if (!request.require.empty()) {
        // --require needs --scenarios, so the plan scores a set.
        plan.requirements = read_requirements(request.require, "--require");
    }
    return plan;
}

namespace {

// A missing plan counts as no requirements. tune() and resume() both use this to refuse
// --until-met when there is nothing to meet.
bool has_requirements(const std::optional<TrainingPlan>& training) {
    return training && !training->requirements.empty();
}

// 0 means no plan, although such a run still simulates the nominal scenario.
long scenario_count(const std::optional<TrainingPlan>& training) {
    return training ? static_cast<long>(training->scenarios.size()) : 0;
}

// The settings as they would be typed to repeat the run with another seed.
std::string setting_text(const MethodChoice& method, const Settings& settings, const StoppingRules& rules) {
    // For the built-in GA this gives, say, "--population 100 --mutants 20 --immigrants 10
    // --generations 50". Another method is named first and has no mutants or immigrants. The
    // scoring options are not included; append_summary() adds them.
    std::string text = method.is_ga() ? "" : "--method " + method.text() + " ";
    text += "--population " + std::to_string(settings.pop_size);
    if (method.is_ga()) {
        text += " --mutants " + std::to_string(settings.mutation) + " --immigrants " + std::to_string(settings.new_pop);
    }
    text += " --generations " + std::to_string(settings.iteration);
    // The rules are written in this fixed order, not in the order typed, so that equal settings
    // give equal text.
    for (const auto& [rule, given] : {std::pair{StopRule::stall, rules.stall.has_value()},
                                      {StopRule::target, rules.target.has_value()},
                                      {StopRule::time_limit, rules.time_limit.has_value()},
                                      {StopRule::until_met, rules.until_met}}) {
        if (given) {
            text += " " + stop_rule_text(rule, rules);
        }
    }
    return text;
}

// The controller of --start FILE, of the run's structure and, for a library method, inside the
// box it searches (the methods keep their members inside it).
ParameterSet start_row(const std::string& path, const ControllerStructure& structure,
                       const std::optional<SearchBox>& box) {
    const ControllerDocument document = read_controller_file(path);
    // Structures are compared by address, so each must exist as one shared object; an equal copy
    // would be refused.
    if (document.structure != &structure) {
        throw Failure(kExitUsage, "--start " + path + ": a controller of structure " + document.structure->name() +
                                      ", but the run tunes " + structure.name() + " (--controller)");
    }
    // There is no box for the built-in GA, whose start row is therefore taken without a range
    // test.
    if (box) {
        for (int k = 0; k < structure.parameter_count(); ++k) {
            const ParameterGroup& g = structure.group_of(k);
            // The box has one range a group, in the order of groups(). The group's index comes
            // from pointer subtraction, which holds only as long as group_of() returns a reference
            // into that same array.
            const DrawRange& range = (*box)[static_cast<std::size_t>(&g - structure.groups().data())];
            const double v = document.row[static_cast<std::size_t>(parameter_slot(k))];
            // Both ends of the range are allowed. The test is written as a negated "inside" so
            // that a NaN, which fails every comparison, is refused too.
            if (!(v >= range.minimum && v <= range.maximum)) {
                throw Failure(kExitUsage, "--start " + path + ": " + structure.parameter_name(k) + " = " +
                                              format_shortest(v) + " lies outside the search box [" +
                                              format_shortest(range.minimum) + ", " +
                                              format_shortest(range.maximum) + "] (see --bounds)");
            }
        }
    }
    return document.row;
}

// --bounds as it would be typed: a half-width a group of the plan's structure.
std::string bounds_text(const TrainingPlan& training) {
    // Only each range's upper end is written: maxima of 1, 0.5 and 2 give "--bounds 1,0.5,2". The
    // plan's bounds must be set, as they are dereferenced without a test; both calls in
    // scoring_text() check first.
    std::string text = "--bounds ";
    for (std::size_t g = 0; g < training.structure->groups().size(); ++g) {
        text += (g == 0 ? "" : ",") + format_shortest((*training.bounds)[g].maximum);
    }
    return text;
}

// A structure other than the breakpoints is tuned by the library's methods, and exported only
// in the formats that write it.
void check_structure_outputs(const Request& request) {
    // The default structure passes at once. For another, tune() calls this before it reads a file
    // or asks a question, so the user learns of a bad combination first.
    const ControllerStructure* structure = request.controller;
    if (structure == nullptr || structure == &default_structure()) {
        return;
    }
    const std::string named = "--controller " + std::string(structure->name());
    if (request.method.is_ga() && !structure->takes_ga_operators()) {
        throw Failure(kExitUsage, named + ": the built-in GA's operators (group-wise crossover, nudges, reordering) "
                                          "work on the breakpoints only; choose a library method with --method");
    }
    // Only rows that have an export format and were asked for are tested. The format is worked out
    // from the request as well as the row, so it is looked up for each.
    for (const OutputRow& row : output_table()) {
        if (row.format != nullptr && output_file(request.outputs, row).given() &&
            !writes_structure(export_format_of(row, request.outputs), *structure)) {
            throw Failure(kExitUsage, std::string(row.option) + ": " +
                                          structure_refusal(export_format_of(row, request.outputs), *structure));
        }
    }
}

// How the rows were scored, as the options that chose it would be typed; empty for the
// nominal run alone.
std::string scoring_text(const TrainingPlan* training) {
    // Options left at their defaults are omitted, so runs scored the same way give the same text.
    // A run over the set "kicks" with an effort weight of 0.1 gives "--scenarios kicks
    // --effort-weight 0.1".
    if (training == nullptr) {
        return "";
    }
    const std::string structure =
        training->structure == &default_structure() ? "" : "--controller " + std::string(training->structure->name());
    // Without a set the weights, aggregate, objectives and requirements play no part, so the text
    // ends here.
    if (!training->scores_set()) {
        return structure.empty() || !training->bounds ? structure : structure + " " + bounds_text(*training);
    }
    std::string text = (structure.empty() ? "" : structure + " ") + "--scenarios " + training->set;
    if (training->force_limit) {
        text += " --force-limit " + format_shortest(*training->force_limit);
    }
    if (training->weights.effort != 0) {
        text += " --effort-weight " + format_shortest(training->weights.effort);
    }
    if (training->weights.settle != 0) {
        text += " --settle-weight " + format_shortest(training->weights.settle);
    }
    // An exact comparison is enough, as the band is either the value given or this very constant.
    if (training->weights.band != kDefaultBand) {
        text += " --band " + format_shortest(training->weights.band);
    }
    if (training->aggregate.kind != AggregateKind::mean) {
        text += " --aggregate " + training->aggregate.text();
    }
    if (!training->objectives.empty()) {
        text += " --objectives " + objectives_text(training->objectives);
    }
    if (training->bounds) {
        text += " " + bounds_text(*training);
    }
    // The requirements' own texts are written, joined by ", ", even if they came from a file. The
    // quotes keep them one shell argument.
    if (!training->requirements.empty()) {
        std::string texts;
        for (const StatedRequirement& stated : training->requirements) {
            texts += (texts.empty() ? "" : ", ") + stated.text;
        }
        text += " --require '" + texts + "'";
    }
    return text;
}

// The summary's short form of what finish() tells the user. As there, `rule` must be set when a
// rule ended the run.
std::string stopped_by(const RunOutcome& outcome, const StoppingRules& rules) {
    switch (outcome.reason) {
    case EndReason::finished:
        return "finished";
    case EndReason::rule:
        return stop_rule_text(*outcome.rule, rules);
    case EndReason::signal:
        break;
    }
    return outcome.stop_signal == SIGPIPE ? "SIGPIPE" : signal_name(outcome.stop_signal);
}

// Over a set, the scenarios shared among the run's threads, a few dozen at least each.
std::optional<BestVerdict> end_verdict(const Run& run, const TrainingPlan* training, Scorer& scorer) {
    // A run stopped before its first generation was done has no best row to judge.
    if (run.best_costs().empty()) {
        return std::nullopt;
    }
    constexpr std::size_t kScenariosPerThread = 32;
    const std::size_t scenarios = training != nullptr ? training->scenarios.size() : 0;
    // Rounds up: 32 scenarios make 1 part, 33 make 2 and 100 make 4. No plan gives 0 parts.
    const int parts = static_cast<int>((scenarios + kScenariosPerThread - 1) / kScenariosPerThread);
    // The re-runs are spread through the run's own scorer, so it must still exist when this is
    // called.
    return best_verdict(run.best(), training, true,
                        [&](const std::function<void(int, int)>& job) { scorer.run_parts(job, parts); });
}

// Written to the error stream, which leaves standard output to the report. `training` may be null
// as long as the verdict holds no requirements.
void print_end_verdict(const BestVerdict& verdict, const TrainingPlan* training, std::FILE* err) {
    print_message(err, "best controller: " + nominal_text(verdict.nominal, "on the nominal run"));
    if (verdict.requirements) {
        for (const std::string& line : verdict_lines(training->requirements, *verdict.requirements, training->scenarios)) {
            print_message(err, line);
        }
    }
}

// Collects one line about the ended run and appends it to the summary file. Fields that do not
// apply, such as the final cost of a run without a finished generation, are left unset.
void append_summary(const Run& run, const MethodChoice& method, std::uint32_t seed, const Request& request,
                    const TrainingPlan* training, const Scorer& scorer, const RunOutcome& outcome,
                    double wall_seconds, const std::optional<BestVerdict>& verdict) {
    const std::string version = kVersion;  // "fuzzytune X.Y.Z\n"
    RunSummary summary;
    // Cuts out what lies between the space and the final newline; the 2 taken off the length
    // stands for those two characters. For "fuzzytune X.Y.Z\n" the space is at 9 and the size is
    // 16, so 5 characters from position 10 remain.
    summary.version = version.substr(version.find(' ') + 1, version.size() - version.find(' ') - 2);
    summary.method = method.text();
    summary.settings = run.settings();
    summary.stopping = request.stopping;
    summary.setting = setting_text(method, summary.settings, summary.stopping);
    summary.scoring = scoring_text(training);
    // A text that is not empty also proves that `training` is not null, since scoring_text()
    // returns "" for a null plan.
    if (!summary.scoring.empty()) {
        // Runs scored over different sets are different settings to compare.
        summary.scenarios = training->set;
        summary.setting += " " + summary.scoring;
    }
    summary.seed = seed;
    summary.generations_run = outcome.generations_done;
    summary.stopped_by = stopped_by(outcome, request.stopping);
    if (!run.best_costs().empty()) {
        summary.final_cost = run.best_costs().back();
    }
    // A run of one cost may have no front, and a front has no last hypervolume until one was
    // recorded; both cases leave the three fields unset.
    if (const ParetoFront* front = run.front(); front != nullptr && !front->hypervolumes().empty()) {
        summary.front_size = static_cast<long>(front->entries().size());
        summary.hypervolume = front->hypervolumes().back();
        summary.reference = front->reference();
    }
    summary.evaluations = run.evaluations();
    summary.wall_seconds = wall_seconds;
    summary.threads = scorer.threads();
    if (verdict) {
        const NominalOutcome& nominal = verdict->nominal;
        // A fall is tested first and outranks settling. The time that follows matches the word:
        // when it fell, when it settled, or none if it did neither.
        summary.nominal = nominal.fell_at ? "fell" : nominal.metrics.settled ? "settled" : "not settled";
        summary.nominal_time = nominal.fell_at ? nominal.fell_at : nominal.metrics.settled ? nominal.metrics.settling_time
                                                                                           : std::nullopt;
        if (verdict->requirements) {
            summary.requirements = static_cast<long>(verdict->requirements->results.size());
            summary.requirements_met = verdict->requirements->met;
        }
    }
    append_summary_line(request.outputs.summary.option, request.outputs.summary.path, summary_line(summary));
}

// Builds the sinks around a run and goes through its generations: the progress line, the log,
// then the outputs in the order of the output table (see add_output_sinks).
int go(Run& run, const MethodChoice& method, std::unique_ptr<LogFile> log, const std::string& folder,
       std::uint32_t seed, const Request& request, const std::optional<TrainingPlan>& training, std::FILE* out,
       std::FILE* err, ScoringPeers* peers, RunHooks& hooks) {
    // A pointer into `training`, handed to sinks and scorer; the caller's plan must therefore
    // outlive this call.
    const TrainingPlan* trained = training ? &*training : nullptr;
    const Outputs& outputs = request.outputs;
    Sinks sinks;
    if (progress_wanted(request, out, err)) {
        // First, so that it is cleared before the quiet report's block and the stop notice.
        sinks.push_back(std::make_unique<ProgressLine>(err, run.settings().iteration, per_generation(run, trained)));
    }
    sinks.push_back(std::move(log));
    add_output_sinks(sinks, SinkContext{run, method, seed, folder, trained, outputs, err},
                     std::make_unique<ConsoleReport>(out, request.quiet, structure_of(trained)));
    // The caller's sinks come last and are moved out, so one RunHooks serves one run.
    for (auto& sink : hooks.sinks) {
        sinks.push_back(std::move(sink));
    }
    Scorer scorer(request.threads, kDefaultLanes, err);
    scorer.spread(peers);
    scorer.set_kind(structure_of(trained).kind());
    // Declared outside the if because the scorer is given its address: it has to last through the
    // generations and the end verdict, not just this block.
    ScenarioObjective objective;
    if (trained != nullptr && trained->scores_set()) {
        objective = trained->objective();
        scorer.set_objective(&objective, run.settings().pop_size);
    }
    // Signals are watched here only when the caller brings no stop function of its own. A caller
    // such as the Python binding, whose interpreter handles interrupts itself, passes one.
    std::optional<StopSignals> signals;
    if (!hooks.stop) {
        signals.emplace();
    }
    // The steady clock is not moved by changes to the system's time. The interval covers the
    // generations only, not the setup or the end verdict.
    const auto started = std::chrono::steady_clock::now();
    // The lambda dereferences `signals`, which is set in just the case where the lambda is chosen.
    const RunOutcome outcome = run_generations(run, seed, scorer, sinks, request.stopping,
                                               hooks.stop ? hooks.stop : [&signals] { return signals->received(); });
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - started;
    // The status is settled before the verdict, so requirements the best controller misses do not
    // change it.
    const int status = finish(outcome, request.stopping, err);
    const std::optional<BestVerdict> verdict = end_verdict(run, trained, scorer);
    if (verdict) {
        print_end_verdict(*verdict, trained, err);
    }
    if (outputs.summary.given()) {
        append_summary(run, method, seed, request, trained, scorer, outcome, wall.count(), verdict);
    }
    // Called while the run still exists. The hook is handed the live run, so it must copy whatever
    // it wants to keep, as the Python binding's does.
    if (hooks.finished) {
        hooks.finished(FinishedRun{run, method, trained, outcome});
    }
    return status;
}

// Takes no input stream, since a resumed run asks nothing: its settings, folder and seed come from
// the checkpoint.
int resume(const Request& request, std::FILE* out, std::FILE* err, ScoringPeers* peers, RunHooks& hooks) {
    ResumedRun resumed = resume_run(request.input.path, request.answers.iteration,
                                    [&](const std::string& log, const std::optional<TrainingPlan>& training) {
        // These checks depend on what the checkpoint records, the log's path and the plan, so they
        // are passed to resume_run() as a callback and cannot be made beforehand.
        if (request.stopping.until_met && !has_requirements(training)) {
            throw Failure(kExitUsage, "option --until-met: the run in checkpoint '" + request.input.path +
                                          "' was not tuned to requirements (--require)");
        }
        check_distinct_outputs(output_paths(request, log));
        check_output_paths(request.outputs, kModeResume);
        if (request.outputs.front.given() && (!training || training->objectives.empty())) {
            throw Failure(kExitUsage, "--front: the run in checkpoint '" + request.input.path +
                                          "' minimises one cost (no --objectives), so it has no front");
        }
    });
    // `resumed` owns the run, method and plan that go() works on by reference, so it has to stay
    // in scope until go() returns; only the log is handed over.
    return go(*resumed.run, resumed.method, std::move(resumed.log), resumed.folder, resumed.run->seed(), request,
              resumed.training, out, err, peers, hooks);
}

// A folder the log cannot go into is bad input, refused before the run starts.
void check_output_folder(const std::string& folder, bool given) {
    // Names the option only if the user typed it; a folder that came from the prompt is described
    // instead.
    const std::string named = given ? "--folder " + folder : "output folder '" + folder + "'";
    struct stat status {};
    // stat() follows symbolic links, so a link to a folder is accepted as a folder.
    if (::stat(folder.c_str(), &status) != 0) {
        throw Failure(kExitUsage, named + ": " + std::strerror(errno));
    }
    if (!S_ISDIR(status.st_mode)) {
        throw Failure(kExitUsage, named + ": not a folder");
    }
    // Creating a file in a folder takes permission to search it as well as to write it, hence both
    // bits.
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        throw Failure(kExitUsage, named + ": cannot be written (" + std::string(std::strerror(errno)) + ")");
    }
}

// A method of several objectives needs them, and one of a single cost cannot take them.
void check_objectives_fit(const MethodChoice& method, int objectives) {
    // `objectives` is 0 when --objectives was not given. A single objective is enough to pass for
    // a method of several, but already too many for a method of one cost.
    const bool multi = method_multi_objective(method.name);
    if (multi && objectives == 0) {
        throw Failure(kExitUsage, "--method " + method.name +
                                      " minimises several objectives at once and needs --objectives LIST");
    }
    if (!multi && objectives > 0) {
        throw Failure(kExitUsage, "--objectives: method '" + method.name +
                                      "' minimises one cost; the methods of several objectives: " +
                                      methods_where(method_multi_objective));
    }
}

// Goes from cheap checks to costly ones: options, then files, then the questions, then memory and
// the run itself, then the paths. The log is made last, so a run refused by any of these checks
// does not get as far as its log.
int tune(const Request& request, std::FILE* in, std::FILE* out, std::FILE* err, ScoringPeers* peers,
         RunHooks& hooks) {
    // Someone typing learns why an answer was not taken; piped input is read as it always was.
    RefusalListener refused;
    // The listener stays empty for piped input, and ask_settings() is then given nothing to call.
    if (is_terminal(in)) {
        refused = [err](const char* reason) { print_message(err, std::string("answer refused: ") + reason); };
    }
    const MethodChoice& method = request.method;
    // A copy, because the request is const and a library method's missing answers are filled in
    // below.
    GivenAnswers answers = request.answers;
    if (!method.is_ga()) {
        // The mutants and immigrants are the built-in GA's own; another method has neither.
        for (const auto& [given, option] : {std::pair{answers.mutation, "--mutants"}, {answers.new_pop, "--immigrants"}}) {
            if (given) {
                throw Failure(kExitUsage, std::string(option) + " belongs to --method ga, not to --method " + method.name);
            }
        }
        if (request.outputs.stats.given()) {
            throw Failure(kExitUsage, "--stats belongs to --method ga, whose population stays between generations, "
                                      "not to --method " + method.name);
        }
        if (request.outputs.checkpoint.given() && !method_resumes(method.name)) {
            throw Failure(kExitUsage, "--checkpoint: method '" + method.name +
                                          "' runs all its generations in one call, so a stopped run could not go on "
                                          "exactly as it would have; the methods that resume: " + resuming_methods());
        }
        // Counted as given from here on, so they are not asked for. This has to follow the loop
        // above, which would otherwise refuse these zeros as options the user typed.
        answers.mutation = 0;
        answers.new_pop = 0;
    } else if (request.bounds) {
        throw Failure(kExitUsage, "--bounds belongs to the library methods (--method), not to --method ga, "
                                  "which draws and mutates its rows within the draw ranges");
    }
    check_structure_outputs(request);
    // A scenario file is read before any prompt, so that a bad one is refused first.
    const std::optional<TrainingPlan> training = training_of(request);
    if (request.stopping.until_met && !has_requirements(training)) {
        throw Failure(kExitUsage, "option --until-met needs --require FILE|TEXT");
    }
    const int objectives = training ? static_cast<int>(training->objectives.size()) : 0;
    check_objectives_fit(method, objectives);
    // The questions come in a fixed order, settings first and the folder later; piped answers rely
    // on it.
    const Settings settings = ask_settings(in, out, answers, refused);
    validate_settings(settings, answers);
    // Comes before make_run(), so that settings too large for memory are refused before the run is
    // built.
    check_run_memory(settings, scenario_count(training), method);
    // No objectives and one objective both count as 1 here and in make_run(): either way the run
    // minimises a single cost.
    check_method_fits(method, settings, objectives > 1 ? objectives : 1, structure_of(training ? &*training : nullptr));
    const TrainingPlan* plan = training ? &*training : nullptr;
    const std::unique_ptr<Run> run =
        make_run(settings, method, search_box_of(plan), objectives > 1 ? objectives : 1, structure_of(plan));
    if (request.start.given()) {
        // Only a library method is held to the search box; the built-in GA gets none, which makes
        // start_row() skip the range test.
        const std::optional<SearchBox> box = method.is_ga() ? std::nullopt : std::optional<SearchBox>(search_box_of(plan));
        run->set_start_row(start_row(request.start.path, structure_of(plan), box));
    }
    const std::string folder = ask_folder(in, out, answers.folder);
    check_output_folder(folder, answers.folder.has_value());
    std::vector<NamedPath> paths = output_paths(request, log_path(folder));
    if (training && training->scores_set() && !names_builtin_set(training->set)) {
        // Read, not written: an output over it would destroy the set the run was tuned on.
        paths.push_back({"--scenarios", training->set});
    }
    // --require may hold the requirements themselves instead of a path, and only a file needs
    // protecting from the outputs.
    if (requirement_file(request.require)) {
        paths.push_back({"--require", request.require});
    }
    // The start controller is read as well, so an output may not replace it.
    if (request.start.given()) {
        paths.push_back({request.start.option, request.start.path});
    }
    check_distinct_outputs(paths);
    check_output_paths(request.outputs, kModeTune);
    if (request.outputs.front.given() && objectives == 0) {
        throw Failure(kExitUsage, "--front needs --objectives LIST: a run of one cost has no front");
    }
    // Made only now, after the last refusal, and handed to go(), whose sinks own it from then on.
    auto log = std::make_unique<LogFile>(log_path(folder));
    // The clock counts whole seconds, so two runs started within the same second get the same
    // seed.
    const std::uint32_t seed =
        request.seed ? *request.seed : static_cast<std::uint32_t>(std::time(nullptr));
    if (!request.seed) {
        // A clock seed is the only way to repeat the run.
        print_message(err, "seed " + std::to_string(seed));
    }
    return go(*run, method, std::move(log), folder, seed, request, training, out, err, peers, hooks);
}
}  // namespace

// Only Action::resume is told apart; any other action starts a new run, so callers must have dealt
// with the rest. Failures are thrown to the caller, and keep_library_serial() is the caller's task
// too: run_program() and the Python binding both call it first.
int run_tuning(const Request& request, std::FILE* in, std::FILE* out, std::FILE* err, RunHooks& hooks,
               ScoringPeers* peers) {
    return request.action == Action::resume ? resume(request, out, err, peers, hooks)
                                            : tune(request, in, out, err, peers, hooks);
}

int run_program(const std::vector<std::string>& args, std::FILE* in, std::FILE* out, std::FILE* err,
                ScoringPeers* peers) {
    // Parsing is inside the try as well, so a mistyped option is reported in the same way as a
    // failure during a run.
    try {
        const Request request = parse_command_line(args);
        // The scorer's threads are all the threads a run has.
        keep_library_serial();
        switch (request.action) {
        case Action::help:
            print_or_fail(out, usage_text(), "help text");
            return kExitOk;
        case Action::version:
            print_or_fail(out, kVersionText, "version");
            return kExitOk;
        case Action::help_method:
            print_or_fail(out, method_help(request.help_method), "method's parameters");
            return kExitOk;
        case Action::help_controller:
            print_or_fail(out, controller_help(), "controller structures");
            return kExitOk;
        case Action::evaluate:
            // Evaluate and compare return their own status, and whatever they throw is caught
            // below like the rest.
            return evaluate(request, out);
        case Action::compare:
            return compare(request, out, err);
        case Action::resume:
        case Action::tune:
            break;
        }
        // Empty hooks add no sinks and no end callback, and with no stop function go() watches the
        // signals itself.
        RunHooks none;
        return run_tuning(request, in, out, err, none, peers);
    } catch (...) {
        // Catches everything, so no exception leaves this function from the block above; the value
        // returned becomes the program's exit status.
        return report_exception(std::current_exception(), out, err);
    }
}

}  // namespace fuzzytune
