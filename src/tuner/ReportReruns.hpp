#pragma once

#include "fuzzy/ParameterSet.hpp"
#include "plant/Model_Pendulum.hpp"

namespace fuzzytune {

// The report's re-runs of rows 0 and 1. The simulation depends on a row's breakpoints only,
// so a row whose breakpoints are bit for bit those of a row re-run for the last report has the
// same cost and trajectory, and only the other rows are simulated again. A new object knows
// nothing and simulates both rows.
class ReportReruns {
public:
    void update(const ParameterSet& best, const ParameterSet& second);

    double best_cost() const { return best_.cost; }
    double second_cost() const { return second_.cost; }
    const Trajectory& best_angles() const { return angles_; }

private:
    struct Rerun {
        ParameterSet row{};
        double cost = 0;
        bool known = false;
    };

    Rerun best_;
    Rerun second_;
    Trajectory angles_{};
};

}  // namespace fuzzytune
