#pragma once

#include <array>
#include <cmath>

#include "fuzzy/BreakpointLanes.hpp"
#include "fuzzy/Certainty.hpp"
#include "fuzzy/ControllerKind.hpp"
#include "fuzzy/Membership.hpp"
#include "fuzzy/ParameterSet.hpp"
#include "fuzzy/RuleBase.hpp"

namespace fuzzytune {

// The controller of one row with everything that depends only on the row worked out once:
// flank widths, output widths and peaks, and whether each input group ascends.
// output(e, de) equals Defuzzification(e, de, row) bit for bit. Defined inline: it runs in
// the simulation's inner loop. The lane kernels take it as their controller: its lane form
// computes the fuzzy controllers of a register of lanes at once where regular() holds. Built
// for another structure's kind it computes that kind's output (ControllerKind), in its order.
class PreparedController {
public:
    using LaneForm = BreakpointLanes;

    explicit PreparedController(const ParameterSet& row);
    PreparedController(const ParameterSet& row, const ControllerKind& kind);
    // Takes row's controller of `kind` in place (as assigning a new one would, without its copy).
    void assign(const ParameterSet& row, const ControllerKind& kind);
    // Left unset; for storage that a row's controller is assigned to later.
    PreparedController() = default;

    // The structure's output at an estimate of 0 (where it takes one).
    double output(double e, double de) const {
        if (kind_.plain_fuzzy() && !kind_.uses_estimate()) {
            return fuzzy(e, de);  // the breakpoints' controller, the common case
        }
        return kind_.uses_estimate() ? output(e, de, 0.0) : scaled_base(e, de);
    }
    // A structure that takes the own-output estimate: its output at `estimate`.
    bool uses_estimate() const { return kind_.uses_estimate(); }
    double output(double e, double de, double estimate) const {
        const double m = scaled_base(e, de);
        return kind_.uses_estimate() ? m - kf_ * estimate : m;
    }

    // The parts the lane kernels compute separately, in output()'s order: the gains on the
    // inputs, the base on the inputs so scaled, the gain on its output, the estimate's gain.
    bool scaled() const { return kind_.gains >= 0; }
    double error_gain() const { return error_gain_; }
    double rate_gain() const { return rate_gain_; }
    double output_gain() const { return output_gain_; }
    double estimate_gain() const { return kf_; }
    double base(double e, double de) const { return kind_.base != nullptr ? kind_.base(row_, e, de) : fuzzy(e, de); }
    // The row a base function reads.
    const ParameterSet& row() const { return row_; }

    // The base is the fuzzy controller, both input groups ascend (every set's breakpoints
    // finite and in order) and every output width and peak is finite: the form LaneForm
    // computes.
    bool regular() const { return regular_; }

private:
    // Sets of one input variable with a non-zero grade, in set order.
    struct Fired {
        std::array<int, kSetCount> set;
        std::array<double, kSetCount> grade;
        int count;
    };

    struct InputSets {
        std::array<double, kGroupSize> b;
        std::array<double, kGroupSize - 1> width;  // b[k + 1] - b[k]
        // A set whose own three breakpoints are finite and ascend can be non-zero only on
        // [b[k], b[k + 2]] (or beyond the outer foot of an outer set): outside it one flank
        // ratio is negative (or -inf, or 0/0 at a foot) and the clamps give 0. Sets out of
        // order are always graded.
        std::array<bool, kSetCount> ordered;
        bool ascending;  // every set ordered

        void prepare(const ParameterSet& row, Group g);
        double grade(double x, int k) const;
        double ordered_grade(double x, int k) const;
        // Inlined into the controller: a call a step costs the single-row runs a few percent.
        [[gnu::always_inline]] inline void fire(double x, Fired& fired) const;
    };

    // The breakpoints' controller, Defuzzification bit for bit.
    [[gnu::always_inline]] inline double fuzzy(double e, double de) const;
    void prepare_fuzzy(const ParameterSet& row);
    double scaled_base(double e, double de) const {
        if (!scaled()) {
            return base(e, de);
        }
        return output_gain_ * base(error_gain_ * e, rate_gain_ * de);
    }

    InputSets error_;
    InputSets rate_;
    std::array<double, kSetCount> out_width_;  // right foot - left foot
    std::array<double, kSetCount> out_peak_;
    bool regular_;
    ControllerKind kind_;
    double error_gain_ = 1;
    double rate_gain_ = 1;
    double output_gain_ = 1;
    double kf_ = 0;
    ParameterSet row_{};  // for a base function
};

inline void PreparedController::InputSets::prepare(const ParameterSet& row, Group g) {
    ascending = true;
    const auto breakpoints = group(row, g);
    for (int i = 0; i < kGroupSize; ++i) {
        b[i] = breakpoints[i];
    }
    for (int i = 0; i + 1 < kGroupSize; ++i) {
        width[i] = b[i + 1] - b[i];
    }
    for (int k = 0; k < kSetCount; ++k) {
        ordered[k] = std::isfinite(b[k]) && std::isfinite(b[k + 1]) && std::isfinite(b[k + 2]) &&
                     b[k] <= b[k + 1] && b[k + 1] <= b[k + 2];
        ascending = ascending && ordered[k];
    }
}

inline double PreparedController::InputSets::grade(double x, int k) const {
    // held_at_one spelled out: the call costs a few instructions a step in this inner loop.
    if (k == 0 && x <= b[0]) {
        return 1;
    }
    if (k == kSetCount - 1 && x >= b[kGroupSize - 1]) {
        return 1;
    }
    // max(m, 0) of a clamped m (a number in 0 ... 1, or NaN) is m when m > 0 and +0 otherwise.
    const double m = min((x - b[k]) / width[k], (b[k + 2] - x) / width[k + 1]);
    return m > 0 ? m : 0;
}

// grade() of an ordered set with one division instead of two. Left of the peak the left
// flank ratio is at most 1 (or -inf or NaN, both graded 0) and the right one at least 1, inf
// or NaN, so the clamped min is the left ratio; right of the peak the other way round.
// Rounding is monotonic, so these bounds hold for the rounded ratios too.
inline double PreparedController::InputSets::ordered_grade(double x, int k) const {
    if (k == 0 && x <= b[0]) {
        return 1;
    }
    if (k == kSetCount - 1 && x >= b[kGroupSize - 1]) {
        return 1;
    }
    const bool left = x <= b[k + 1];
    const double m = (left ? x - b[k] : b[k + 2] - x) / (left ? width[k] : width[k + 1]);
    return m > 0 ? m : 0;
}

inline void PreparedController::InputSets::fire(double x, Fired& fired) const {
    fired.count = 0;
    const auto add = [&](int k) {
        const double g = ascending ? ordered_grade(x, k) : grade(x, k);
        if (g != 0) {
            fired.set[fired.count] = k;
            fired.grade[fired.count] = g;
            ++fired.count;
        }
    };
    if (ascending) {
        // The candidates are consecutive: skip the sets that end below x, stop at the first
        // that starts above it. A NaN stops at set 0, whose grade is then 0. Rates often lie
        // beyond the last breakpoints, so that case skips the walk.
        int k = b[kGroupSize - 2] < x ? kSetCount - 1 : 0;
        while (k < kSetCount - 1 && b[k + 2] < x) {
            ++k;
        }
        add(k);
        while (k < kSetCount - 1 && b[k + 1] <= x) {
            add(++k);
        }
        return;
    }
    for (int k = 0; k < kSetCount; ++k) {
        // As in grade(): the outer sets' flat parts spelled out.
        if (ordered[k] && !(b[k] <= x && x <= b[k + 2]) && !(k == 0 && x <= b[0]) &&
            !(k == kSetCount - 1 && x >= b[kGroupSize - 1])) {
            continue;
        }
        add(k);
    }
}

inline PreparedController::PreparedController(const ParameterSet& row) { prepare_fuzzy(row); }

inline void PreparedController::prepare_fuzzy(const ParameterSet& row) {
    error_.prepare(row, Group::error);
    rate_.prepare(row, Group::rate);
    const auto out = group(row, Group::output);
    regular_ = error_.ascending && rate_.ascending;
    for (int k = 0; k < kSetCount; ++k) {
        out_width_[k] = out[k + 2] - out[k];
        out_peak_[k] = out[k + 1];
        regular_ = regular_ && std::isfinite(out_width_[k]) && std::isfinite(out_peak_[k]);
    }
}

inline PreparedController::PreparedController(const ParameterSet& row, const ControllerKind& kind) { assign(row, kind); }

inline void PreparedController::assign(const ParameterSet& row, const ControllerKind& kind) {
    if (kind.base == nullptr) {
        prepare_fuzzy(row);  // the row's other numbers are not read: not copied
    } else {
        regular_ = false;
        row_ = row;
    }
    kind_ = kind;
    if (kind.gains >= 0) {
        error_gain_ = row[static_cast<std::size_t>(kind.gains)];
        rate_gain_ = row[static_cast<std::size_t>(kind.gains + 1)];
        output_gain_ = row[static_cast<std::size_t>(kind.gains + 2)];
    }
    if (kind.estimate >= 0) {
        kf_ = row[static_cast<std::size_t>(kind.estimate)];
    }
}

// fire() writes each count before the entries it counts; GCC 12, inlining this into the lane
// simulations beside the branch on the kind, loses track of that and warns of the entries.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
inline double PreparedController::fuzzy(double e, double de) const {
    Fired fired_e;
    Fired fired_de;
    error_.fire(e, fired_e);
    rate_.fire(de, fired_de);
    double num = 0;
    double den = 0;
    int entries = 0;
    for (int i = 0; i < fired_e.count && entries < 4; ++i) {
        for (int j = 0; j < fired_de.count && entries < 4; ++j, ++entries) {
            // Both grades lie in (0, 1], so the clamp of min never acts and w is never 0.
            const double a = fired_e.grade[i];
            const double b = fired_de.grade[j];
            const double w = a > b ? b : a;
            const int k = Rule[fired_e.set[i]][fired_de.set[j]];
            const double area = (w - w * w / 2) * out_width_[k];
            num = out_peak_[k] * area + num;
            den = den + area;
        }
    }
    return num / den;
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

}  // namespace fuzzytune
