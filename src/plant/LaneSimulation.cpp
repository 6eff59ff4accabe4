#include "plant/LaneSimulation.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "base/SinCos.hpp"
#include "fuzzy/PreparedController.hpp"
#include "plant/LaneState.hpp"
#include "plant/PendulumStep.hpp"

namespace fuzzytune {

namespace {
// The state of L simulations side by side. Each phase of a step is one loop over the lanes, so
// the lanes' independent chains of divisions overlap in the core, the loops without calls
// vectorise, and the sine and cosine of all lanes' angles are one call of the lane form. Every
// lane performs the operations of Model_Pendulum on its own values, with the same shared
// updates; only the interleaving between lanes differs, and the controller output, which the
// velocity does not depend on, comes after the velocity.
//
// With Avx2 the plant's updates run in the AVX2 kernel (L a multiple of 4), which reports the
// lanes that turn NaN or end, so that the scans for them run only when there are some.
template <int L, bool Avx2>
class Lanes {
    static_assert(L <= kMaxLanes && (!Avx2 || L % 4 == 0), "lane count");

public:
    Lanes(ParameterSet* rows, RowFeed& feed, double stop_at, Trajectory* traces, Kernel kernel)
        : rows_(rows), feed_(feed), stop_at_(stop_at), traces_(traces), kernel_(kernel) {}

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
    void advance_angle(int l) { st_.theta[l] = next_angle(st_.theta[l], st_.omega[l]); }

    ParameterSet* rows_;
    RowFeed& feed_;
    double stop_at_;
    Trajectory* traces_;
    Kernel kernel_;
    int active_ = 0;

    // Zeroed, so that the lanes a vector kernel computes beyond the active ones hold numbers.
    LaneState st_{};
    std::array<int, L> row_;
    std::array<PreparedController, L> controller_;
    LaneControllers columns_{};  // used with Avx2
};


template <int L, bool Avx2>
bool Lanes<L, Avx2>::load(int l) {
    const int r = feed_.next();
    if (r < 0) {
        return false;
    }
    row_[l] = r;
    st_.step[l] = 0;
    controller_[l] = PreparedController(rows_[r]);
    if constexpr (Avx2) {
        set_lane_controller(columns_, l, rows_[r], controller_[l].regular());
    }
    st_.theta[l] = 0;
    st_.omega[l] = 0;
    st_.u[l] = kStartingForce;
    st_.e_prev[l] = 0;
    st_.cost[l] = 0;
    return true;
}

template <int L, bool Avx2>
void Lanes<L, Avx2>::retire(int l, double cost) {
    rows_[row_[l]][kCostSlot] = cost;
}

template <int L, bool Avx2>
void Lanes<L, Avx2>::move(int from, int to) {
    st_.theta[to] = st_.theta[from];
    st_.omega[to] = st_.omega[from];
    st_.u[to] = st_.u[from];
    st_.e_prev[to] = st_.e_prev[from];
    st_.cost[to] = st_.cost[from];
    row_[to] = row_[from];
    st_.step[to] = st_.step[from];
    controller_[to] = controller_[from];
    if constexpr (Avx2) {
        move_lane_controller(columns_, from, to);
    }
}

template <int L, bool Avx2>
bool Lanes<L, Avx2>::refill(int l) {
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

template <int L, bool Avx2>
void Lanes<L, Avx2>::retire_nan_angles() {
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

template <int L, bool Avx2>
void Lanes<L, Avx2>::retire_ended() {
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

template <int L, bool Avx2>
long Lanes<L, Avx2>::run() {
    const double h = kStep;
    long steps = 0;
    while (active_ < L && load(active_)) {
        ++active_;
    }
    while (active_ > 0) {
        if constexpr (Avx2) {
            if (lane_avx2::advance_angles(st_, active_) != 0) {
                retire_nan_angles();
            }
        } else {
            for (int l = 0; l < active_; ++l) {
                advance_angle(l);
            }
            retire_nan_angles();
        }
        // The velocity needs the old force only, and the controller output only the new error
        // and rate: the controllers run while the velocity's long chain of divisions drains.
        if constexpr (Avx2) {
            sin_cos_lanes(st_.theta, st_.s, st_.c, static_cast<std::size_t>(active_), kernel_);
            lane_avx2::advance_velocities(st_, active_);
        } else {
            for (int l = 0; l < active_; ++l) {
                const double e = 0 - st_.theta[l];
                st_.e[l] = e;
                st_.de[l] = (e - st_.e_prev[l]) / h;
            }
            sin_cos_lanes(st_.theta, st_.s, st_.c, static_cast<std::size_t>(active_), kernel_);
            for (int l = 0; l < active_; ++l) {
                st_.omega[l] = next_velocity(st_.omega[l], st_.u[l], st_.s[l], st_.c[l]);
            }
        }
        if constexpr (Avx2) {
            for (unsigned rest = lane_avx2::controller_outputs(columns_, st_.e, st_.de, st_.m, active_); rest != 0; rest &= rest - 1) {
                const int l = __builtin_ctz(rest);
                st_.m[l] = controller_[l].output(st_.e[l], st_.de[l]);
            }
        } else {
            for (int l = 0; l < active_; ++l) {
                st_.m[l] = controller_[l].output(st_.e[l], st_.de[l]);
            }
        }
        if (traces_ != nullptr) {
            for (int l = 0; l < active_; ++l) {
                traces_[row_[l]][static_cast<std::size_t>(st_.step[l])] = st_.theta[l];
            }
        }
        steps += active_;
        if constexpr (Avx2) {
            if (lane_avx2::advance_forces(st_, active_, stop_at_) != 0) {
                retire_ended();
            }
        } else {
            for (int l = 0; l < active_; ++l) {
                st_.u[l] = next_force(st_.u[l], st_.m[l]);
                st_.e_prev[l] = st_.e[l];
                st_.cost[l] = std::fabs(st_.e[l]) + st_.cost[l];
            }
            for (int l = 0; l < active_; ++l) {
                ++st_.step[l];
            }
            retire_ended();
        }
    }
    return steps;
}

template <int L>
long simulate(ParameterSet* rows, RowFeed& feed, double stop_at, Trajectory* traces, Kernel kernel) {
#if defined(FUZZYTUNE_HAVE_AVX2)
    if constexpr (L % 4 == 0) {
        if (kernel == Kernel::avx2) {
            Lanes<L, true> lanes(rows, feed, stop_at, traces, kernel);
            return lanes.run();
        }
    }
#endif
    Lanes<L, false> lanes(rows, feed, stop_at, traces, kernel);
    return lanes.run();
}
}  // namespace

void set_lane_controller(LaneControllers& c, int lane, const ParameterSet& row, bool regular) {
    const auto error = group(row, Group::error);
    const auto rate = group(row, Group::rate);
    const auto out = group(row, Group::output);
    for (int i = 0; i < kGroupSize; ++i) {
        c.error_b[i][lane] = error[i];
        c.rate_b[i][lane] = rate[i];
    }
    for (int i = 0; i + 1 < kGroupSize; ++i) {
        c.error_w[i][lane] = error[i + 1] - error[i];
        c.rate_w[i][lane] = rate[i + 1] - rate[i];
    }
    for (int k = 0; k < kSetCount; ++k) {
        c.out_width[k][lane] = out[k + 2] - out[k];
        c.out_peak[k][lane] = out[k + 1];
    }
    const std::uint64_t all = regular ? ~std::uint64_t{0} : 0;
    std::memcpy(&c.regular[lane], &all, sizeof all);
}

void move_lane_controller(LaneControllers& c, int from, int to) {
    for (int i = 0; i < kGroupSize; ++i) {
        c.error_b[i][to] = c.error_b[i][from];
        c.rate_b[i][to] = c.rate_b[i][from];
    }
    for (int i = 0; i + 1 < kGroupSize; ++i) {
        c.error_w[i][to] = c.error_w[i][from];
        c.rate_w[i][to] = c.rate_w[i][from];
    }
    for (int k = 0; k < kSetCount; ++k) {
        c.out_width[k][to] = c.out_width[k][from];
        c.out_peak[k][to] = c.out_peak[k][from];
    }
    c.regular[to] = c.regular[from];
}

long simulate_rows(ParameterSet* rows, RowFeed& feed, int lanes, double stop_at, Trajectory* traces,
                   Kernel kernel) {
    if (lanes >= 16) {
        return simulate<16>(rows, feed, stop_at, traces, kernel);
    }
    if (lanes >= 8) {
        return simulate<8>(rows, feed, stop_at, traces, kernel);
    }
    if (lanes >= 4) {
        return simulate<4>(rows, feed, stop_at, traces, kernel);
    }
    if (lanes >= 2) {
        return simulate<2>(rows, feed, stop_at, traces, kernel);
    }
    return simulate<1>(rows, feed, stop_at, traces, kernel);
}

}  // namespace fuzzytune
