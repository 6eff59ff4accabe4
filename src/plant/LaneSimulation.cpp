#include "plant/LaneSimulation.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/SinCos.hpp"
#include "fuzzy/PreparedController.hpp"
#include "plant/PendulumStep.hpp"

namespace fuzzytune {

namespace {
// The state of L simulations side by side. Each phase of a step is one loop over the lanes, so
// the lanes' independent chains of divisions overlap in the core, the loops without calls
// vectorise, and the sine and cosine of all lanes' angles are one call of the lane form. Every lane performs the operations of Model_Pendulum on its
// own values, with the same shared updates; only the interleaving between lanes differs, and
// the controller output, which the velocity does not depend on, comes after the velocity.
template <int L>
class Lanes {
public:
    Lanes(ParameterSet* rows, RowFeed& feed, double stop_at, Trajectory* traces)
        : rows_(rows), feed_(feed), stop_at_(stop_at), traces_(traces) {}

    long run();

private:
    bool load(int l);
    void retire(int l, double cost);
    // After retiring lane l at the end of a step: a new row in it, or the last lane moved into
    // it. False when the lane was the last one and nothing took its place.
    bool refill(int l);
    void move(int from, int to);
    void advance_angle(int l) { theta_[l] = next_angle(theta_[l], omega_[l]); }

    ParameterSet* rows_;
    RowFeed& feed_;
    double stop_at_;
    Trajectory* traces_;
    int active_ = 0;

    std::array<double, L> theta_;
    std::array<double, L> omega_;
    std::array<double, L> u_;
    std::array<double, L> e_prev_;
    std::array<double, L> cost_;
    std::array<double, L> e_;
    std::array<double, L> de_;
    std::array<double, L> m_;
    std::array<double, L> s_;
    std::array<double, L> c_;
    std::array<int, L> row_;
    std::array<int, L> step_;
    std::array<PreparedController, L> controller_;
};

template <int L>
bool Lanes<L>::load(int l) {
    const int r = feed_.next();
    if (r < 0) {
        return false;
    }
    row_[l] = r;
    step_[l] = 0;
    controller_[l] = PreparedController(rows_[r]);
    theta_[l] = 0;
    omega_[l] = 0;
    u_[l] = kStartingForce;
    e_prev_[l] = 0;
    cost_[l] = 0;
    return true;
}

template <int L>
void Lanes<L>::retire(int l, double cost) {
    rows_[row_[l]][kCostSlot] = cost;
}

template <int L>
void Lanes<L>::move(int from, int to) {
    theta_[to] = theta_[from];
    omega_[to] = omega_[from];
    u_[to] = u_[from];
    e_prev_[to] = e_prev_[from];
    cost_[to] = cost_[from];
    row_[to] = row_[from];
    step_[to] = step_[from];
    controller_[to] = controller_[from];
}

template <int L>
bool Lanes<L>::refill(int l) {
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

template <int L>
long Lanes<L>::run() {
    const double h = kStep;
    long steps = 0;
    while (active_ < L && load(active_)) {
        ++active_;
    }
    while (active_ > 0) {
        for (int l = 0; l < active_; ++l) {
            advance_angle(l);
        }
        // A NaN angle stays NaN through every later update, and so does the cost: the lane
        // ends with Model_Pendulum's result.
        for (int l = 0; l < active_;) {
            if (!std::isnan(theta_[l])) {
                ++l;
                continue;
            }
            if (traces_ != nullptr) {
                Trajectory& trace = traces_[row_[l]];
                std::fill(trace.begin() + step_[l], trace.end(), theta_[l]);
            }
            retire(l, theta_[l] + cost_[l]);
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
        for (int l = 0; l < active_; ++l) {
            const double e = 0 - theta_[l];
            e_[l] = e;
            de_[l] = (e - e_prev_[l]) / h;
        }
        // The velocity needs the old force only, and the controller output only the new error
        // and rate: the controllers run while the velocity's long chain of divisions drains.
        sin_cos_lanes(theta_.data(), s_.data(), c_.data(), static_cast<std::size_t>(active_));
        for (int l = 0; l < active_; ++l) {
            omega_[l] = next_velocity(omega_[l], u_[l], s_[l], c_[l]);
        }
        for (int l = 0; l < active_; ++l) {
            m_[l] = controller_[l].output(e_[l], de_[l]);
        }
        for (int l = 0; l < active_; ++l) {
            u_[l] = next_force(u_[l], m_[l]);
            e_prev_[l] = e_[l];
            cost_[l] = std::fabs(e_[l]) + cost_[l];
        }
        if (traces_ != nullptr) {
            for (int l = 0; l < active_; ++l) {
                traces_[row_[l]][static_cast<std::size_t>(step_[l])] = theta_[l];
            }
        }
        steps += active_;
        for (int l = 0; l < active_; ++l) {
            ++step_[l];
        }
        for (int l = 0; l < active_;) {
            if (step_[l] < kSteps && !(cost_[l] >= stop_at_)) {
                ++l;
                continue;
            }
            retire(l, cost_[l]);
            if (!refill(l)) {
                break;
            }
        }
    }
    return steps;
}

template <int L>
long simulate(ParameterSet* rows, RowFeed& feed, double stop_at, Trajectory* traces) {
    Lanes<L> lanes(rows, feed, stop_at, traces);
    return lanes.run();
}
}  // namespace

long simulate_rows(ParameterSet* rows, RowFeed& feed, int lanes, double stop_at, Trajectory* traces) {
    if (lanes >= 16) {
        return simulate<16>(rows, feed, stop_at, traces);
    }
    if (lanes >= 8) {
        return simulate<8>(rows, feed, stop_at, traces);
    }
    if (lanes >= 4) {
        return simulate<4>(rows, feed, stop_at, traces);
    }
    if (lanes >= 2) {
        return simulate<2>(rows, feed, stop_at, traces);
    }
    return simulate<1>(rows, feed, stop_at, traces);
}

}  // namespace fuzzytune
