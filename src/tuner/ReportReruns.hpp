#pragma once

#include "fuzzy/ParameterSet.hpp"
#include "plant/Model_Pendulum.hpp"
#include "tuner/Scorer.hpp"

namespace fuzzytune {

// The report's re-runs of rows 0 and 1. The simulation depends on a row's breakpoints only,
// so a row whose breakpoints are bit for bit those of a row re-run for the last report has the
// same cost and trajectory, and only the other rows are simulated again. A new object knows
// nothing and simulates both rows. When `scorer` scores over a scenario set, a re-run's cost
// is the row's aggregate over it again; the trajectory is always the nominal run's.
class ReportReruns {
public:
    explicit ReportReruns(Scorer* scorer = nullptr) : scorer_(scorer) {}

    void update(const ParameterSet& best, const ParameterSet& second);

    double best_cost() const { return best_.cost; }
    double second_cost() const { return second_.cost; }
    const Trajectory& best_angles() const { return angles_; }

private:
    double cost_of(const ParameterSet& row, Trajectory* angles);

    struct Rerun {
        ParameterSet row{};
        double cost = 0;
        bool known = false;
    };

    Scorer* scorer_;
    Rerun best_;
    Rerun second_;
    Trajectory angles_{};
};

}  // namespace fuzzytune
