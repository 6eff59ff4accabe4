#pragma once

#include "base/KernelChoice.hpp"
#include "fuzzy/BreakpointLanes.hpp"
#include "plant/LaneState.hpp"
#include "plant/PairState.hpp"

namespace fuzzytune {

struct Scalar;  // plant/ScalarValue.hpp
struct Avx2x4;  // plant/Avx2Value.hpp
struct Avx512x8;  // plant/Avx512Value.hpp

// The lane forms of the controllers the kernels run (the LaneForm of each prepared
// controller): every kernel variant has its controller phase for each of them.
template <class... Forms>
struct LaneForms {};
using KernelLaneForms = LaneForms<BreakpointLanes>;

// The phases of one step of the row and pair simulations for one kernel variant: value type V,
// Width lanes a value. Declared here and written once in LaneKernelBody.hpp (the controller
// phase in LaneKernelController.hpp). Each vector variant is instantiated in its own
// translation unit (LaneKernelAvx2.cpp, LaneKernelAvx512.cpp), compiled for its instruction set; the one-lane
// variant's plant phases are compiled inline in the simulations, its instances kept in
// LaneKernelScalar.cpp. Each phase works on the first `count` lanes (those of the last register
// beyond `count` compute on what they hold and are ignored) and gives every lane exactly the
// bits of the updates in PendulumStep.hpp. A phase that reports lanes for the caller's scan
// reports some lane whenever one needs it (the one-lane variant: always).
template <class V, int Width>
struct LaneKernel {
    static constexpr int width = Width;

    // Rows: new angles; true when a lane's new angle may be NaN.
    static bool advance_angles(LaneState& state, int count);
    // Errors and their rates, and new velocities from the sines and cosines of the new angles.
    static void advance_velocities(LaneState& state, int count);
    // New forces from the controller outputs m, previous errors, costs and step counts; true
    // when a lane may end here: after the last step or at a running cost of `stop_at`.
    static bool advance_forces(LaneState& state, int count, double stop_at);

    // Pairs: new angles.
    static void advance_angles(PairState& state, int count);
    // Errors of the measured angles (angle + noise * draw) and their rates.
    static void measure_errors(PairState& state, int count);
    // New velocities from the sines and cosines of the new angles and the old forces.
    static void advance_velocities(PairState& state, int count);
    // New forces from the controller outputs m, clamped; previous errors, cost, force and
    // residual sums, step counts. True when a lane may end or ask here: step count reached,
    // running cost at `stop_cost` or above, or the step at which the lane asks (next_ask).
    static bool advance_forces(PairState& state, int count, double stop_cost);

    // The own-output estimate's term and step for controllers that take it: m[l] = m[l] -
    // kf[l] * u[l], then u[l] moved on by the nominal actuator lag under the new m[l] (arrays
    // of kMaxLanes, aligned), as PreparedController::output and next_force do for one lane.
    static void estimate_terms(const double* kf, double* u, double* m, int count);

    // Controller outputs m[l] from the errors e[l] and rates de[l] (arrays of kMaxLanes,
    // aligned) by the lanes' controllers in lane form Form (one of KernelLaneForms); returns
    // the mask of lanes below `count` whose m it does not give (see Form::output).
    template <class Form>
    static unsigned controller_outputs(const typename Form::template Columns<kMaxLanes>& columns, const double* e,
                                       const double* de, double* m, int count);
};

// The variants. Scalar serves the `scalar` and `sse2` kernels (the compiler vectorises its
// loops); each vector variant needs a lane count that fills its registers.
using ScalarKernel = LaneKernel<Scalar, 1>;
#if defined(FUZZYTUNE_HAVE_AVX2)
using Avx2Kernel = LaneKernel<Avx2x4, 4>;
// Defined in its own unit only, even where LaneKernelBody.hpp is included.
extern template struct LaneKernel<Avx2x4, 4>;
using Avx512Kernel = LaneKernel<Avx512x8, 8>;
extern template struct LaneKernel<Avx512x8, 8>;
#endif

// run(K{}) for the variant K that runs `kernel` (available on this processor) on L lanes.
template <int L, class Run>
auto with_lane_kernel(Kernel kernel, Run&& run) {
#if defined(FUZZYTUNE_HAVE_AVX2)
    if constexpr (L % Avx512Kernel::width == 0) {
        if (kernel == Kernel::avx512) {
            return run(Avx512Kernel{});
        }
    }
    if constexpr (L % Avx2Kernel::width == 0) {
        if (kernel == Kernel::avx2) {
            return run(Avx2Kernel{});
        }
    }
#endif
    (void)kernel;
    return run(ScalarKernel{});
}

}  // namespace fuzzytune
