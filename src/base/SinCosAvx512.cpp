// The fast path of sine and cosine over 8 lanes with AVX-512: the operations of
// SinCosBlockBody.hpp on one register, with comparisons into mask registers. Compiled with
// -mavx512f -mavx512dq -mavx512vl (FMA comes with them); called only when the processor has
// those.
#include <immintrin.h>

#include <cstdint>

#include "base/SinCosBlocks.hpp"
#include "base/SinCosTable.hpp"

namespace fuzzytune {
namespace sincos_kernel {
namespace {

using V = __m512d;  // 8 doubles
using I = __m512i;  // 8 64-bit integers
using M = __mmask8;

inline V splat(double v) { return _mm512_set1_pd(v); }
inline I splat_int(std::int64_t v) { return _mm512_set1_epi64(v); }
inline V load8(const double* p) { return _mm512_loadu_pd(p); }
inline void store8(double* p, V v) { _mm512_storeu_pd(p, v); }
inline V add(V x, V y) { return _mm512_add_pd(x, y); }
inline V sub(V x, V y) { return _mm512_sub_pd(x, y); }
inline V mul(V x, V y) { return _mm512_mul_pd(x, y); }
inline V mul_sub(V x, V y, V z) { return _mm512_fmsub_pd(x, y, z); }
inline V bit_and(V x, V y) { return _mm512_and_pd(x, y); }
inline V bit_xor(V x, V y) { return _mm512_xor_pd(x, y); }
inline V and_not(V x, V y) { return _mm512_andnot_pd(x, y); }  // ~x & y
inline V blend(V if_clear, V if_set, M mask) { return _mm512_mask_blend_pd(mask, if_clear, if_set); }
inline M lanes_equal(V x, V y) { return _mm512_cmp_pd_mask(x, y, _CMP_EQ_OQ); }
inline M lanes_less(V x, V y) { return _mm512_cmp_pd_mask(x, y, _CMP_LT_OQ); }
inline M both(M x, M y) { return static_cast<M>(x & y); }
inline M either(M x, M y) { return static_cast<M>(x | y); }
inline unsigned mask_of(M x) { return x; }
inline I as_int(V x) { return _mm512_castpd_si512(x); }
inline V as_double(I x) { return _mm512_castsi512_pd(x); }
inline I sub(I x, I y) { return _mm512_sub_epi64(x, y); }
inline I add(I x, I y) { return _mm512_add_epi64(x, y); }
inline I bit_and(I x, I y) { return _mm512_and_si512(x, y); }
inline I bit_xor(I x, I y) { return _mm512_xor_si512(x, y); }
inline I less_than_zero(I x) { return _mm512_srai_epi64(x, 63); }
inline M odd(I x) { return _mm512_test_epi64_mask(x, _mm512_set1_epi64(1)); }
template <int Bits>
inline I shift_left(I x) {
    return _mm512_slli_epi64(x, Bits);
}
template <int Bits>
inline I shift_right(I x) {
    return _mm512_srli_epi64(x, Bits);
}

// The table rows of the eight lanes, transposed into sin high, sin low, cos high, cos low:
// plain loads and shuffles, as gathers are slow on many processors. Rows 0|2, 1|3, 4|6, 5|7
// share a register, so that after the unpacks each quarter of 128 bits holds two lanes in
// order and one shuffle of quarters puts them together.
inline void load_table(I index, V& sin_hi, V& sin_lo, V& cos_hi, V& cos_lo) {
    alignas(64) std::int64_t at[8];
    _mm512_store_si512(at, index);
    const auto rows = [&](int a, int b) {
        return _mm512_insertf64x4(_mm512_castpd256_pd512(_mm256_load_pd(kSinCosTable[at[a]])),
                                  _mm256_load_pd(kSinCosTable[at[b]]), 1);
    };
    const V z02 = rows(0, 2), z13 = rows(1, 3), z46 = rows(4, 6), z57 = rows(5, 7);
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
}  // namespace sincos_kernel
}  // namespace fuzzytune

#include "base/SinCosBlockBody.hpp"

namespace fuzzytune {
namespace sincos_kernel {

unsigned fast_block_avx512(const double* x, double* s, double* c) { return fast_block_body(x, s, c); }

}  // namespace sincos_kernel
}  // namespace fuzzytune
