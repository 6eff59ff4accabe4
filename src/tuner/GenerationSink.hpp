#pragma once

#include <vector>

#include "fuzzy/ParameterSet.hpp"
#include "plant/Model_Pendulum.hpp"
#include "tuner/ParetoFront.hpp"

namespace fuzzytune {

// What one finished generation produces, after ranking.
struct GenerationRecord {
    int generation;                         // counting from 0
    const ParameterSet& best;               // row 0
    const ParameterSet& second;             // row 1
    double best_rerun;                      // row 0 simulated again
    double second_rerun;                    // row 1 simulated again
    const Trajectory& best_angles;          // row 0's trajectory
    const std::vector<double>& best_costs;  // every finished generation's best cost, this one last
    const ParetoFront* front = nullptr;     // a multi-objective run's front, its hypervolumes to this one
};

// How a run ended, as far as its outputs need to know.
struct RunEnd {
    const std::vector<double>& best_costs;  // every finished generation's best cost
};

// One receiver of the run's output. The generation loop hands every finished generation to
// each sink in turn and tells each how the run ended; it knows no file format itself.
// A sink that cannot go on throws Failure.
class GenerationSink {
public:
    virtual ~GenerationSink() = default;
    virtual void generation_done(const GenerationRecord& record) = 0;
    // A run taken up from a checkpoint: `record` is its last finished generation, so that a
    // sink can show what that generation left behind. Unlike generation_done, nothing of it
    // is new: a sink that only appends (the log, the console) does nothing.
    virtual void take_up(const GenerationRecord&) {}
    virtual void run_ended(const RunEnd&) {}
    // A signal number when this sink asks the run to stop at this generation as on that
    // signal (stdout's reader went away: SIGPIPE), else 0.
    virtual int stop_requested() const { return 0; }
};

}  // namespace fuzzytune
