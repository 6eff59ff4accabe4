#include "tuner/ReportReruns.hpp"

#include <cstring>

namespace fuzzytune {

double ReportReruns::cost_of(const ParameterSet& row, Trajectory* angles) {
    const ControllerKind kind = scorer_ == nullptr ? ControllerKind::breakpoints : scorer_->kind();
    if (scorer_ == nullptr || scorer_->objective() == nullptr) {
        return Model_Pendulum(row, angles, kind);
    }
    if (angles != nullptr) {
        Model_Pendulum(row, angles, kind);
    }
    return scorer_->score_row(row);
}

void ReportReruns::update(const ParameterSet& best, const ParameterSet& second) {
    Rerun next_second{second, 0, true};
    if (second_.known && same_parameters(second, second_.row)) {
        next_second.cost = second_.cost;
    } else if (best_.known && same_parameters(second, best_.row)) {
        next_second.cost = best_.cost;
    } else {
        next_second.cost = cost_of(second, nullptr);
    }
    // Only row 0's trajectory is kept, so a new row 0 is simulated again even when its cost is
    // known.
    if (!best_.known || !same_parameters(best, best_.row)) {
        best_ = Rerun{best, cost_of(best, &angles_), true};
    }
    second_ = next_second;
}

}  // namespace fuzzytune
