/*
 * Runs one row through the closed loop, feeding the controller an estimate of the actuator force
 * as well when its structure uses one.
 */
#include "plant/Model_Pendulum.hpp"

#include "fuzzy/PreparedController.hpp"
#include "plant/ClosedLoop.hpp"

namespace fuzzytune {

double Model_Pendulum(const ParameterSet& row, Trajectory* trace, ControllerKind kind) {
    const PreparedController controller(row, kind);
    if (controller.uses_estimate()) {
        // The own outputs through the nominal actuator lag, from rest.
        Scalar estimate(0.0);
        return closed_loop_cost(
            [&](double e, double de) {
                // The output must see the estimate left by the previous step, so the estimate
                // advances only afterwards.
                const double m = controller.output(e, de, estimate.v);
                estimate = next_force(estimate, Scalar(m));
                return m;
            },
            trace);
    }
    return closed_loop_cost([&controller](double e, double de) { return controller.output(e, de); }, trace);
}

}  // namespace fuzzytune
