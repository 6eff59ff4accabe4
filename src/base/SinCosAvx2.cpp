// The fast path of sine and cosine over 8 lanes with AVX2 and FMA. Compiled with -mavx2 -mfma;
// called only when the processor has both. It repeats the plain kernel's operations in the
// same order (src/base/SinCosKernel.hpp, which this file must not include), except that the
// error of a product comes from one fused multiply-add instead of Dekker's splitting: both
// give the exact error, so every value is the same.
//
// The 8 lanes are two registers of four, and every step works on both at once: one group
// alone is a long chain of dependent operations, two interleaved keep the units busy.
#include <immintrin.h>

#include <cstdint>

#include "base/SinCosBlocks.hpp"
#include "base/SinCosConstants.hpp"
#include "base/SinCosTable.hpp"

namespace fuzzytune {
namespace sincos_kernel {
namespace {

struct V {  // 8 doubles
    __m256d a, b;
};
struct I {  // 8 64-bit integers
    __m256i a, b;
};

inline V splat(double v) { return {_mm256_set1_pd(v), _mm256_set1_pd(v)}; }
inline I splat_int(std::int64_t v) { return {_mm256_set1_epi64x(v), _mm256_set1_epi64x(v)}; }
inline V add(V x, V y) { return {_mm256_add_pd(x.a, y.a), _mm256_add_pd(x.b, y.b)}; }
inline V sub(V x, V y) { return {_mm256_sub_pd(x.a, y.a), _mm256_sub_pd(x.b, y.b)}; }
inline V mul(V x, V y) { return {_mm256_mul_pd(x.a, y.a), _mm256_mul_pd(x.b, y.b)}; }
inline V mul_sub(V x, V y, V z) { return {_mm256_fmsub_pd(x.a, y.a, z.a), _mm256_fmsub_pd(x.b, y.b, z.b)}; }
inline V bit_and(V x, V y) { return {_mm256_and_pd(x.a, y.a), _mm256_and_pd(x.b, y.b)}; }
inline V bit_or(V x, V y) { return {_mm256_or_pd(x.a, y.a), _mm256_or_pd(x.b, y.b)}; }
inline V bit_xor(V x, V y) { return {_mm256_xor_pd(x.a, y.a), _mm256_xor_pd(x.b, y.b)}; }
inline V and_not(V x, V y) { return {_mm256_andnot_pd(x.a, y.a), _mm256_andnot_pd(x.b, y.b)}; }  // ~x & y
inline V blend(V if_clear, V if_set, V mask) {
    return {_mm256_blendv_pd(if_clear.a, if_set.a, mask.a), _mm256_blendv_pd(if_clear.b, if_set.b, mask.b)};
}
template <int Predicate>
inline V compare(V x, V y) {
    return {_mm256_cmp_pd(x.a, y.a, Predicate), _mm256_cmp_pd(x.b, y.b, Predicate)};
}
inline I as_int(V x) { return {_mm256_castpd_si256(x.a), _mm256_castpd_si256(x.b)}; }
inline V as_double(I x) { return {_mm256_castsi256_pd(x.a), _mm256_castsi256_pd(x.b)}; }
inline I sub(I x, I y) { return {_mm256_sub_epi64(x.a, y.a), _mm256_sub_epi64(x.b, y.b)}; }
inline I add(I x, I y) { return {_mm256_add_epi64(x.a, y.a), _mm256_add_epi64(x.b, y.b)}; }
inline I bit_and(I x, I y) { return {_mm256_and_si256(x.a, y.a), _mm256_and_si256(x.b, y.b)}; }
inline I bit_xor(I x, I y) { return {_mm256_xor_si256(x.a, y.a), _mm256_xor_si256(x.b, y.b)}; }
inline I less_than_zero(I x) {
    const __m256i zero = _mm256_setzero_si256();
    return {_mm256_cmpgt_epi64(zero, x.a), _mm256_cmpgt_epi64(zero, x.b)};
}
inline I equal(I x, I y) { return {_mm256_cmpeq_epi64(x.a, y.a), _mm256_cmpeq_epi64(x.b, y.b)}; }
template <int Bits>
inline I shift_left(I x) {
    return {_mm256_slli_epi64(x.a, Bits), _mm256_slli_epi64(x.b, Bits)};
}
template <int Bits>
inline I shift_right(I x) {
    return {_mm256_srli_epi64(x.a, Bits), _mm256_srli_epi64(x.b, Bits)};
}
inline unsigned mask_of(V x) {
    return static_cast<unsigned>(_mm256_movemask_pd(x.a)) | static_cast<unsigned>(_mm256_movemask_pd(x.b)) << 4;
}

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

// All ones in every lane where each value within e of h + l rounds to h, else 0.
inline V rounds_to_high(V h, V l, V e) {
    return bit_and(compare<_CMP_EQ_OQ>(add(h, add(l, e)), h), compare<_CMP_EQ_OQ>(add(h, sub(l, e)), h));
}

// The table rows of four lanes, transposed into sin high, sin low, cos high, cos low: plain
// loads and shuffles, as gathers are slow on many processors.
inline void load_rows(__m256i index, __m256d& sin_hi, __m256d& sin_lo, __m256d& cos_hi, __m256d& cos_lo) {
    alignas(32) std::int64_t at[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(at), index);
    const __m256d r0 = _mm256_load_pd(kSinCosTable[at[0]]);
    const __m256d r1 = _mm256_load_pd(kSinCosTable[at[1]]);
    const __m256d r2 = _mm256_load_pd(kSinCosTable[at[2]]);
    const __m256d r3 = _mm256_load_pd(kSinCosTable[at[3]]);
    const __m256d lo01 = _mm256_unpacklo_pd(r0, r1);  // sh0 sh1 ch0 ch1
    const __m256d hi01 = _mm256_unpackhi_pd(r0, r1);  // sl0 sl1 cl0 cl1
    const __m256d lo23 = _mm256_unpacklo_pd(r2, r3);
    const __m256d hi23 = _mm256_unpackhi_pd(r2, r3);
    sin_hi = _mm256_permute2f128_pd(lo01, lo23, 0x20);
    sin_lo = _mm256_permute2f128_pd(hi01, hi23, 0x20);
    cos_hi = _mm256_permute2f128_pd(lo01, lo23, 0x31);
    cos_lo = _mm256_permute2f128_pd(hi01, hi23, 0x31);
}

}  // namespace

unsigned fast_block_avx2(const double* xp, double* sp, double* cp) {
    const V x = {_mm256_loadu_pd(xp), _mm256_loadu_pd(xp + 4)};
    const V ax = abs_of(x);
    const V shifter = splat(kShifter);
    const I shifter_bits = as_int(shifter);

    // |x| = k pi/2 + rh + rl; when every lane has k = 0, rh = |x| and rl = 0 exactly.
    const V kf = add(mul(ax, splat(kTwoOverPi)), shifter);
    const I quadrant = bit_and(sub(as_int(kf), shifter_bits), splat_int(3));
    V rh = ax, rl = splat(0.0);
    if (mask_of(compare<_CMP_EQ_OQ>(kf, shifter)) != 0xffu) {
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
    load_rows(index.a, sin_hi.a, sin_lo.a, ca_h.a, ca_l.a);
    load_rows(index.b, sin_hi.b, sin_lo.b, ca_h.b, ca_l.b);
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

    const V proven = bit_and(bit_and(rounds_to_high(sh, sl, se), rounds_to_high(ch, cl, ce)),
                             compare<_CMP_LT_OQ>(ax, splat(kReducedBelow)));

    // The quadrant: odd ones swap sine and cosine; the signs by q and by x's sign.
    const I one = splat_int(1);
    const V swap = as_double(equal(bit_and(quadrant, one), one));
    const V sr = blend(sh, ch, swap);
    const V cr = blend(ch, sh, swap);
    const V sin_sign = bit_xor(as_double(shift_left<63>(bit_and(shift_right<1>(quadrant), one))), bit_and(x, sign_bit()));
    const V cos_sign = as_double(shift_left<63>(bit_and(shift_right<1>(add(quadrant, one)), one)));

    const V tiny = compare<_CMP_LT_OQ>(ax, splat(kTinyBelow));
    const V s = blend(bit_xor(sr, sin_sign), x, tiny);
    const V c = blend(bit_xor(cr, cos_sign), splat(1.0), tiny);
    _mm256_storeu_pd(sp, s.a);
    _mm256_storeu_pd(sp + 4, s.b);
    _mm256_storeu_pd(cp, c.a);
    _mm256_storeu_pd(cp + 4, c.b);
    return mask_of(bit_or(proven, tiny));
}

}  // namespace sincos_kernel
}  // namespace fuzzytune
