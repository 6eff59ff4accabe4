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

#include "base/SinCosTable.hpp"

namespace fuzzytune {
namespace sincos_kernel {

// Arguments this path handles; outside it the caller takes the slow path.
constexpr double kTinyBelow = 0x1p-27;  // below: sin x = x and cos x = 1 once rounded
constexpr double kReducedBelow = 0x1p21;  // keeps k < 2^21, so k times a piece of pi/2 is exact

constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;
// pi/2 = kPio2[0] + ... + kPio2[4] + O(2^-197); the first four have 32 significant bits.
constexpr double kPio2_1 = 0x1.921fb544p+0;
constexpr double kPio2_2 = 0x1.0b4611a6p-34;
constexpr double kPio2_3 = 0x1.3198a2ep-69;
constexpr double kPio2_4 = 0x1.b839a252p-104;
constexpr double kPio2_5 = 0x1.27044533e63ap-142;

// Adding and subtracting 1.5 * 2^52 rounds to the nearest integer (|v| < 2^51), and the low
// bits of the sum hold that integer in two's complement.
constexpr double kShifter = 0x1.8p52;
constexpr double kSplitter = 134217729.0;  // 2^27 + 1

// sin t - t = t^3 (s3 + s5 t^2 + s7 t^4) and cos t - 1 = t^2 (c2 + c4 t^2 + c6 t^4) for
// |t| <= 2^-10: the first omitted terms are below 2^-70 of the series' values.
constexpr double kS3 = -1.0 / 6;
constexpr double kS5 = 1.0 / 120;
constexpr double kS7 = -1.0 / 5040;
constexpr double kC2 = -0.5;
constexpr double kC4 = 1.0 / 24;
constexpr double kC6 = -1.0 / 720;

// Error bound of a result y = h + l: kRelSeries of the two series products (their own
// rounding, coefficients and truncation, and the roundings in summing the low parts, each a
// few units of 2^-53 of them), kRelValue of |h| (table values to 2^-106, dropped products of
// two low parts, and the margin the rounding test needs for its own two roundings), and
// kReductionAbs for r (the roundings in r's low part and pi/2 cut off, for k < 2^21).
constexpr double kRelSeries = 0x1p-49;
constexpr double kRelValue = 0x1p-90;
constexpr double kReductionAbs = 0x1p-118;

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

inline Estimate estimate(double ax) {
    Estimate out;

    // r = ax - k pi/2 as rh + rl. k C1 and ax are within a factor of two of each other, so
    // their difference is exact; each two_sum is exact; only the small tail is rounded.
    const double kf = ax * kTwoOverPi + kShifter;
    out.quadrant = (bits_of(kf) - bits_of(kShifter)) & 3u;
    const double k = kf - kShifter;
    const double a0 = ax - k * kPio2_1;
    double a1, e1, a2, e2;
    two_sum(a0, -(k * kPio2_2), a1, e1);
    two_sum(a1, -(k * kPio2_3), a2, e2);
    const double tail = ((e1 + e2) - k * kPio2_4) - k * kPio2_5;
    double rh, rl;
    two_sum(a2, tail, rh, rl);

    // r = j/512 + t. rh - j/512 is exact: both are multiples of ulp(rh). The table index
    // is |j|, in 64-bit integer operations so that the loads vectorise as gathers; the mask
    // keeps discarded lanes' indices in the table.
    const double jf = rh * 512.0 + kShifter;
    const std::uint64_t j = bits_of(jf) - bits_of(kShifter);  // two's complement
    const double jd = jf - kShifter;
    double th, tl;
    two_sum(rh - jd * 0x1p-9, rl, th, tl);
    const std::uint64_t negative = j >> 63;
    const std::uint64_t index = ((j ^ (0u - negative)) + negative) & (kSinCosEntries - 1);
    const std::uint64_t sign = negative << 63;  // sin(-a) = -sin a
    const double sa_h = from_bits(bits_of(kSinHi[index]) ^ sign);
    const double sa_l = from_bits(bits_of(kSinLo[index]) ^ sign);
    const double ca_h = kCosHi[index];
    const double ca_l = kCosLo[index];

    const double t2 = th * th;
    const double st = (th * t2) * (kS3 + t2 * (kS5 + t2 * kS7));  // sin t - t
    const double ct = t2 * (kC2 + t2 * (kC4 + t2 * kC6));          // cos t - 1

    // sin r = sa + ca t + sa (cos t - 1) + ca (sin t - t)
    double p, pe, h, e;
    two_prod(ca_h, th, p, pe);
    two_sum(sa_h, p, h, e);
    const double s_small = (((e + pe) + sa_l) + ca_l * th) + ca_h * tl;
    const double s_series1 = sa_h * ct;
    const double s_series2 = ca_h * st;
    fast_two_sum(h, s_small + (s_series1 + s_series2), out.sh, out.sl);
    out.se = kRelSeries * (abs_of(s_series1) + abs_of(s_series2)) + kRelValue * abs_of(out.sh) + kReductionAbs;

    // cos r = ca - sa t + ca (cos t - 1) - sa (sin t - t)
    two_prod(sa_h, th, p, pe);
    two_sum(ca_h, -p, h, e);
    const double c_small = (((e - pe) + ca_l) - sa_l * th) - sa_h * tl;
    const double c_series1 = ca_h * ct;
    const double c_series2 = sa_h * st;
    fast_two_sum(h, c_small + (c_series1 - c_series2), out.ch, out.cl);
    out.ce = kRelSeries * (abs_of(c_series1) + abs_of(c_series2)) + kRelValue * abs_of(out.ch) + kReductionAbs;
    return out;
}

// 1 if every value within e of h + l rounds to h, else 0. Each of the two sums below is
// rounded once; kRelValue in the bound leaves room for that. (Flags are doubles, which
// vectorise alongside the values.)
inline double rounds_to_high(double h, double l, double e) {
    return (h + (l + e) == h ? 1.0 : 0.0) * (h + (l - e) == h ? 1.0 : 0.0);
}

// The fast path for one argument: 1 with s and c correctly rounded, or 0 when the argument
// needs the slow path (unproven rounding, |x| >= kReducedBelow, infinity, NaN).
inline double fast_sin_cos(double x, double& s, double& c) {
    const double ax = abs_of(x);
    const Estimate est = estimate(ax);
    const double proven = rounds_to_high(est.sh, est.sl, est.se) * rounds_to_high(est.ch, est.cl, est.ce);
    const double in_range = ax < kReducedBelow ? 1.0 : 0.0;

    // sin(r + q pi/2) and cos(r + q pi/2) for the quadrant q, then sin(-x) = -sin x; as
    // operations on the bits, which vectorise.
    const std::uint64_t q = est.quadrant;
    const std::uint64_t swap = 0u - (q & 1u);
    const std::uint64_t sh = bits_of(est.sh), ch = bits_of(est.ch);
    const std::uint64_t sr = (ch & swap) | (sh & ~swap);
    const std::uint64_t cr = (sh & swap) | (ch & ~swap);
    const std::uint64_t sin_sign = (((q >> 1) & 1u) << 63) ^ (bits_of(x) & (std::uint64_t{1} << 63));
    const std::uint64_t cos_sign = (((q + 1u) >> 1) & 1u) << 63;
    const double sq = from_bits(sr ^ sin_sign);
    const double cq = from_bits(cr ^ cos_sign);

    const bool tiny = ax < kTinyBelow;
    s = tiny ? x : sq;
    c = tiny ? 1.0 : cq;
    return tiny ? 1.0 : in_range * proven;
}

}  // namespace sincos_kernel
}  // namespace fuzzytune
