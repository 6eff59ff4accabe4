#pragma once

// The plant's phases of LaneKernel<V, Width>. Templates over V alone, so no unit shares an
// instantiation with another variant's. Each vector variant's unit includes its value type
// before this header and instantiates LaneKernel for it; the lane and pair simulations include
// it with Scalar, so that the one-lane phases are compiled inline there (the vector variants'
// are declared extern in LaneKernel.hpp).

#include "plant/LaneKernel.hpp"
#include "plant/PendulumStep.hpp"

namespace fuzzytune {

namespace lane_kernel {

// The lanes a phase flags for the caller's scan, among the first `count`. One lane at a time
// the test costs as much as the scan, and would keep the compiler from vectorising the loop:
// there every lane counts as flagged.
template <class V>
class Flags {
public:
    void add(typename V::Mask mask, int first, int count) {
        if constexpr (V::width > 1) {
            const int n = count - first;
            bits_ |= bits(mask) & (n >= V::width ? (1u << V::width) - 1 : (1u << n) - 1);
        }
    }
    bool any() const { return V::width == 1 || bits_ != 0; }

private:
    unsigned bits_ = 0;
};

template <class V>
LanePlant<V> plant_at(const PairState& st, int l) {
    return {V::load(st.gravity + l), V::load(st.centripetal + l), V::load(st.mass + l), V::load(st.gain + l),
            V::load(st.damping + l)};
}

}  // namespace lane_kernel

template <class V, int Width>
void LaneKernel<V, Width>::estimate_terms(const double* kf, double* u, double* m, int count) {
    for (int l = 0; l < count; l += Width) {
        const V out = V::load(m + l) - V::load(kf + l) * V::load(u + l);
        store(m + l, out);
        store(u + l, next_force(V::load(u + l), out));
    }
}

template <class V, int Width>
bool LaneKernel<V, Width>::advance_angles(LaneState& st, int count) {
    static_assert(V::width == Width, "the value type's lanes");
    lane_kernel::Flags<V> nan;
    for (int l = 0; l < count; l += Width) {
        const V theta = next_angle(V::load(st.theta + l), V::load(st.omega + l));
        store(st.theta + l, theta);
        nan.add(unordered(theta, theta), l, count);
    }
    return nan.any();
}

template <class V, int Width>
void LaneKernel<V, Width>::advance_velocities(LaneState& st, int count) {
    for (int l = 0; l < count; l += Width) {
        const V e = error_of(V::load(st.theta + l));
        store(st.e + l, e);
        store(st.de + l, error_rate(e, V::load(st.e_prev + l)));
        store(st.omega + l,
              next_velocity(V::load(st.omega + l), V::load(st.u + l), V::load(st.s + l), V::load(st.c + l)));
    }
}

template <class V, int Width>
bool LaneKernel<V, Width>::advance_forces(LaneState& st, int count, double stop_at) {
    using Int = typename V::Int;
    const V stop(stop_at);
    const Int one(1);
    const Int last(kSteps - 1);
    lane_kernel::Flags<V> ends;
    for (int l = 0; l < count; l += Width) {
        store(st.u + l, next_force(V::load(st.u + l), V::load(st.m + l)));
        const V e = V::load(st.e + l);
        store(st.e_prev + l, e);
        const V cost = add_magnitude(V::load(st.cost + l), e);
        store(st.cost + l, cost);
        const Int step = Int::load(st.step + l) + one;
        store(st.step + l, step);
        ends.add((step > last) | (cost >= stop), l, count);
    }
    return ends.any();
}

template <class V, int Width>
void LaneKernel<V, Width>::advance_angles(PairState& st, int count) {
    static_assert(V::width == Width, "the value type's lanes");
    for (int l = 0; l < count; l += Width) {
        store(st.theta + l, next_angle(V::load(st.theta + l), V::load(st.omega + l)));
    }
}

template <class V, int Width>
void LaneKernel<V, Width>::measure_errors(PairState& st, int count) {
    for (int l = 0; l < count; l += Width) {
        const V e = error_of(V::load(st.theta + l) + V::load(st.noise + l) * V::load(st.draw + l));
        store(st.e + l, e);
        store(st.de + l, error_rate(e, V::load(st.e_prev + l)));
    }
}

template <class V, int Width>
void LaneKernel<V, Width>::advance_velocities(PairState& st, int count) {
    for (int l = 0; l < count; l += Width) {
        store(st.omega + l, next_velocity(V::load(st.omega + l), V::load(st.u + l), V::load(st.s + l),
                                          V::load(st.c + l), lane_kernel::plant_at<V>(st, l)));
    }
}

template <class V, int Width>
bool LaneKernel<V, Width>::advance_forces(PairState& st, int count, double stop_cost) {
    using Int = typename V::Int;
    const V stop(stop_cost);
    for (int l = 0; l < count; l += Width) {
        const V u = next_force(V::load(st.u + l), V::load(st.m + l), lane_kernel::plant_at<V>(st, l));
        store(st.u + l, clamp_force(u, V::load(st.limit + l)));
        store(st.e_prev + l, V::load(st.e + l));
    }
    // The metrics apart: their integer comparisons would keep the compiler from vectorising
    // the force's one-lane loop.
    const Int one(1);
    lane_kernel::Flags<V> ends;
    for (int l = 0; l < count; l += Width) {
        const V theta = V::load(st.theta + l);
        const V cost = add_magnitude(V::load(st.cost + l), theta);
        store(st.cost + l, cost);
        store(st.force_sum + l, add_magnitude(V::load(st.force_sum + l), V::load(st.u + l)));
        // The residual's running maximum over the final stretch, the first NaN sticking.
        const V a = abs(theta);
        const Int step = Int::load(st.step + l);
        const V residual = V::load(st.residual + l);
        const auto raise = (step >= Int::load(st.residual_from + l)) & ordered(residual, residual) &
                           (unordered(a, a) | (a > residual));
        store(st.residual + l, select(raise, a, residual));
        const Int next = step + one;
        store(st.step + l, next);

        const auto flagged =
            (next >= Int::load(st.steps + l)) | (next == Int::load(st.next_ask + l)) | (cost >= stop);
        ends.add(flagged, l, count);
    }
    return ends.any();
}

}  // namespace fuzzytune
