// The fast path of sine and cosine over 8 lanes with AVX2 and FMA: the operations of
// SinCosBlockBody.hpp on two registers of four. Compiled with -mavx2 -mfma; called only when the
// processor has both.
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
using M = V;  // all bits set in a lane that is on
inline V blend(V if_clear, V if_set, M mask) {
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
inline V load8(const double* p) { return {_mm256_loadu_pd(p), _mm256_loadu_pd(p + 4)}; }
inline void store8(double* p, V v) {
    _mm256_storeu_pd(p, v.a);
    _mm256_storeu_pd(p + 4, v.b);
}
inline M lanes_equal(V x, V y) { return compare<_CMP_EQ_OQ>(x, y); }
inline M lanes_less(V x, V y) { return compare<_CMP_LT_OQ>(x, y); }
inline M both(M x, M y) { return bit_and(x, y); }
inline M either(M x, M y) { return bit_or(x, y); }
inline M odd(I x) { return as_double(equal(bit_and(x, splat_int(1)), splat_int(1))); }
inline unsigned mask_of(M x) {
    return static_cast<unsigned>(_mm256_movemask_pd(x.a)) | static_cast<unsigned>(_mm256_movemask_pd(x.b)) << 4;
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

inline void load_table(I index, V& sin_hi, V& sin_lo, V& cos_hi, V& cos_lo) {
    load_rows(index.a, sin_hi.a, sin_lo.a, cos_hi.a, cos_lo.a);
    load_rows(index.b, sin_hi.b, sin_lo.b, cos_hi.b, cos_lo.b);
}

}  // namespace
}  // namespace sincos_kernel
}  // namespace fuzzytune

#include "base/SinCosBlockBody.hpp"

namespace fuzzytune {
namespace sincos_kernel {

unsigned fast_block_avx2(const double* x, double* s, double* c) { return fast_block_body(x, s, c); }

}  // namespace sincos_kernel
}  // namespace fuzzytune
