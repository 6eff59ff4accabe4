#pragma once

#include <cstdint>

#include "plant/LaneState.hpp"

// The state of a (row, scenario) pair simulation: one array a quantity, aligned so that whole
// vectors of four lanes load and store, each lane with its own plant constants, noise and
// force limit. Plain data only: the AVX2 translation unit includes this header.

namespace fuzzytune {

struct PairState {
    alignas(32) double theta[kMaxLanes];
    alignas(32) double omega[kMaxLanes];
    alignas(32) double u[kMaxLanes];
    alignas(32) double e_prev[kMaxLanes];
    alignas(32) double cost[kMaxLanes];
    alignas(32) double force_sum[kMaxLanes];
    alignas(32) double residual[kMaxLanes];  // running maximum of |angle| over the final stretch, -1 before it
    alignas(32) double e[kMaxLanes];
    alignas(32) double de[kMaxLanes];
    alignas(32) double m[kMaxLanes];
    alignas(32) double s[kMaxLanes];
    alignas(32) double c[kMaxLanes];
    alignas(32) double noise[kMaxLanes];  // amplitude
    alignas(32) double draw[kMaxLanes];   // this step's draw in [-1, 1)
    alignas(32) double limit[kMaxLanes];  // +infinity without a force limit
    alignas(32) double gravity[kMaxLanes];
    alignas(32) double centripetal[kMaxLanes];
    alignas(32) double mass[kMaxLanes];
    alignas(32) double gain[kMaxLanes];
    alignas(32) double damping[kMaxLanes];
    alignas(32) std::int64_t step[kMaxLanes];
    alignas(32) std::int64_t steps[kMaxLanes];
    alignas(32) std::int64_t residual_from[kMaxLanes];
    alignas(32) std::int64_t next_ask[kMaxLanes];  // the step at which the lane next asks whether its row was dropped
};

// One step of the pair simulation over the first `count` lanes in AVX2, four lanes a vector,
// each lane getting exactly the bits of the scalar updates (PendulumStep.hpp with the lane's
// constants, then the clamp and the metrics' sums). Only for processors with AVX2.
namespace pair_avx2 {

// New angles.
void advance_angles(PairState& state, int count);
// Errors of the measured angles (angle + noise * draw) and their rates.
void measure_errors(PairState& state, int count);
// New velocities from the sines and cosines of the new angles and the old forces.
void advance_velocities(PairState& state, int count);
// New forces from the controller outputs m, clamped; previous errors, cost, force and residual
// sums, step counts. Returns the mask of lanes that end or ask here: step count reached,
// running cost at `stop_cost` or above, or the step at which the lane asks (next_ask).
unsigned advance_forces(PairState& state, int count, double stop_cost);

}  // namespace pair_avx2
}  // namespace fuzzytune
