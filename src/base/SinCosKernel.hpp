#pragma once

// The fast path of the correctly rounded sine and cosine: double-double values of sin|x| and
// cos|x| with a bound on their error, and the test that the bound decides the rounding. Plain
// double operations only, with no branches, so that a loop over lanes vectorises; it relies
// on round-to-nearest and on no contraction into fused multiply-adds (-ffp-contract=off).
//
// |x| = k pi/2 + r, |r| <= pi/4, then r = j/512 + t, |t| <= 2^-10, and
//   sin r = sin(j/512) cos t + cos(j/512) sin t,  cos r = cos(j/512) cos t - sin(j/512) sin t
// with the table values as double-doubles and sin t - t, cos t - 1 as short series.

#include <cstdint>
#include <cstring>

#include "base/SinCosConstants.hpp"
#include "base/SinCosTable.hpp"

namespace fuzzytune {
namespace sincos_kernel {

inline std::uint64_t bits_of(double v) {
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

inline double from_bits(std::uint64_t b) {
    double v;
    std::memcpy(&v, &b, sizeof v);
    return v;
}

inline double abs_of(double v) { return from_bits(bits_of(v) & ~(std::uint64_t{1} << 63)); }

// s + e = a + b exactly.
inline void two_sum(double a, double b, double& s, double& e) {
    s = a + b;
    const double bb = s - a;
    e = (a - (s - bb)) + (b - bb);
}

// s + e = a + b exactly, for |a| >= |b| or a = 0.
inline void fast_two_sum(double a, double b, double& s, double& e) {
    s = a + b;
    e = b - (s - a);
}

inline void split(double a, double& hi, double& lo) {
    const double c = kSplitter * a;
    hi = c - (c - a);
    lo = a - hi;
}

// p + e = a * b exactly (no overflow or underflow in this use).
inline void two_prod(double a, double b, double& p, double& e) {
    p = a * b;
    double ah, al, bh, bl;
    split(a, ah, al);
    split(b, bh, bl);
    e = ((ah * bh - p) + ah * bl + al * bh) + al * bl;
}

// sin|x| and cos|x| before the quadrant is applied: sin r = sh + sl within se, cos r = ch +
// cl within ce, and |x| = k pi/2 + r with k = quadrant (mod 4). Meaningful for
// kTinyBelow <= |x| < kReducedBelow; other arguments give values to be discarded.
struct Estimate {
    double sh, sl, se;
    double ch, cl, ce;
    std::uint64_t quadrant;
};

// |x| = k pi/2 + rh + rl; the result is k mod 4.
inline std::uint64_t reduce(double ax, double& rh, double& rl) {
    // k C1 and ax are within a factor of two of each other, so their difference is exact;
    // each two_sum is exact; only the small tail is rounded.
    const double kf = ax * kTwoOverPi + kShifter;
    const double k = kf - kShifter;
    const double a0 = ax - k * kPio2_1;
    double a1, e1, a2, e2;
    two_sum(a0, -(k * kPio2_2), a1, e1);
    two_sum(a1, -(k * kPio2_3), a2, e2);
    const double tail = ((e1 + e2) - k * kPio2_4) - k * kPio2_5;
    two_sum(a2, tail, rh, rl);
    return (bits_of(kf) - bits_of(kShifter)) & 3u;
}

// True when |x| < pi/4 or so, where k = 0 and reduce gives rh = |x|, rl = 0 exactly.
inline bool in_first_quadrant(double ax) { return ax * kTwoOverPi + kShifter == kShifter; }

// The estimate of sin r and cos r, r = rh + rl, |r| <= pi/4.
inline Estimate evaluate(double rh, double rl, std::uint64_t quadrant) {
    Estimate out;
    out.quadrant = quadrant;

    // r = j/512 + t. rh - j/512 is exact: both are multiples of ulp(rh); it is 0 or at least
    // ulp(rh) >= 2 |rl|, so the fast sum is exact. The table index
    // is |j|, in 64-bit integer operations so that the loads vectorise as gathers; the mask
    // keeps discarded lanes' indices in the table.
    const double jf = rh * 512.0 + kShifter;
    const std::uint64_t j = bits_of(jf) - bits_of(kShifter);  // two's complement
    const double jd = jf - kShifter;
    double th, tl;
    fast_two_sum(rh - jd * 0x1p-9, rl, th, tl);
    const std::uint64_t negative = j >> 63;
    const std::uint64_t index = ((j ^ (0u - negative)) + negative) & (kSinCosEntries - 1);
    const std::uint64_t sign = negative << 63;  // sin(-a) = -sin a
    const double* table = &kSinCosTable[0][0];
    const double sa_h = from_bits(bits_of(table[4 * index]) ^ sign);
    const double sa_l = from_bits(bits_of(table[4 * index + 1]) ^ sign);
    const double ca_h = table[4 * index + 2];
    const double ca_l = table[4 * index + 3];

    const double t2 = th * th;
    const double st = (th * t2) * (kS3 + t2 * (kS5 + t2 * kS7));  // sin t - t
    const double ct = t2 * (kC2 + t2 * (kC4 + t2 * kC6));          // cos t - 1

    // sin r = sa + ca t + sa (cos t - 1) + ca (sin t - t). The fast sums are exact: sa = 0
    // (j = 0) or |sa| >= sin(1/512) > |ca t|, and |ca| >= cos(404/512) > |sa t|.
    double p, pe, h, e;
    two_prod(ca_h, th, p, pe);
    fast_two_sum(sa_h, p, h, e);
    const double s_small = (((e + pe) + sa_l) + ca_l * th) + ca_h * tl;
    const double s_series1 = sa_h * ct;
    const double s_series2 = ca_h * st;
    fast_two_sum(h, s_small + (s_series1 + s_series2), out.sh, out.sl);
    out.se = kRelSeries * (abs_of(s_series1) + abs_of(s_series2)) + kRelValue * abs_of(out.sh) + kReductionAbs;

    // cos r = ca - sa t + ca (cos t - 1) - sa (sin t - t)
    two_prod(sa_h, th, p, pe);
    fast_two_sum(ca_h, -p, h, e);
    const double c_small = (((e - pe) + ca_l) - sa_l * th) - sa_h * tl;
    const double c_series1 = ca_h * ct;
    const double c_series2 = sa_h * st;
    fast_two_sum(h, c_small + (c_series1 - c_series2), out.ch, out.cl);
    out.ce = kRelSeries * (abs_of(c_series1) + abs_of(c_series2)) + kRelValue * abs_of(out.ch) + kReductionAbs;
    return out;
}

inline Estimate estimate(double ax) {
    double rh, rl;
    const std::uint64_t quadrant = reduce(ax, rh, rl);
    return evaluate(rh, rl, quadrant);
}

// 1 if every value within e of h + l rounds to h, else 0. Each of the two sums below is
// rounded once; kRelValue in the bound leaves room for that. (Flags are doubles, which
// vectorise alongside the values.)
inline double rounds_to_high(double h, double l, double e) {
    return (h + (l + e) == h ? 1.0 : 0.0) * (h + (l - e) == h ? 1.0 : 0.0);
}

// sin(r + q pi/2) and cos(r + q pi/2) for the quadrant q, then sin(-x) = -sin x; as
// operations on the bits, which vectorise.
inline void apply_quadrant(double x, const Estimate& est, double& s, double& c) {
    const std::uint64_t q = est.quadrant;
    const std::uint64_t swap = 0u - (q & 1u);
    const std::uint64_t sh = bits_of(est.sh), ch = bits_of(est.ch);
    const std::uint64_t sr = (ch & swap) | (sh & ~swap);
    const std::uint64_t cr = (sh & swap) | (ch & ~swap);
    const std::uint64_t sin_sign = (((q >> 1) & 1u) << 63) ^ (bits_of(x) & (std::uint64_t{1} << 63));
    const std::uint64_t cos_sign = (((q + 1u) >> 1) & 1u) << 63;
    s = from_bits(sr ^ sin_sign);
    c = from_bits(cr ^ cos_sign);
}

inline double proven_of(const Estimate& est) {
    return rounds_to_high(est.sh, est.sl, est.se) * rounds_to_high(est.ch, est.cl, est.ce);
}

// The fast path for one argument: 1 with s and c correctly rounded, or 0 when the argument
// needs the slow path (unproven rounding, |x| >= kReducedBelow, infinity, NaN). Branch-free,
// for loops over lanes.
inline double fast_sin_cos(double x, double& s, double& c) {
    const double ax = abs_of(x);
    const Estimate est = estimate(ax);
    const double proven = proven_of(est);
    const double in_range = ax < kReducedBelow ? 1.0 : 0.0;
    double sq, cq;
    apply_quadrant(x, est, sq, cq);
    const bool tiny = ax < kTinyBelow;
    s = tiny ? x : sq;
    c = tiny ? 1.0 : cq;
    return tiny ? 1.0 : in_range * proven;
}

// The same for one argument on its own, with branches: the tiny, the out-of-range and the
// first quadrant's arguments skip the work they do not need. Gives what fast_sin_cos gives.
inline bool fast_sin_cos_scalar(double x, double& s, double& c) {
    const double ax = abs_of(x);
    if (ax < kTinyBelow) {
        s = x;
        c = 1.0;
        return true;
    }
    if (!(ax < kReducedBelow)) return false;  // NaN too
    Estimate est;
    if (in_first_quadrant(ax)) {
        est = evaluate(ax, 0.0, 0);
    } else {
        double rh, rl;
        const std::uint64_t quadrant = reduce(ax, rh, rl);
        est = evaluate(rh, rl, quadrant);
    }
    if (proven_of(est) == 0) return false;
    apply_quadrant(x, est, s, c);
    return true;
}

}  // namespace sincos_kernel
}  // namespace fuzzytune
