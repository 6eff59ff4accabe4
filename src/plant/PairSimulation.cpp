// GCC 12 cannot follow that PreparedController::output reads only the fired sets it has just
// written once the output is inlined in this loop, and warns, as in the scenario run.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "plant/PairSimulation.hpp"

#include <array>
#include <cmath>

#include "base/SplitMix64.hpp"
#include "fuzzy/PreparedController.hpp"

namespace fuzzytune {

PreparedScenario prepare_scenario(const Scenario& s) {
    PreparedScenario p;
    p.plant = s.plant();
    p.start_angle = s.start_angle;
    p.start_rate = s.start_rate;
    p.start_force = s.start_force;
    p.steps = scenario_steps(s.duration);
    p.residual_from = p.steps - (p.steps + 4) / 5;
    p.noise = s.sensor_noise;
    p.noise_seed = s.noise_seed;
    p.limit = s.force_limit ? *s.force_limit : std::numeric_limits<double>::infinity();
    return p;
}

std::vector<PreparedScenario> prepare_scenarios(const std::vector<Scenario>& scenarios) {
    std::vector<PreparedScenario> prepared;
    prepared.reserve(scenarios.size());
    for (const Scenario& s : scenarios) {
        prepared.push_back(prepare_scenario(s));
    }
    return prepared;
}

namespace {
inline void sine_cosine(double x, double& s, double& c) {
#if defined(__GLIBC__)
    ::sincos(x, &s, &c);  // the bits of sin and cos, as in the row kernel
#else
    s = std::sin(x);
    c = std::cos(x);
#endif
}

// L pairs side by side, each phase of a step one loop over the lanes, as in the row kernel.
// Each lane runs the scenario's step in simulate_scenario's order of operations and keeps
// measure's sums: the measured angle always takes a draw, which changes no bit when the noise
// is 0 (the error 0 - (theta + 0 r) is 0 - theta), and the clamp to an infinite limit changes
// nothing either.
template <int L>
class PairLanes {
public:
    PairLanes(const ParameterSet* rows, const PreparedScenario* scenarios, const ScoreWeights& weights,
              PairFeed& feed, const PairStop& stop)
        : rows_(rows), scenarios_(scenarios), weights_(weights), feed_(feed), stop_(stop) {}

    long run();

private:
    bool load(int l);
    void retire(int l, bool whole);
    bool refill(int l);
    void move(int from, int to);
    PlantConstants plant(int l) const {
        return {gravity_[l], centripetal_[l], mass_[l], gain_[l], damping_[l]};
    }

    const ParameterSet* rows_;
    const PreparedScenario* scenarios_;
    ScoreWeights weights_;
    PairFeed& feed_;
    PairStop stop_;
    int active_ = 0;

    std::array<double, L> theta_;
    std::array<double, L> omega_;
    std::array<double, L> u_;
    std::array<double, L> e_prev_;
    std::array<double, L> cost_;
    std::array<double, L> force_sum_;
    std::array<double, L> residual_;
    std::array<double, L> e_;
    std::array<double, L> de_;
    std::array<double, L> m_;
    std::array<double, L> s_;
    std::array<double, L> c_;
    std::array<double, L> noise_;
    std::array<double, L> limit_;
    // The plant's constants one array each, so that the velocity and force loops vectorise.
    std::array<double, L> gravity_;
    std::array<double, L> centripetal_;
    std::array<double, L> mass_;
    std::array<double, L> gain_;
    std::array<double, L> damping_;
    std::array<SplitMix64, L> draws_{};
    std::array<long, L> step_;
    std::array<long, L> steps_;
    std::array<long, L> residual_from_;
    std::array<Pair, L> pair_;
    std::array<PreparedController, L> controller_;
};

template <int L>
bool PairLanes<L>::load(int l) {
    Pair pair{};
    if (!feed_.next(pair)) {
        return false;
    }
    const PreparedScenario& s = scenarios_[pair.scenario];
    pair_[l] = pair;
    controller_[l] = PreparedController(rows_[pair.row]);
    gravity_[l] = s.plant.gravity;
    centripetal_[l] = s.plant.centripetal_factor;
    mass_[l] = s.plant.total_mass;
    gain_[l] = s.plant.actuator_gain;
    damping_[l] = s.plant.actuator_damping;
    theta_[l] = s.start_angle;
    omega_[l] = s.start_rate;
    u_[l] = s.start_force;
    e_prev_[l] = 0 - s.start_angle;
    cost_[l] = 0;
    force_sum_[l] = 0;
    residual_[l] = -1;
    noise_[l] = s.noise;
    limit_[l] = s.limit;
    draws_[l] = SplitMix64(s.noise_seed);
    step_[l] = 0;
    steps_[l] = s.steps;
    residual_from_[l] = s.residual_from;
    return true;
}

template <int L>
void PairLanes<L>::retire(int l, bool whole) {
    const double score =
        whole ? scenario_score(cost_[l], kStep * force_sum_[l], residual_[l], weights_) : cost_[l];
    feed_.finished(pair_[l], score, whole);
}

template <int L>
void PairLanes<L>::move(int from, int to) {
    theta_[to] = theta_[from];
    omega_[to] = omega_[from];
    u_[to] = u_[from];
    e_prev_[to] = e_prev_[from];
    cost_[to] = cost_[from];
    force_sum_[to] = force_sum_[from];
    residual_[to] = residual_[from];
    noise_[to] = noise_[from];
    limit_[to] = limit_[from];
    gravity_[to] = gravity_[from];
    centripetal_[to] = centripetal_[from];
    mass_[to] = mass_[from];
    gain_[to] = gain_[from];
    damping_[to] = damping_[from];
    draws_[to] = draws_[from];
    step_[to] = step_[from];
    steps_[to] = steps_[from];
    residual_from_[to] = residual_from_[from];
    pair_[to] = pair_[from];
    controller_[to] = controller_[from];
}

template <int L>
bool PairLanes<L>::refill(int l) {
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
long PairLanes<L>::run() {
    const double h = kStep;
    long steps = 0;
    while (active_ < L && load(active_)) {
        ++active_;
    }
    while (active_ > 0) {
        for (int l = 0; l < active_; ++l) {
            theta_[l] = next_angle(theta_[l], omega_[l]);
        }
        for (int l = 0; l < active_; ++l) {
            const double e = 0 - (theta_[l] + noise_[l] * draws_[l].symmetric());
            e_[l] = e;
            de_[l] = (e - e_prev_[l]) / h;
        }
        for (int l = 0; l < active_; ++l) {
            sine_cosine(theta_[l], s_[l], c_[l]);
        }
        for (int l = 0; l < active_; ++l) {
            omega_[l] = next_velocity(omega_[l], u_[l], s_[l], c_[l], plant(l));
        }
        for (int l = 0; l < active_; ++l) {
            m_[l] = controller_[l].output(e_[l], de_[l]);
        }
        for (int l = 0; l < active_; ++l) {
            const double u = next_force(u_[l], m_[l], plant(l));
            const double limit = limit_[l];
            // A NaN force stays NaN.
            u_[l] = u > limit ? limit : u < -limit ? -limit : u;
            e_prev_[l] = e_[l];
        }
        for (int l = 0; l < active_; ++l) {
            const double a = std::fabs(theta_[l]);
            cost_[l] = a + cost_[l];
            force_sum_[l] = std::fabs(u_[l]) + force_sum_[l];
            // The residual's running maximum over the final stretch, the first NaN sticking.
            if (step_[l] >= residual_from_[l] && !std::isnan(residual_[l]) && (std::isnan(a) || a > residual_[l])) {
                residual_[l] = a;
            }
            ++step_[l];
        }
        steps += active_;
        for (int l = 0; l < active_;) {
            const bool done = step_[l] >= steps_[l];
            const bool cut = !done && (cost_[l] >= stop_.cost ||
                                       (stop_.every > 0 && step_[l] % stop_.every == 0 && feed_.dropped(pair_[l].row)));
            if (!done && !cut) {
                ++l;
                continue;
            }
            retire(l, done);
            if (!refill(l)) {
                break;
            }
        }
    }
    return steps;
}

template <int L>
long simulate(const ParameterSet* rows, const PreparedScenario* scenarios, const ScoreWeights& weights,
              PairFeed& feed, const PairStop& stop) {
    PairLanes<L> lanes(rows, scenarios, weights, feed, stop);
    return lanes.run();
}
}  // namespace

long simulate_pairs(const ParameterSet* rows, const PreparedScenario* scenarios, const ScoreWeights& weights,
                    PairFeed& feed, int lanes, const PairStop& stop) {
    if (lanes >= 16) {
        return simulate<16>(rows, scenarios, weights, feed, stop);
    }
    if (lanes >= 8) {
        return simulate<8>(rows, scenarios, weights, feed, stop);
    }
    if (lanes >= 4) {
        return simulate<4>(rows, scenarios, weights, feed, stop);
    }
    if (lanes >= 2) {
        return simulate<2>(rows, scenarios, weights, feed, stop);
    }
    return simulate<1>(rows, scenarios, weights, feed, stop);
}

}  // namespace fuzzytune
