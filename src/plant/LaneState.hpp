#pragma once

#include <cstdint>

// The plant's state of a lane simulation: one array a quantity, aligned so that whole
// registers of lanes load and store. Plain data only: every kernel variant's unit includes it.

namespace fuzzytune {

inline constexpr int kMaxLanes = 16;
// The alignment of every lane array: the widest register's.
inline constexpr int kLaneAlign = 64;

struct LaneState {
    alignas(kLaneAlign) double theta[kMaxLanes];
    alignas(kLaneAlign) double omega[kMaxLanes];
    alignas(kLaneAlign) double u[kMaxLanes];
    alignas(kLaneAlign) double e_prev[kMaxLanes];
    alignas(kLaneAlign) double cost[kMaxLanes];
    alignas(kLaneAlign) double e[kMaxLanes];
    alignas(kLaneAlign) double de[kMaxLanes];
    alignas(kLaneAlign) double m[kMaxLanes];
    alignas(kLaneAlign) double s[kMaxLanes];
    alignas(kLaneAlign) double c[kMaxLanes];
    alignas(kLaneAlign) std::int64_t step[kMaxLanes];
};

}  // namespace fuzzytune
