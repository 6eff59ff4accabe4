#include "plant/LaneSimulation.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/SinCos.hpp"
#include "fuzzy/PreparedController.hpp"
#include "plant/LaneControllers.hpp"
#include "plant/LaneKernel.hpp"
#include "plant/LaneKernelBody.hpp"
#include "plant/LaneState.hpp"
#include "plant/PendulumStep.hpp"
#include "plant/ScalarValue.hpp"

namespace fuzzytune {

namespace {
// The state of L simulations side by side. Each phase of a step is one pass of kernel variant
// Variant over the lanes, so the lanes' independent chains of divisions overlap in the core,
// the passes run a register of lanes at a time, and the sine and cosine of all lanes' angles
// are one call of the lane form. Every lane performs the operations of Model_Pendulum on its
// own values, with the same step updates; only the interleaving between lanes differs, and the
// controller output, which the velocity does not depend on, comes after the velocity. The
// phases report the lanes that turn NaN or end, so that the scans for them run only then.
template <int L, class Variant, class Controller>
class Lanes {
    static_assert(L <= kMaxLanes && L % Variant::width == 0, "lane count");

public:
    Lanes(ParameterSet* rows, RowFeed& feed, double stop_at, Trajectory* traces, Kernel kernel, ControllerKind kind)
        : rows_(rows), feed_(feed), stop_at_(stop_at), traces_(traces), kernel_(kernel), controllers_(kind) {}

    long run();

private:
    bool load(int l);
    void retire(int l, double cost);
    // After retiring lane l at the end of a step: a new row in it, or the last lane moved into
    // it. False when the lane was the last one and nothing took its place.
    bool refill(int l);
    void move(int from, int to);
    void retire_nan_angles();
    void retire_ended();
    void advance_angle(int l) { st_.theta[l] = next_angle(Scalar(st_.theta[l]), Scalar(st_.omega[l])).v; }

    ParameterSet* rows_;
    RowFeed& feed_;
    double stop_at_;
    Trajectory* traces_;
    Kernel kernel_;
    int active_ = 0;

    // Zeroed, so that the lanes a vector kernel computes beyond the active ones hold numbers.
    LaneState st_{};
    std::array<int, L> row_;
    LaneControllers<Controller, Variant, L> controllers_;
};

template <int L, class Variant, class Controller>
bool Lanes<L, Variant, Controller>::load(int l) {
    const int r = feed_.next();
    if (r < 0) {
        return false;
    }
    row_[l] = r;
    st_.step[l] = 0;
    controllers_.load(l, rows_[r]);
    st_.theta[l] = 0;
    st_.omega[l] = 0;
    st_.u[l] = kStartingForce;
    st_.e_prev[l] = 0;
    st_.cost[l] = 0;
    return true;
}

template <int L, class Variant, class Controller>
void Lanes<L, Variant, Controller>::retire(int l, double cost) {
    rows_[row_[l]][kCostSlot] = cost;
}

template <int L, class Variant, class Controller>
void Lanes<L, Variant, Controller>::move(int from, int to) {
    st_.theta[to] = st_.theta[from];
    st_.omega[to] = st_.omega[from];
    st_.u[to] = st_.u[from];
    st_.e_prev[to] = st_.e_prev[from];
    st_.cost[to] = st_.cost[from];
    row_[to] = row_[from];
    st_.step[to] = st_.step[from];
    controllers_.move(from, to);
}

template <int L, class Variant, class Controller>
bool Lanes<L, Variant, Controller>::refill(int l) {
    if (load(l)) {
        return true;
    }
    --active_;
    if (l == active_) {
        return false;
    }
    move(active_, l);
    return true;
}

template <int L, class Variant, class Controller>
void Lanes<L, Variant, Controller>::retire_nan_angles() {
    // A NaN angle stays NaN through every later update, and so does the cost: the lane ends
    // with Model_Pendulum's result.
    for (int l = 0; l < active_;) {
        if (!std::isnan(st_.theta[l])) {
            ++l;
            continue;
        }
        if (traces_ != nullptr) {
            Trajectory& trace = traces_[row_[l]];
            std::fill(trace.begin() + st_.step[l], trace.end(), st_.theta[l]);
        }
        retire(l, st_.theta[l] + st_.cost[l]);
        if (load(l)) {
            advance_angle(l);  // the new row's first step
            continue;
        }
        --active_;
        if (l == active_) {
            break;
        }
        move(active_, l);  // it has taken this step's angle already
    }
}

template <int L, class Variant, class Controller>
void Lanes<L, Variant, Controller>::retire_ended() {
    for (int l = 0; l < active_;) {
        if (st_.step[l] < kSteps && !(st_.cost[l] >= stop_at_)) {
            ++l;
            continue;
        }
        retire(l, st_.cost[l]);
        if (!refill(l)) {
            break;
        }
    }
}

template <int L, class Variant, class Controller>
long Lanes<L, Variant, Controller>::run() {
    long steps = 0;
    while (active_ < L && load(active_)) {
        ++active_;
    }
    while (active_ > 0) {
        if (Variant::advance_angles(st_, active_)) {
            retire_nan_angles();
        }
        // The velocity needs the old force only, and the controller output only the new error
        // and rate: the controllers run while the velocity's long chain of divisions drains.
        sin_cos_lanes(st_.theta, st_.s, st_.c, static_cast<std::size_t>(active_), kernel_);
        Variant::advance_velocities(st_, active_);
        controllers_.outputs(st_.e, st_.de, st_.m, active_);
        if (traces_ != nullptr) {
            for (int l = 0; l < active_; ++l) {
                traces_[row_[l]][static_cast<std::size_t>(st_.step[l])] = st_.theta[l];
            }
        }
        steps += active_;
        if (Variant::advance_forces(st_, active_, stop_at_)) {
            retire_ended();
        }
    }
    return steps;
}

template <int L>
long simulate(ParameterSet* rows, RowFeed& feed, double stop_at, Trajectory* traces, Kernel kernel,
              ControllerKind kind) {
    return with_lane_kernel<L>(kernel, [&](auto variant) {
        Lanes<L, decltype(variant), PreparedController> lanes(rows, feed, stop_at, traces, kernel, kind);
        return lanes.run();
    });
}
}  // namespace

long simulate_rows(ParameterSet* rows, RowFeed& feed, int lanes, double stop_at, Trajectory* traces,
                   Kernel kernel, ControllerKind kind) {
    if (lanes >= 16) {
        return simulate<16>(rows, feed, stop_at, traces, kernel, kind);
    }
    if (lanes >= 8) {
        return simulate<8>(rows, feed, stop_at, traces, kernel, kind);
    }
    if (lanes >= 4) {
        return simulate<4>(rows, feed, stop_at, traces, kernel, kind);
    }
    if (lanes >= 2) {
        return simulate<2>(rows, feed, stop_at, traces, kernel, kind);
    }
    return simulate<1>(rows, feed, stop_at, traces, kernel, kind);
}

}  // namespace fuzzytune
