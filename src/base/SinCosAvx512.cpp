// The fast path of sine and cosine over 8 lanes with AVX-512: one register. Compiled with
// -mavx512f -mavx512dq -mavx512vl (FMA comes with them); called only when the processor has
// those. It repeats the AVX2 form's operations (src/base/SinCosAvx2.cpp) in the same order,
// each on eight lanes at once, with comparisons into mask registers: every value is the same.
// Like that form it must not include src/base/SinCosKernel.hpp.

#include <immintrin.h>

#include <cstdint>

#include "base/SinCosBlocks.hpp"
#include "base/SinCosConstants.hpp"
#include "base/SinCosTable.hpp"

namespace fuzzytune {
namespace sincos_kernel {
namespace {

using V = __m512d;
using I = __m512i;
using M = __mmask8;

inline V splat(double v) { return _mm512_set1_pd(v); }
inline I splat_int(std::int64_t v) { return _mm512_set1_epi64(v); }
inline V sign_bit() { return _mm512_castsi512_pd(splat_int(static_cast<std::int64_t>(std::uint64_t{1} << 63))); }
inline V abs_of(V v) { return _mm512_andnot_pd(sign_bit(), v); }
inline V negate(V v) { return _mm512_xor_pd(sign_bit(), v); }

inline void two_sum(V a, V b, V& s, V& e) {
    s = _mm512_add_pd(a, b);
    const V bb = _mm512_sub_pd(s, a);
    e = _mm512_add_pd(_mm512_sub_pd(a, _mm512_sub_pd(s, bb)), _mm512_sub_pd(b, bb));
}

inline void fast_two_sum(V a, V b, V& s, V& e) {
    s = _mm512_add_pd(a, b);
    e = _mm512_sub_pd(b, _mm512_sub_pd(s, a));
}

inline void two_prod(V a, V b, V& p, V& e) {
    p = _mm512_mul_pd(a, b);
    e = _mm512_fmsub_pd(a, b, p);
}

// Lanes where each value within e of h + l rounds to h.
inline M rounds_to_high(V h, V l, V e) {
    return static_cast<M>(_mm512_cmp_pd_mask(_mm512_add_pd(h, _mm512_add_pd(l, e)), h, _CMP_EQ_OQ) &
                          _mm512_cmp_pd_mask(_mm512_add_pd(h, _mm512_sub_pd(l, e)), h, _CMP_EQ_OQ));
}

// The table rows of the eight lanes, transposed into sin high, sin low, cos high, cos low:
// plain loads and shuffles, as gathers are slow on many processors. Rows 0|2, 1|3, 4|6, 5|7
// share a register, so that after the unpacks each quarter of 128 bits holds two lanes in
// order and one shuffle of quarters puts them together.
inline void load_rows(I index, V& sin_hi, V& sin_lo, V& cos_hi, V& cos_lo) {
    alignas(64) std::int64_t at[8];
    _mm512_store_si512(at, index);
    const auto row = [&](int a, int b) {
        return _mm512_insertf64x4(_mm512_castpd256_pd512(_mm256_load_pd(kSinCosTable[at[a]])),
                                  _mm256_load_pd(kSinCosTable[at[b]]), 1);
    };
    const V z02 = row(0, 2), z13 = row(1, 3), z46 = row(4, 6), z57 = row(5, 7);
    const V lo0123 = _mm512_unpacklo_pd(z02, z13);  // sh0 sh1 ch0 ch1 sh2 sh3 ch2 ch3
    const V hi0123 = _mm512_unpackhi_pd(z02, z13);  // sl0 sl1 cl0 cl1 sl2 sl3 cl2 cl3
    const V lo4567 = _mm512_unpacklo_pd(z46, z57);
    const V hi4567 = _mm512_unpackhi_pd(z46, z57);
    constexpr int kEven = 0 | 2 << 2 | 0 << 4 | 2 << 6;  // quarters 0, 2 of each
    constexpr int kOdd = 1 | 3 << 2 | 1 << 4 | 3 << 6;   // quarters 1, 3 of each
    sin_hi = _mm512_shuffle_f64x2(lo0123, lo4567, kEven);
    sin_lo = _mm512_shuffle_f64x2(hi0123, hi4567, kEven);
    cos_hi = _mm512_shuffle_f64x2(lo0123, lo4567, kOdd);
    cos_lo = _mm512_shuffle_f64x2(hi0123, hi4567, kOdd);
}

}  // namespace

unsigned fast_block_avx512(const double* xp, double* sp, double* cp) {
    const V x = _mm512_loadu_pd(xp);
    const V ax = abs_of(x);
    const V shifter = splat(kShifter);
    const I shifter_bits = _mm512_castpd_si512(shifter);

    // |x| = k pi/2 + rh + rl; when every lane has k = 0, rh = |x| and rl = 0 exactly.
    const V kf = _mm512_add_pd(_mm512_mul_pd(ax, splat(kTwoOverPi)), shifter);
    const I quadrant = _mm512_and_si512(_mm512_sub_epi64(_mm512_castpd_si512(kf), shifter_bits), splat_int(3));
    V rh = ax, rl = splat(0.0);
    if (_mm512_cmp_pd_mask(kf, shifter, _CMP_EQ_OQ) != 0xffu) {
        const V k = _mm512_sub_pd(kf, shifter);
        const V a0 = _mm512_sub_pd(ax, _mm512_mul_pd(k, splat(kPio2_1)));
        V a1, e1, a2, e2;
        two_sum(a0, negate(_mm512_mul_pd(k, splat(kPio2_2))), a1, e1);
        two_sum(a1, negate(_mm512_mul_pd(k, splat(kPio2_3))), a2, e2);
        const V tail = _mm512_sub_pd(_mm512_sub_pd(_mm512_add_pd(e1, e2), _mm512_mul_pd(k, splat(kPio2_4))),
                                     _mm512_mul_pd(k, splat(kPio2_5)));
        two_sum(a2, tail, rh, rl);
    }

    // r = j/512 + t, the table at |j|, sin(-a) = -sin a.
    const V jf = _mm512_add_pd(_mm512_mul_pd(rh, splat(512.0)), shifter);
    const I j = _mm512_sub_epi64(_mm512_castpd_si512(jf), shifter_bits);
    const V jd = _mm512_sub_pd(jf, shifter);
    V th, tl;
    fast_two_sum(_mm512_sub_pd(rh, _mm512_mul_pd(jd, splat(0x1p-9))), rl, th, tl);
    const I negative = _mm512_srai_epi64(j, 63);  // all ones where j < 0
    const I index = _mm512_and_si512(_mm512_sub_epi64(_mm512_xor_si512(j, negative), negative),
                                     splat_int(kSinCosEntries - 1));
    const V sign = _mm512_and_pd(_mm512_castsi512_pd(negative), sign_bit());
    V sin_hi, sin_lo, ca_h, ca_l;
    load_rows(index, sin_hi, sin_lo, ca_h, ca_l);
    const V sa_h = _mm512_xor_pd(sin_hi, sign);
    const V sa_l = _mm512_xor_pd(sin_lo, sign);

    const V t2 = _mm512_mul_pd(th, th);
    const V st = _mm512_mul_pd(
        _mm512_mul_pd(th, t2),
        _mm512_add_pd(splat(kS3), _mm512_mul_pd(t2, _mm512_add_pd(splat(kS5), _mm512_mul_pd(t2, splat(kS7))))));
    const V ct = _mm512_mul_pd(
        t2, _mm512_add_pd(splat(kC2), _mm512_mul_pd(t2, _mm512_add_pd(splat(kC4), _mm512_mul_pd(t2, splat(kC6))))));

    V p, pe, h, e;
    two_prod(ca_h, th, p, pe);
    fast_two_sum(sa_h, p, h, e);
    const V s_small = _mm512_add_pd(
        _mm512_add_pd(_mm512_add_pd(_mm512_add_pd(e, pe), sa_l), _mm512_mul_pd(ca_l, th)), _mm512_mul_pd(ca_h, tl));
    const V s_series1 = _mm512_mul_pd(sa_h, ct);
    const V s_series2 = _mm512_mul_pd(ca_h, st);
    V sh, sl;
    fast_two_sum(h, _mm512_add_pd(s_small, _mm512_add_pd(s_series1, s_series2)), sh, sl);
    const V se = _mm512_add_pd(
        _mm512_add_pd(_mm512_mul_pd(splat(kRelSeries), _mm512_add_pd(abs_of(s_series1), abs_of(s_series2))),
                      _mm512_mul_pd(splat(kRelValue), abs_of(sh))),
        splat(kReductionAbs));

    two_prod(sa_h, th, p, pe);
    fast_two_sum(ca_h, negate(p), h, e);
    const V c_small = _mm512_sub_pd(
        _mm512_sub_pd(_mm512_add_pd(_mm512_sub_pd(e, pe), ca_l), _mm512_mul_pd(sa_l, th)), _mm512_mul_pd(sa_h, tl));
    const V c_series1 = _mm512_mul_pd(ca_h, ct);
    const V c_series2 = _mm512_mul_pd(sa_h, st);
    V ch, cl;
    fast_two_sum(h, _mm512_add_pd(c_small, _mm512_sub_pd(c_series1, c_series2)), ch, cl);
    const V ce = _mm512_add_pd(
        _mm512_add_pd(_mm512_mul_pd(splat(kRelSeries), _mm512_add_pd(abs_of(c_series1), abs_of(c_series2))),
                      _mm512_mul_pd(splat(kRelValue), abs_of(ch))),
        splat(kReductionAbs));

    const M proven = static_cast<M>(rounds_to_high(sh, sl, se) & rounds_to_high(ch, cl, ce) &
                                    _mm512_cmp_pd_mask(ax, splat(kReducedBelow), _CMP_LT_OQ));

    // The quadrant: odd ones swap sine and cosine; the signs by q and by x's sign.
    const I one = splat_int(1);
    const M swap = _mm512_test_epi64_mask(quadrant, one);
    const V sr = _mm512_mask_blend_pd(swap, sh, ch);
    const V cr = _mm512_mask_blend_pd(swap, ch, sh);
    const V sin_sign = _mm512_xor_pd(
        _mm512_castsi512_pd(_mm512_slli_epi64(_mm512_and_si512(_mm512_srli_epi64(quadrant, 1), one), 63)),
        _mm512_and_pd(x, sign_bit()));
    const V cos_sign = _mm512_castsi512_pd(
        _mm512_slli_epi64(_mm512_and_si512(_mm512_srli_epi64(_mm512_add_epi64(quadrant, one), 1), one), 63));

    const M tiny = _mm512_cmp_pd_mask(ax, splat(kTinyBelow), _CMP_LT_OQ);
    _mm512_storeu_pd(sp, _mm512_mask_blend_pd(tiny, _mm512_xor_pd(sr, sin_sign), x));
    _mm512_storeu_pd(cp, _mm512_mask_blend_pd(tiny, _mm512_xor_pd(cr, cos_sign), splat(1.0)));
    return static_cast<unsigned>(proven | tiny);
}

}  // namespace sincos_kernel
}  // namespace fuzzytune
