#pragma once

// The plant's state of a lane simulation: one array a quantity, aligned so that whole vectors
// of four lanes load and store. Plain data only: the AVX2 translation unit includes this header.

namespace fuzzytune {

constexpr int kMaxLanes = 16;

struct LaneState {
    alignas(32) double theta[kMaxLanes];
    alignas(32) double omega[kMaxLanes];
    alignas(32) double u[kMaxLanes];
    alignas(32) double e_prev[kMaxLanes];
    alignas(32) double cost[kMaxLanes];
    alignas(32) double e[kMaxLanes];
    alignas(32) double de[kMaxLanes];
    alignas(32) double m[kMaxLanes];
    alignas(32) double s[kMaxLanes];
    alignas(32) double c[kMaxLanes];
    alignas(16) int step[kMaxLanes];
};

// The controllers of the lanes, one array a quantity and lane, for the AVX2 controller: each
// input group's breakpoints b and flank widths w (b[i + 1] - b[i]), the output sets' widths
// and peaks, and whether the lane's controller is regular (PreparedController::regular()).
struct LaneControllers {
    alignas(32) double error_b[7][kMaxLanes];
    alignas(32) double error_w[6][kMaxLanes];
    alignas(32) double rate_b[7][kMaxLanes];
    alignas(32) double rate_w[6][kMaxLanes];
    alignas(32) double out_width[5][kMaxLanes];
    alignas(32) double out_peak[5][kMaxLanes];
    alignas(32) double regular[kMaxLanes];  // all bits set when regular, else 0
};

// The plant's updates of one step over the first `count` lanes in AVX2, four lanes a vector
// (the last vector's lanes beyond `count` are computed on what they hold and ignored). Each lane
// gets exactly the bits of the updates in PendulumStep.hpp. Only for processors with AVX2.
namespace lane_avx2 {

// New angles; returns the mask of lanes whose new angle is NaN.
unsigned advance_angles(LaneState& state, int count);
// Errors and their rates, and new velocities from the sines and cosines of the new angles.
void advance_velocities(LaneState& state, int count);
// New forces from the controller outputs m, previous errors, costs and step counts; returns
// the mask of lanes that end here: after the last step or at a running cost of `stop_at`.
unsigned advance_forces(LaneState& state, int count, double stop_at);
// Controller outputs m[l] from the errors e[l] and rates de[l] (arrays of kMaxLanes, aligned to
// 32 bytes), bit for bit those of the lanes' PreparedControllers, for the lanes whose
// controller is regular and whose inputs lie where at most two sets of each input can fire
// (all but inputs exactly on a set's last breakpoint); returns the mask of the other lanes
// below `count`, whose m the caller computes.
unsigned controller_outputs(const LaneControllers& controllers, const double* e, const double* de, double* m,
                            int count);

}  // namespace lane_avx2
}  // namespace fuzzytune
