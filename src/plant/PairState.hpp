#pragma once

#include <cstdint>

#include "plant/LaneState.hpp"

// The state of a (row, scenario) pair simulation: one array a quantity, aligned so that whole
// registers of lanes load and store, each lane with its own plant constants, noise and force
// limit. Plain data only: every kernel variant's unit includes it.

namespace fuzzytune {

struct PairState {
    alignas(kLaneAlign) double theta[kMaxLanes];
    alignas(kLaneAlign) double omega[kMaxLanes];
    alignas(kLaneAlign) double u[kMaxLanes];
    alignas(kLaneAlign) double e_prev[kMaxLanes];
    alignas(kLaneAlign) double cost[kMaxLanes];
    alignas(kLaneAlign) double force_sum[kMaxLanes];
    alignas(kLaneAlign) double residual[kMaxLanes];  // running maximum of |angle| over the final stretch, -1 before it
    alignas(kLaneAlign) double e[kMaxLanes];
    alignas(kLaneAlign) double de[kMaxLanes];
    alignas(kLaneAlign) double m[kMaxLanes];
    alignas(kLaneAlign) double s[kMaxLanes];
    alignas(kLaneAlign) double c[kMaxLanes];
    alignas(kLaneAlign) double noise[kMaxLanes];  // amplitude
    alignas(kLaneAlign) double draw[kMaxLanes];   // this step's draw in [-1, 1)
    alignas(kLaneAlign) double limit[kMaxLanes];  // +infinity without a force limit
    alignas(kLaneAlign) double gravity[kMaxLanes];
    alignas(kLaneAlign) double centripetal[kMaxLanes];
    alignas(kLaneAlign) double mass[kMaxLanes];
    alignas(kLaneAlign) double gain[kMaxLanes];
    alignas(kLaneAlign) double damping[kMaxLanes];
    alignas(kLaneAlign) std::int64_t step[kMaxLanes];
    alignas(kLaneAlign) std::int64_t steps[kMaxLanes];
    alignas(kLaneAlign) std::int64_t residual_from[kMaxLanes];
    alignas(kLaneAlign) std::int64_t next_ask[kMaxLanes];  // the step at which the lane next asks whether its row was dropped
};

}  // namespace fuzzytune
