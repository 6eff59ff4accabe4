/*
 * Rebuilds a run from a checkpoint in stages that build on each other: settings and method,
 * training plan, memory and compatibility checks, the run itself, then its rows and state. The
 * caller's before_log comes after all of these and the log is opened last, so a refusal at any
 * earlier stage leaves the log as it was.
 */
#include "app/Resume.hpp"

#include "app/MemoryCheck.hpp"
#include "base/Failure.hpp"
#include "io/checkpoint/CheckpointReader.hpp"
#include "io/checkpoint/RunCheckpoint.hpp"
#include "search/MakeRun.hpp"
#include "search/Methods.hpp"

namespace fuzzytune {

ResumedRun resume_run(const std::string& path, std::optional<std::int32_t> generations,
                      const std::function<void(const std::string& log, const std::optional<TrainingPlan>& training)>& before_log) {
    CheckpointReader reader(path);
    const CheckpointState& saved = reader.state();
    const auto refuse = [&](const std::string& what) {
        throw Failure(kExitUsage, "checkpoint '" + path + "' " + what);
    };
    // The reader has checked the settings and the counts against each other.
    Settings settings = saved.run.settings;
    const bool search = !saved.run.method.empty();
    MethodChoice method;
    if (search) {
        try {
            method = parse_method(saved.run.method);
            if (!method_resumes(method.name)) {
                throw Failure(kExitUsage, "method '" + method.name + "' does not resume");
            }
        } catch (const Failure& failure) {
            // The throw just above lands here too, so a method that cannot be parsed and one that
            // does not resume both give a message naming the checkpoint.
            refuse(std::string("holds a method this program refuses: ") + failure.what());
        }
    }
    if (generations) {
        // An equal total is accepted: with 40 generations done, 40 passes and 39 is refused.
        if (*generations < saved.generations_done()) {
            refuse("holds " + std::to_string(saved.generations_done()) +
                   " finished generations, more than --generations " + std::to_string(*generations));
        }
        settings.iteration = *generations;
    }

    ResumedRun resumed;
    if (!saved.training.empty()) {
        resumed.training = parse_training(saved.training, "checkpoint '" + path + "'");
    }
    const std::optional<TrainingPlan>& training = resumed.training;
    check_run_memory(settings, training ? static_cast<long>(training->scenarios.size()) : 0, method);
    const int objectives = training ? static_cast<int>(training->objectives.size()) : 0;
    // Refuses both mismatches: objectives with a method that minimises one cost, and a
    // multi-objective method without any.
    if (search && method_multi_objective(method.name) != (objectives > 0)) {
        refuse(objectives > 0 ? "holds objectives for method '" + method.name + "', which minimises one cost"
                              : "holds method '" + method.name + "' without the objectives it minimises");
    }
    const TrainingPlan* plan = training ? &*training : nullptr;
    if (method.is_ga() && !structure_of(plan).takes_ga_operators()) {
        throw Failure(kExitUsage, "checkpoint '" + path + "': a run of the built-in GA on structure " +
                                      structure_of(plan).name() + ", whose parameters its operators do not take");
    }
    // A plan without objectives still means one cost, so a count of 0 is passed as 1.
    resumed.run = make_run(settings, method, search_box_of(plan), objectives > 1 ? objectives : 1, structure_of(plan));
    resumed.method = method;
    // The rows are read into what the run hands out, so the run must be made first.
    reader.read_rows(resumed.run->saved_rows());
    // A copy, so that restore sees the new generation total while the reader's state stays as
    // saved.
    SavedRun taken = reader.state().run;
    taken.settings = settings;
    try {
        resumed.run->restore(taken);
    } catch (const Failure& failure) {
        refuse(std::string("is damaged: ") + failure.what());
    }
    resumed.folder = saved.folder;
    before_log(log_path(saved.folder), resumed.training);
    resumed.log = std::make_unique<LogFile>(log_path(saved.folder), saved.run.best_costs);
    return resumed;
}

}  // namespace fuzzytune
