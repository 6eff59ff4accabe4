#pragma once

// The fast path of sine and cosine over one block of 8 lanes, written once for the vector
// units (SinCosAvx2.cpp, SinCosAvx512.cpp) and included by them alone, each after it has
// defined, in this anonymous namespace, its types V (8 doubles), I (8 64-bit integers) and M
// (8 lane flags) and these operations on them:
//   splat(double), splat_int(int64), load8(p), store8(p, v)   unaligned
//   add sub mul (V and I), mul_sub(x, y, z) = x y - z fused, bit_and bit_xor (V and I), and_not
//   as_int(V), as_double(I), less_than_zero(I), shift_left<n>(I), shift_right<n>(I)
//   lanes_equal(V, V), lanes_less(V, V) (ordered), both(M, M), either(M, M), mask_of(M): lane i
//   in bit i, odd(I), blend(if_clear, if_set, M), load_table(index, sin_hi, sin_lo, cos_hi, cos_lo)
// It repeats the plain kernel's operations in the same order (src/base/SinCosKernel.hpp, which
// the vector units must not include), except that the error of a product comes from one fused
// multiply-add instead of Dekker's splitting: both give the exact error, so every value is the
// same. Its functions lie in the including unit's anonymous namespace: no other unit can share
// them.

#include <cstdint>

#include "base/SinCosConstants.hpp"
#include "base/SinCosTable.hpp"

namespace fuzzytune {
namespace sincos_kernel {
namespace {

inline V sign_bit() { return as_double(splat_int(static_cast<std::int64_t>(std::uint64_t{1} << 63))); }
inline V abs_of(V v) { return and_not(sign_bit(), v); }
inline V negate(V v) { return bit_xor(sign_bit(), v); }

inline void two_sum(V a, V b, V& s, V& e) {
    s = add(a, b);
    const V bb = sub(s, a);
    e = add(sub(a, sub(s, bb)), sub(b, bb));
}

inline void fast_two_sum(V a, V b, V& s, V& e) {
    s = add(a, b);
    e = sub(b, sub(s, a));
}

inline void two_prod(V a, V b, V& p, V& e) {
    p = mul(a, b);
    e = mul_sub(a, b, p);
}

// The lanes where each value within e of h + l rounds to h.
inline M rounds_to_high(V h, V l, V e) {
    return both(lanes_equal(add(h, add(l, e)), h), lanes_equal(add(h, sub(l, e)), h));
}

inline unsigned fast_block_body(const double* xp, double* sp, double* cp) {
    const V x = load8(xp);
    const V ax = abs_of(x);
    const V shifter = splat(kShifter);
    const I shifter_bits = as_int(shifter);

    // |x| = k pi/2 + rh + rl; when every lane has k = 0, rh = |x| and rl = 0 exactly.
    const V kf = add(mul(ax, splat(kTwoOverPi)), shifter);
    const I quadrant = bit_and(sub(as_int(kf), shifter_bits), splat_int(3));
    V rh = ax, rl = splat(0.0);
    if (mask_of(lanes_equal(kf, shifter)) != 0xffu) {
        const V k = sub(kf, shifter);
        const V a0 = sub(ax, mul(k, splat(kPio2_1)));
        V a1, e1, a2, e2;
        two_sum(a0, negate(mul(k, splat(kPio2_2))), a1, e1);
        two_sum(a1, negate(mul(k, splat(kPio2_3))), a2, e2);
        const V tail = sub(sub(add(e1, e2), mul(k, splat(kPio2_4))), mul(k, splat(kPio2_5)));
        two_sum(a2, tail, rh, rl);
    }

    // r = j/512 + t, the table at |j|, sin(-a) = -sin a.
    const V jf = add(mul(rh, splat(512.0)), shifter);
    const I j = sub(as_int(jf), shifter_bits);
    const V jd = sub(jf, shifter);
    V th, tl;
    fast_two_sum(sub(rh, mul(jd, splat(0x1p-9))), rl, th, tl);
    const I negative = less_than_zero(j);  // all ones where j < 0
    const I index = bit_and(sub(bit_xor(j, negative), negative), splat_int(kSinCosEntries - 1));
    const V sign = bit_and(as_double(negative), sign_bit());
    V sin_hi, sin_lo, ca_h, ca_l;
    load_table(index, sin_hi, sin_lo, ca_h, ca_l);
    const V sa_h = bit_xor(sin_hi, sign);
    const V sa_l = bit_xor(sin_lo, sign);

    const V t2 = mul(th, th);
    const V st = mul(mul(th, t2), add(splat(kS3), mul(t2, add(splat(kS5), mul(t2, splat(kS7))))));
    const V ct = mul(t2, add(splat(kC2), mul(t2, add(splat(kC4), mul(t2, splat(kC6))))));

    V p, pe, h, e;
    two_prod(ca_h, th, p, pe);
    fast_two_sum(sa_h, p, h, e);
    const V s_small = add(add(add(add(e, pe), sa_l), mul(ca_l, th)), mul(ca_h, tl));
    const V s_series1 = mul(sa_h, ct);
    const V s_series2 = mul(ca_h, st);
    V sh, sl;
    fast_two_sum(h, add(s_small, add(s_series1, s_series2)), sh, sl);
    const V se = add(add(mul(splat(kRelSeries), add(abs_of(s_series1), abs_of(s_series2))),
                         mul(splat(kRelValue), abs_of(sh))),
                     splat(kReductionAbs));

    two_prod(sa_h, th, p, pe);
    fast_two_sum(ca_h, negate(p), h, e);
    const V c_small = sub(sub(add(sub(e, pe), ca_l), mul(sa_l, th)), mul(sa_h, tl));
    const V c_series1 = mul(ca_h, ct);
    const V c_series2 = mul(sa_h, st);
    V ch, cl;
    fast_two_sum(h, add(c_small, sub(c_series1, c_series2)), ch, cl);
    const V ce = add(add(mul(splat(kRelSeries), add(abs_of(c_series1), abs_of(c_series2))),
                         mul(splat(kRelValue), abs_of(ch))),
                     splat(kReductionAbs));

    const M proven =
        both(both(rounds_to_high(sh, sl, se), rounds_to_high(ch, cl, ce)), lanes_less(ax, splat(kReducedBelow)));

    // The quadrant: odd ones swap sine and cosine; the signs by q and by x's sign.
    const I one = splat_int(1);
    const M swap = odd(quadrant);
    const V sr = blend(sh, ch, swap);
    const V cr = blend(ch, sh, swap);
    const V sin_sign = bit_xor(as_double(shift_left<63>(bit_and(shift_right<1>(quadrant), one))), bit_and(x, sign_bit()));
    const V cos_sign = as_double(shift_left<63>(bit_and(shift_right<1>(add(quadrant, one)), one)));

    const M tiny = lanes_less(ax, splat(kTinyBelow));
    const V s = blend(bit_xor(sr, sin_sign), x, tiny);
    const V c = blend(bit_xor(cr, cos_sign), splat(1.0), tiny);
    store8(sp, s);
    store8(cp, c);
    return mask_of(either(proven, tiny));
}

}  // namespace
}  // namespace sincos_kernel
}  // namespace fuzzytune
