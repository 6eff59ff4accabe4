#pragma once

#include "fuzzy/ParameterSet.hpp"

namespace fuzzytune {

// The lane form of the 21-breakpoint controller (PreparedController::LaneForm): the
// controllers of N lanes as columns, one array a quantity and lane, and their output over one
// register of lanes for a lane value type V (one double or a register of them, with the
// simulation kernels' vocabulary: arithmetic, comparisons giving masks, select, min and max),
// each value computed by the operations PreparedController performs, on the same operands in
// the same order. Templates and plain data only, so that each kernel variant's translation unit
// instantiates it for its own value type.
//
// For a regular controller (both input groups ascend, output widths and peaks finite) the sets
// of an input x that can fire are k and k + 1, k = #{i in 2..5 : b[i] < x}: set k on its right
// flank (or, for k = 0, on whichever flank x lies), set k + 1 on its left flank. Only where x
// equals b[k + 2] can a third set fire; such lanes are left to the prepared form. The four
// rule entries of those candidates are summed in the order the controller takes its fired
// sets; an entry with a grade of 0 adds (+-0) * finite to num and den, which changes neither
// (they start at +0 and so are never -0), so the entries need no test for firing.
struct BreakpointLanes {
    // Each input group's breakpoints b and flank widths w (b[i + 1] - b[i]), the output sets'
    // widths and peaks; aligned for the widest register.
    template <int N>
    struct Columns {
        alignas(64) double error_b[kGroupSize][N];
        alignas(64) double error_w[kGroupSize - 1][N];
        alignas(64) double rate_b[kGroupSize][N];
        alignas(64) double rate_w[kGroupSize - 1][N];
        alignas(64) double out_width[kSetCount][N];
        alignas(64) double out_peak[kSetCount][N];
    };

    // Lane `lane` takes row's controller.
    template <int N>
    static void set(Columns<N>& c, int lane, const ParameterSet& row);
    // Lane `to` takes lane `from`'s controller.
    template <int N>
    static void move(Columns<N>& c, int from, int to);

    // The outputs of lanes l ... l + V::width - 1 (l a multiple of V::width) for errors e and
    // rates de, bit for bit PreparedController::output in the lanes `answered` is set for: a
    // regular controller whose inputs lie where at most two sets of each input fire (all but
    // inputs exactly on a set's last breakpoint). The other lanes' values are to be discarded.
    template <class V, int N>
    static V output(const Columns<N>& c, int l, V e, V de, typename V::Mask& answered);

private:
    // The two candidate sets of one input.
    template <class V>
    struct Candidates {
        typename V::Int k;      // first candidate, 0 ... 4
        V first;                // its grade
        V second;               // the grade of set k + 1 (0 when k = 4)
        typename V::Mask simple;  // lanes where no third set can fire
    };

    template <class V, int N>
    static Candidates<V> candidates(V x, const double (&b)[kGroupSize][N], const double (&w)[kGroupSize - 1][N],
                                    int l);
    template <class V, int N>
    static V rule_value(const double (&out)[kSetCount][N], int l, typename V::Int raw, int t);
};

template <int N>
void BreakpointLanes::set(Columns<N>& c, int lane, const ParameterSet& row) {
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
}

template <int N>
void BreakpointLanes::move(Columns<N>& c, int from, int to) {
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
}

template <class V, int N>
inline BreakpointLanes::Candidates<V> BreakpointLanes::candidates(V x, const double (&b)[kGroupSize][N],
                                                           const double (&w)[kGroupSize - 1][N], int l) {
    using Int = typename V::Int;
    using Mask = typename V::Mask;
    const V b0 = V::load(b[0] + l), b1 = V::load(b[1] + l), b2 = V::load(b[2] + l), b3 = V::load(b[3] + l);
    const V b4 = V::load(b[4] + l), b5 = V::load(b[5] + l), b6 = V::load(b[6] + l);
    // k >= j exactly where b[j + 1] < x: the breakpoints ascend. NaN gives k = 0.
    const Mask k1 = b2 < x;
    const Mask k2 = b3 < x;
    const Mask k3 = b4 < x;
    const Mask k4 = b5 < x;
    Candidates<V> c;
    c.k = Int(0) - ((Int::from_mask(k1) + Int::from_mask(k2)) + (Int::from_mask(k3) + Int::from_mask(k4)));
    const auto at_k = [&](V v0, V v1, V v2, V v3, V v4) {
        return select(k4, v4, select(k3, v3, select(k2, v2, select(k1, v1, v0))));
    };
    const V peak = at_k(b1, b2, b3, b4, b5);  // b[k + 1]
    const V foot = at_k(b2, b3, b4, b5, b6);  // b[k + 2]
    const V width = at_k(V::load(w[1] + l), V::load(w[2] + l), V::load(w[3] + l), V::load(w[4] + l),
                         V::load(w[5] + l));
    const V zero(0.0);

    // Set k: the left flank only for k = 0 (not k1) and x <= b1.
    const Mask left = and_not(k1, x <= b1);
    const V num = select(left, x - b0, foot - x);
    const V den = select(left, V::load(w[0] + l), width);
    const Mask flat = and_not(k1, x <= b0) | (k4 & (x >= b6));
    // max(m, 0) is m > 0 ? m : 0, NaN included.
    c.first = select(flat, V(1.0), max(num / den, zero));

    // Set k + 1 (k < 4): its left flank. (Its flat part, set 4 from b6 on, meets k = 3 only at
    // x = b5 = b6, where the flank's ratio is (b5 - b4) / (b5 - b4) = 1 as well.)
    c.second = zero_where(k4, max((x - peak) / width, zero));

    c.simple = k3 | unordered_or_greater(foot, x);
    return c;
}

// out[Rule[i][j]] for Rule[i][j] = clamp(raw - t, 0, 4), raw = 6 - i0 - j0.
template <class V, int N>
inline V BreakpointLanes::rule_value(const double (&out)[kSetCount][N], int l, typename V::Int raw, int t) {
    using Int = typename V::Int;
    const auto at_least = [&](int s) { return raw > Int(s + t - 1); };
    V v = V::load(out[0] + l);
    v = select(at_least(1), V::load(out[1] + l), v);
    v = select(at_least(2), V::load(out[2] + l), v);
    v = select(at_least(3), V::load(out[3] + l), v);
    return select(at_least(4), V::load(out[4] + l), v);
}

template <class V, int N>
[[gnu::always_inline]] inline V BreakpointLanes::output(const Columns<N>& c, int l, V e, V de, typename V::Mask& answered) {
    using Int = typename V::Int;
    const Candidates<V> ce = candidates(e, c.error_b, c.error_w, l);
    const Candidates<V> cd = candidates(de, c.rate_b, c.rate_w, l);
    const Int raw = Int(6) - (ce.k + cd.k);

    V num(0.0);
    V den(0.0);
    const auto entry = [&](V a, V b, int t) {
        const V w = min(b, a);  // a > b ? b : a
        const V area = (w - w * w * V(0.5)) * rule_value<V>(c.out_width, l, raw, t);
        num = rule_value<V>(c.out_peak, l, raw, t) * area + num;
        den = den + area;
    };
    entry(ce.first, cd.first, 0);
    entry(ce.first, cd.second, 1);
    entry(ce.second, cd.first, 1);
    entry(ce.second, cd.second, 2);
    answered = ce.simple & cd.simple;
    return num / den;
}

}  // namespace fuzzytune
