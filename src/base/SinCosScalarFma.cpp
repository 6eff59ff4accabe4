// The fast path of sine and cosine for one argument, with FMA. Compiled with -mavx2 -mfma;
// called only when the processor has both. It repeats the plain one-argument form's
// operations (fast_sin_cos_scalar in src/base/SinCosKernel.hpp, which this file must not
// include) with every value the same: a fused multiply-add appears only where the product it
// fuses is exact, so that it rounds once where the plain form rounds once too, or where it
// gives the exact error of a product, which the plain form gets by Dekker's splitting. That
// takes some 30 operations off the work and several roundings off the longest chain.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "base/SinCos.hpp"
#include "base/SinCosBlocks.hpp"
#include "base/SinCosConstants.hpp"
#include "base/SinCosTable.hpp"

namespace fuzzytune {
namespace sincos_kernel {
namespace {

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

// a * b + c, rounded once, for an exact product a * b: the value of the plain a * b + c.
inline double exact_mul_add(double a, double b, double c) { return std::fma(a, b, c); }

inline void two_sum(double a, double b, double& s, double& e) {
    s = a + b;
    const double bb = s - a;
    e = (a - (s - bb)) + (b - bb);
}

inline void fast_two_sum(double a, double b, double& s, double& e) {
    s = a + b;
    e = b - (s - a);
}

inline void two_prod(double a, double b, double& p, double& e) {
    p = a * b;
    e = std::fma(a, b, -p);
}

inline bool rounds_to_high(double h, double l, double e) { return h + (l + e) == h && h + (l - e) == h; }

}  // namespace

bool fast_sin_cos_fma(double x, double& s, double& c) {
    const double ax = abs_of(x);
    if (ax < kTinyBelow) {
        s = x;
        c = 1.0;
        return true;
    }
    if (!(ax < kReducedBelow)) return false;  // NaN too

    // |x| = k pi/2 + rh + rl. k times each of the first four pieces of pi/2 is exact (32
    // significant bits each, k < 2^21); in the first quadrant k = 0, rh = |x| and rl = 0.
    const double kf = ax * kTwoOverPi + kShifter;
    double rh = ax, rl = 0.0;
    if (kf != kShifter) {
        const double k = kf - kShifter;
        const double a0 = exact_mul_add(-k, kPio2_1, ax);
        const double b1 = -(k * kPio2_2);
        const double a1 = exact_mul_add(-k, kPio2_2, a0);  // a0 + b1
        const double bb1 = a1 - a0;
        const double e1 = (a0 - (a1 - bb1)) + (b1 - bb1);
        const double b2 = -(k * kPio2_3);
        const double a2 = exact_mul_add(-k, kPio2_3, a1);  // a1 + b2
        const double bb2 = a2 - a1;
        const double e2 = (a1 - (a2 - bb2)) + (b2 - bb2);
        const double tail = exact_mul_add(-k, kPio2_4, e1 + e2) - k * kPio2_5;
        two_sum(a2, tail, rh, rl);
    }
    const std::uint64_t quadrant = (bits_of(kf) - bits_of(kShifter)) & 3u;

    // r = j/512 + t, with the table at |j| and sin(-a) = -sin a; rh * 512 and j/512 are exact.
    const double jf = exact_mul_add(rh, 512.0, kShifter);
    const std::uint64_t j = bits_of(jf) - bits_of(kShifter);
    const double jd = jf - kShifter;
    double th, tl;
    fast_two_sum(exact_mul_add(-jd, 0x1p-9, rh), rl, th, tl);
    const std::uint64_t negative = j >> 63;
    const std::uint64_t index = ((j ^ (0u - negative)) + negative) & (kSinCosEntries - 1);
    const std::uint64_t sign = negative << 63;
    const double* row = kSinCosTable[index];
    const double sa_h = from_bits(bits_of(row[0]) ^ sign);
    const double sa_l = from_bits(bits_of(row[1]) ^ sign);
    const double ca_h = row[2];
    const double ca_l = row[3];

    const double t2 = th * th;
    const double st = (th * t2) * (kS3 + t2 * (kS5 + t2 * kS7));
    const double ct = t2 * (kC2 + t2 * (kC4 + t2 * kC6));

    double p, pe, h, e;
    two_prod(ca_h, th, p, pe);
    fast_two_sum(sa_h, p, h, e);
    const double s_small = (((e + pe) + sa_l) + ca_l * th) + ca_h * tl;
    const double s_series1 = sa_h * ct;
    const double s_series2 = ca_h * st;
    double sh, sl;
    fast_two_sum(h, s_small + (s_series1 + s_series2), sh, sl);
    const double se = kRelSeries * (abs_of(s_series1) + abs_of(s_series2)) + kRelValue * abs_of(sh) + kReductionAbs;

    two_prod(sa_h, th, p, pe);
    fast_two_sum(ca_h, -p, h, e);
    const double c_small = (((e - pe) + ca_l) - sa_l * th) - sa_h * tl;
    const double c_series1 = ca_h * ct;
    const double c_series2 = sa_h * st;
    double ch, cl;
    fast_two_sum(h, c_small + (c_series1 - c_series2), ch, cl);
    const double ce = kRelSeries * (abs_of(c_series1) + abs_of(c_series2)) + kRelValue * abs_of(ch) + kReductionAbs;

    if (!(rounds_to_high(sh, sl, se) && rounds_to_high(ch, cl, ce))) return false;

    // Odd quadrants swap sine and cosine; the signs by the quadrant and by x's sign.
    // As masks rather than branches, which the quadrants of successive angles would mispredict.
    const std::uint64_t swap = 0u - (quadrant & 1u);
    const std::uint64_t sr = (bits_of(ch) & swap) | (bits_of(sh) & ~swap);
    const std::uint64_t cr = (bits_of(sh) & swap) | (bits_of(ch) & ~swap);
    const std::uint64_t sin_sign = (((quadrant >> 1) & 1u) << 63) ^ (bits_of(x) & (std::uint64_t{1} << 63));
    const std::uint64_t cos_sign = (((quadrant + 1u) >> 1) & 1u) << 63;
    s = from_bits(sr ^ sin_sign);
    c = from_bits(cr ^ cos_sign);
    return true;
}

void sin_cos_fma(double x, double& s, double& c) {
    if (!fast_sin_cos_fma(x, s, c)) sin_cos_slow(x, s, c);
}

}  // namespace sincos_kernel
}  // namespace fuzzytune
