// GCC 12 cannot follow that PreparedController::output reads only the fired sets it has just
// written once the output is inlined in this loop, and warns, as in the scenario run.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "plant/PairSimulation.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "base/SinCos.hpp"
#include "base/SplitMix64.hpp"
#include "fuzzy/PreparedController.hpp"
#include "plant/LaneControllers.hpp"
#include "plant/LaneKernel.hpp"
#include "plant/LaneKernelBody.hpp"
#include "plant/LaneSimulation.hpp"
#include "plant/PairState.hpp"
#include "plant/ScalarValue.hpp"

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

long longest_scenario(const PreparedScenario* scenarios, std::size_t count) {
    long longest = 0;
    for (std::size_t i = 0; i < count; ++i) {
        longest = std::max(longest, scenarios[i].steps);
    }
    return longest;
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

// L pairs side by side, each phase of a step one pass of kernel variant Variant over the lanes,
// as in the row kernel. Each lane runs the scenario's step in simulate_scenario's order of
// operations and keeps measure's sums: the measured angle always takes a draw, which changes no
// bit when the noise is 0 (the error 0 - (theta + 0 r) is 0 - theta), and the clamp to an
// infinite limit changes nothing either. The noise draws stay scalar (one splitmix64 draw a lane
// and step). The phases report the lanes that end or ask whether their row was dropped, so
// that the scan for them runs only then. With a record (Recording), each lane also keeps its
// angle and force after every step, in a buffer that moves with its pair.
template <int L, class Variant, class Controller, bool Recording = false>
class PairLanes {
    static_assert(L <= kMaxLanes && L % Variant::width == 0, "lane count");

public:
    PairLanes(const ParameterSet* rows, const PreparedScenario* scenarios, const ScoreWeights& weights,
              PairFeed& feed, const PairStop& stop, Kernel kernel, ControllerKind kind)
        : rows_(rows), scenarios_(scenarios), weights_(weights), feed_(feed), stop_(stop), kernel_(kernel),
          controllers_(kind) {}
    // Recording into `room`, of 2 L `longest` values: lane l's angles at angle_[l], its forces
    // at force_[l], `longest` of each.
    PairLanes(const ParameterSet* rows, const PreparedScenario* scenarios, PairFeed& feed, PairRecord& record,
              double* room, long longest, Kernel kernel, ControllerKind kind)
        : PairLanes(rows, scenarios, ScoreWeights{}, feed, PairStop{}, kernel, kind) {
        record_ = &record;
        for (int l = 0; l < L; ++l) {
            angle_[l] = room + 2 * l * longest;
            force_[l] = angle_[l] + longest;
        }
    }

    long run();

private:
    bool load(int l);
    void retire(int l, bool whole);
    bool refill(int l);
    void move(int from, int to);
    void retire_ended();
    void record_step();

    const ParameterSet* rows_;
    const PreparedScenario* scenarios_;
    ScoreWeights weights_;
    PairFeed& feed_;
    PairStop stop_;
    Kernel kernel_;
    int active_ = 0;

    // Zeroed, so that the lanes a vector kernel computes beyond the active ones hold numbers.
    PairState st_{};
    std::array<SplitMix64, L> draws_{};
    std::array<Pair, L> pair_;
    LaneControllers<Controller, Variant, L> controllers_;

    // Recording: where lane l keeps its pair's angles and forces.
    PairRecord* record_ = nullptr;
    std::array<double*, L> angle_{};
    std::array<double*, L> force_{};
};

template <int L, class Variant, class Controller, bool Recording>
bool PairLanes<L, Variant, Controller, Recording>::load(int l) {
    Pair pair{};
    if (!feed_.next(pair)) {
        return false;
    }
    const PreparedScenario& s = scenarios_[pair.scenario];
    pair_[l] = pair;
    controllers_.load(l, rows_[pair.row]);
    st_.gravity[l] = s.plant.gravity;
    st_.centripetal[l] = s.plant.centripetal_factor;
    st_.mass[l] = s.plant.total_mass;
    st_.gain[l] = s.plant.actuator_gain;
    st_.damping[l] = s.plant.actuator_damping;
    st_.theta[l] = s.start_angle;
    st_.omega[l] = s.start_rate;
    st_.u[l] = s.start_force;
    st_.e_prev[l] = 0 - s.start_angle;
    st_.cost[l] = 0;
    st_.force_sum[l] = 0;
    st_.residual[l] = -1;
    st_.noise[l] = s.noise;
    st_.limit[l] = s.limit;
    draws_[l] = SplitMix64(s.noise_seed);
    st_.step[l] = 0;
    st_.steps[l] = s.steps;
    st_.residual_from[l] = s.residual_from;
    // A lane loaded in the scan of ended lanes is looked at there at step 0, when the row may
    // already be dropped; it then asks every stop_.every steps. Never without stop_.every.
    st_.next_ask[l] = stop_.every > 0 ? 0 : -1;
    return true;
}

template <int L, class Variant, class Controller, bool Recording>
void PairLanes<L, Variant, Controller, Recording>::retire(int l, bool whole) {
    if constexpr (Recording) {
        record_->ended(pair_[l], angle_[l], force_[l], st_.steps[l]);
        return;
    }
    const double score =
        whole ? scenario_score(st_.cost[l], kStep * st_.force_sum[l], st_.residual[l], weights_) : st_.cost[l];
    feed_.finished(pair_[l], score, whole);
}

template <int L, class Variant, class Controller, bool Recording>
void PairLanes<L, Variant, Controller, Recording>::move(int from, int to) {
    for (double* v : {st_.theta, st_.omega, st_.u, st_.e_prev, st_.cost, st_.force_sum, st_.residual, st_.noise,
                      st_.limit, st_.gravity, st_.centripetal, st_.mass, st_.gain, st_.damping}) {
        v[to] = v[from];
    }
    for (std::int64_t* v : {st_.step, st_.steps, st_.residual_from, st_.next_ask}) {
        v[to] = v[from];
    }
    draws_[to] = draws_[from];
    pair_[to] = pair_[from];
    controllers_.move(from, to);
    // The lane left behind keeps the room of the pair that ended.
    std::swap(angle_[to], angle_[from]);
    std::swap(force_[to], force_[from]);
}

template <int L, class Variant, class Controller, bool Recording>
bool PairLanes<L, Variant, Controller, Recording>::refill(int l) {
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

// Every active lane is looked at once a step, so a lane asks exactly at the steps that are
// multiples of stop_.every, and a new lane at its step 0.
template <int L, class Variant, class Controller, bool Recording>
void PairLanes<L, Variant, Controller, Recording>::retire_ended() {
    for (int l = 0; l < active_;) {
        const bool done = st_.step[l] >= st_.steps[l];
        const bool ask = st_.step[l] == st_.next_ask[l];
        const bool cut = !done && (st_.cost[l] >= stop_.cost || (ask && feed_.dropped(pair_[l].row)));
        if (!done && !cut) {
            if (ask) {
                st_.next_ask[l] += stop_.every;
            }
            ++l;
            continue;
        }
        retire(l, done);
        if (!refill(l)) {
            break;
        }
    }
}

template <int L, class Variant, class Controller, bool Recording>
void PairLanes<L, Variant, Controller, Recording>::record_step() {
    for (int l = 0; l < active_; ++l) {
        const auto k = static_cast<std::size_t>(st_.step[l] - 1);
        angle_[l][k] = st_.theta[l];
        force_[l][k] = st_.u[l];
    }
}

template <int L, class Variant, class Controller, bool Recording>
long PairLanes<L, Variant, Controller, Recording>::run() {
    long steps = 0;
    while (active_ < L && load(active_)) {
        if (stop_.every > 0) {
            st_.next_ask[active_] = stop_.every;  // first looked at after its first step
        }
        ++active_;
    }
    while (active_ > 0) {
        Variant::advance_angles(st_, active_);
        for (int l = 0; l < active_; ++l) {
            st_.draw[l] = draws_[l].symmetric();
        }
        Variant::measure_errors(st_, active_);
        sin_cos_lanes(st_.theta, st_.s, st_.c, static_cast<std::size_t>(active_), kernel_);
        Variant::advance_velocities(st_, active_);
        controllers_.outputs(st_.e, st_.de, st_.m, active_);
        steps += active_;
        const bool flagged = Variant::advance_forces(st_, active_, stop_.cost);
        if constexpr (Recording) {
            record_step();
        }
        if (flagged) {
            retire_ended();
        }
    }
    return steps;
}

template <int L>
long simulate(const ParameterSet* rows, const PreparedScenario* scenarios, const ScoreWeights& weights,
              PairFeed& feed, const PairStop& stop, Kernel kernel, ControllerKind kind) {
    return with_lane_kernel<L>(kernel, [&](auto variant) {
        PairLanes<L, decltype(variant), PreparedController> lanes(rows, scenarios, weights, feed, stop, kernel, kind);
        return lanes.run();
    });
}
}  // namespace

long record_pairs(const ParameterSet* rows, const PreparedScenario* scenarios, long longest, PairFeed& feed,
                  PairRecord& record, std::vector<double>& room, int lanes, Kernel kernel, ControllerKind kind) {
    const auto run = [&](auto lane_count) {
        constexpr int kLanes = decltype(lane_count)::value;
        const auto size = static_cast<std::size_t>(2 * kLanes) * static_cast<std::size_t>(longest);
        if (room.size() < size) {
            room.resize(size);
        }
        return with_lane_kernel<kLanes>(kernel, [&](auto variant) {
            PairLanes<kLanes, decltype(variant), PreparedController, true> lanes(rows, scenarios, feed, record,
                                                                                room.data(), longest, kernel, kind);
            return lanes.run();
        });
    };
    // Sixteen lanes, or one for a caller that asks for fewer: the assessment's pairs fill them.
    return lanes >= 16 ? run(std::integral_constant<int, 16>{}) : run(std::integral_constant<int, 1>{});
}

long simulate_pairs(const ParameterSet* rows, const PreparedScenario* scenarios, const ScoreWeights& weights,
                    PairFeed& feed, int lanes, const PairStop& stop, Kernel kernel, ControllerKind kind) {
    if (lanes >= 16) {
        return simulate<16>(rows, scenarios, weights, feed, stop, kernel, kind);
    }
    if (lanes >= 8) {
        return simulate<8>(rows, scenarios, weights, feed, stop, kernel, kind);
    }
    if (lanes >= 4) {
        return simulate<4>(rows, scenarios, weights, feed, stop, kernel, kind);
    }
    if (lanes >= 2) {
        return simulate<2>(rows, scenarios, weights, feed, stop, kernel, kind);
    }
    return simulate<1>(rows, scenarios, weights, feed, stop, kernel, kind);
}

}  // namespace fuzzytune
