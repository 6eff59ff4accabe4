#pragma once

#include <string>
#include <vector>

#include "fuzzy/ParameterSet.hpp"
#include "plant/Model_Pendulum.hpp"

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
};

// Why a run ended: every generation ran, a signal stopped it, or a stopping rule did.
// A run stopped by a rule ends as a finished one (its files complete, exit status 0).
enum class EndReason { finished, signal, rule };

// How a run ended: after all its generations, or at a generation boundary on a signal or by
// a stopping rule.
struct RunEnd {
    bool stopped;                           // by a signal, or as on one
    const std::vector<double>& best_costs;  // every finished generation's best cost
    EndReason reason = EndReason::finished;
    int signal = 0;                         // the signal's number, when stopped by one
    std::string rule;                       // the rule as its option reads, when stopped by one
};

// One receiver of the run's output. The generation loop hands every finished generation to
// each sink in turn and tells each how the run ended; it knows no file format itself.
// A sink that cannot go on throws Failure.
class GenerationSink {
public:
    virtual ~GenerationSink() = default;
    virtual void generation_done(const GenerationRecord& record) = 0;
    virtual void run_ended(const RunEnd&) {}
    // A signal number when this sink asks the run to stop at this generation as on that
    // signal (stdout's reader went away: SIGPIPE), else 0.
    virtual int stop_requested() const { return 0; }
};

}  // namespace fuzzytune
