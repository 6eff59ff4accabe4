#pragma once

// The four-lane value type of the step templates: one AVX2 register, the vocabulary of
// ScalarValue.hpp, each operation the one instruction that performs the double operation in
// every lane (with two NaN operands the first one's payload is kept, as by the scalar
// instructions). For translation units compiled with -mavx2 only: nothing else may include it.

#include <immintrin.h>

#include <cstdint>

namespace fuzzytune {

struct Avx2Mask {
    __m256d m;  // all bits set in a lane that is on

    friend Avx2Mask operator&(Avx2Mask a, Avx2Mask b) { return {_mm256_and_pd(a.m, b.m)}; }
    friend Avx2Mask operator|(Avx2Mask a, Avx2Mask b) { return {_mm256_or_pd(a.m, b.m)}; }
    friend Avx2Mask and_not(Avx2Mask a, Avx2Mask b) { return {_mm256_andnot_pd(a.m, b.m)}; }
    friend unsigned bits(Avx2Mask a) { return static_cast<unsigned>(_mm256_movemask_pd(a.m)); }
};

struct Avx2Int {
    __m256i v;

    Avx2Int() = default;
    explicit Avx2Int(__m256i x) : v(x) {}
    explicit Avx2Int(std::int64_t x) : v(_mm256_set1_epi64x(x)) {}
    static Avx2Int load(const std::int64_t* p) { return Avx2Int(_mm256_load_si256(reinterpret_cast<const __m256i*>(p))); }
    static Avx2Int from_mask(Avx2Mask m) { return Avx2Int(_mm256_castpd_si256(m.m)); }
    friend void store(std::int64_t* p, Avx2Int x) { _mm256_store_si256(reinterpret_cast<__m256i*>(p), x.v); }
    friend Avx2Int operator+(Avx2Int a, Avx2Int b) { return Avx2Int(_mm256_add_epi64(a.v, b.v)); }
    friend Avx2Int operator-(Avx2Int a, Avx2Int b) { return Avx2Int(_mm256_sub_epi64(a.v, b.v)); }
    friend Avx2Mask operator==(Avx2Int a, Avx2Int b) { return {_mm256_castsi256_pd(_mm256_cmpeq_epi64(a.v, b.v))}; }
    friend Avx2Mask operator>(Avx2Int a, Avx2Int b) { return {_mm256_castsi256_pd(_mm256_cmpgt_epi64(a.v, b.v))}; }
    friend Avx2Mask operator>=(Avx2Int a, Avx2Int b) {
        return {_mm256_castsi256_pd(_mm256_xor_si256(_mm256_cmpgt_epi64(b.v, a.v), _mm256_set1_epi64x(-1)))};
    }
};

struct Avx2x4 {
    static constexpr int width = 4;
    using Mask = Avx2Mask;
    using Int = Avx2Int;

    __m256d v;

    Avx2x4() = default;
    explicit Avx2x4(__m256d x) : v(x) {}
    explicit Avx2x4(double x) : v(_mm256_set1_pd(x)) {}
    static Avx2x4 load(const double* p) { return Avx2x4(_mm256_load_pd(p)); }
    friend void store(double* p, Avx2x4 x) { _mm256_store_pd(p, x.v); }

    friend Avx2x4 operator+(Avx2x4 a, Avx2x4 b) { return Avx2x4(_mm256_add_pd(a.v, b.v)); }
    friend Avx2x4 operator-(Avx2x4 a, Avx2x4 b) { return Avx2x4(_mm256_sub_pd(a.v, b.v)); }
    friend Avx2x4 operator*(Avx2x4 a, Avx2x4 b) { return Avx2x4(_mm256_mul_pd(a.v, b.v)); }
    friend Avx2x4 operator/(Avx2x4 a, Avx2x4 b) { return Avx2x4(_mm256_div_pd(a.v, b.v)); }
    // The sign bit is made where it is used: a constant of this type would be initialised by
    // AVX2 code at start-up.
    friend Avx2x4 operator-(Avx2x4 a) { return Avx2x4(_mm256_xor_pd(a.v, _mm256_set1_pd(-0.0))); }
    friend Avx2x4 abs(Avx2x4 a) { return Avx2x4(_mm256_andnot_pd(_mm256_set1_pd(-0.0), a.v)); }
    friend Avx2x4 min(Avx2x4 a, Avx2x4 b) { return Avx2x4(_mm256_min_pd(a.v, b.v)); }
    friend Avx2x4 max(Avx2x4 a, Avx2x4 b) { return Avx2x4(_mm256_max_pd(a.v, b.v)); }

    friend Mask operator<(Avx2x4 a, Avx2x4 b) { return {_mm256_cmp_pd(a.v, b.v, _CMP_LT_OQ)}; }
    friend Mask operator<=(Avx2x4 a, Avx2x4 b) { return {_mm256_cmp_pd(a.v, b.v, _CMP_LE_OQ)}; }
    friend Mask operator>(Avx2x4 a, Avx2x4 b) { return {_mm256_cmp_pd(a.v, b.v, _CMP_GT_OQ)}; }
    friend Mask operator>=(Avx2x4 a, Avx2x4 b) { return {_mm256_cmp_pd(a.v, b.v, _CMP_GE_OQ)}; }
    friend Mask unordered(Avx2x4 a, Avx2x4 b) { return {_mm256_cmp_pd(a.v, b.v, _CMP_UNORD_Q)}; }
    friend Mask ordered(Avx2x4 a, Avx2x4 b) { return {_mm256_cmp_pd(a.v, b.v, _CMP_ORD_Q)}; }
    friend Mask unordered_or_greater(Avx2x4 a, Avx2x4 b) { return {_mm256_cmp_pd(a.v, b.v, _CMP_NLE_UQ)}; }
    friend Avx2x4 select(Mask m, Avx2x4 a, Avx2x4 b) { return Avx2x4(_mm256_blendv_pd(b.v, a.v, m.m)); }
    friend Avx2x4 zero_where(Mask m, Avx2x4 v) { return Avx2x4(_mm256_andnot_pd(m.m, v.v)); }
};

}  // namespace fuzzytune
