/*
 * Turns a tuning run into a checkpoint state and back. Resuming goes from checks to lasting
 * effects: the settings, row count and new total are checked, the rows are read into a new run,
 * and the log is opened last, when the checkpoint has been accepted. take_up_outputs then makes
 * the trace, picture and controller files from row 0.
 */
#include "tuner/RunCheckpoint.hpp"

#include "io/CheckpointReader.hpp"
#include "io/Failure.hpp"
#include "plant/Model_Pendulum.hpp"
#include "tuner/SettingsCheck.hpp"

namespace fuzzytune {

// The rows are not copied: state.rows points into the run's store, so the state has to be used
// before the run moves on or goes away.
CheckpointState checkpoint_of(const TuningRun& run, const std::string& folder) {
    CheckpointState state;
    state.settings = run.settings();
    state.folder = folder;
    state.seed = run.seed();
    state.random_state = run.random().state();
    state.mutation_step = run.mutation_step();
    state.best_costs = run.best_costs();
    state.rows = &run.population()[0];
    state.row_count = static_cast<std::size_t>(run.population().size());
    return state;
}

ResumedRun resume_run(const std::string& path, std::optional<std::int32_t> generations,
                      const std::function<void(const std::string& log)>& before_log) {
    CheckpointReader reader(path);
    const CheckpointState& saved = reader.state();
    const auto refuse = [&](const std::string& what) {
        throw Failure(kExitUsage, "checkpoint '" + path + "' " + what);
    };
    Settings settings = saved.settings;
    try {
        validate_settings(settings);
    } catch (const Failure& failure) {
        refuse(std::string("holds settings this program refuses: ") + failure.what());
    }
    // The rows are read straight into the new run's store further down, so their number has to
    // agree with pop_size before that.
    if (saved.row_count != static_cast<std::size_t>(settings.pop_size)) {
        refuse("is damaged: it holds " + std::to_string(saved.row_count) + " rows for pop_size " +
               std::to_string(settings.pop_size));
    }
    if (generations) {
        // Equal is allowed: 200 finished generations with --generations 200 give a run with none
        // left to go.
        if (*generations < saved.generations_done()) {
            refuse("holds " + std::to_string(saved.generations_done()) +
                   " finished generations, more than --generations " + std::to_string(*generations));
        }
        settings.iteration = *generations;
    }

    ResumedRun resumed;
    resumed.run = std::make_unique<TuningRun>(settings);
    reader.read_rows(resumed.run->population().data());
    resumed.run->restore(saved.seed, saved.random_state, saved.mutation_step, saved.best_costs);
    resumed.folder = saved.folder;
    before_log(log_path(saved.folder));
    resumed.log = std::make_unique<LogFile>(log_path(saved.folder), saved.best_costs);
    return resumed;
}

void take_up_outputs(const TuningRun& run, TraceFile& trace, PictureSink* picture,
                     const std::vector<GenerationSink*>& controller_sinks) {
    const ParameterSet& best = run.population()[0];
    Trajectory angles{};
    // One simulation gives both the cost and the trajectory that the trace, the picture and the
    // record share.
    const double best_rerun = Model_Pendulum(best, &angles);
    trace.write(angles);
    if (picture != nullptr) {
        picture->take_up(best, angles);
    }
    if (!controller_sinks.empty()) {
        // The controller files read only the best row; the second's re-run is not needed.
        const GenerationRecord record{run.generations_done() - 1, best, run.population()[1], best_rerun,
                                      best_rerun, angles, run.best_costs()};
        for (GenerationSink* sink : controller_sinks) {
            sink->generation_done(record);
        }
    }
}

}  // namespace fuzzytune
