#include "plant/Model_Pendulum.hpp"

#include "fuzzy/PreparedController.hpp"
#include "plant/ClosedLoop.hpp"

namespace fuzzytune {

double Model_Pendulum(const ParameterSet& row, Trajectory* trace, ControllerKind kind) {
    const PreparedController controller(row, kind);
    return closed_loop_cost([&controller](double e, double de) { return controller.output(e, de); }, trace);
}

}  // namespace fuzzytune
