#pragma once

// The eight-lane value type of the step templates: one AVX-512 register, the vocabulary of
// ScalarValue.hpp, each operation the one instruction that performs the double operation in
// every lane (with two NaN operands the first one's payload is kept, as by the scalar
// instructions); comparisons give mask registers. For translation units compiled with
// -mavx512f -mavx512dq -mavx512vl only: nothing else may include it.

#include <immintrin.h>

#include <cstdint>

namespace fuzzytune {

struct Avx512Mask {
    __mmask8 m;  // bit i set when lane i is on

    friend Avx512Mask operator&(Avx512Mask a, Avx512Mask b) { return {static_cast<__mmask8>(a.m & b.m)}; }
    friend Avx512Mask operator|(Avx512Mask a, Avx512Mask b) { return {static_cast<__mmask8>(a.m | b.m)}; }
    friend Avx512Mask and_not(Avx512Mask a, Avx512Mask b) { return {static_cast<__mmask8>(~a.m & b.m)}; }
    friend unsigned bits(Avx512Mask a) { return a.m; }
};

struct Avx512Int {
    __m512i v;

    Avx512Int() = default;
    explicit Avx512Int(__m512i x) : v(x) {}
    explicit Avx512Int(std::int64_t x) : v(_mm512_set1_epi64(x)) {}
    static Avx512Int load(const std::int64_t* p) { return Avx512Int(_mm512_load_si512(p)); }
    static Avx512Int from_mask(Avx512Mask m) { return Avx512Int(_mm512_movm_epi64(m.m)); }
    friend void store(std::int64_t* p, Avx512Int x) { _mm512_store_si512(p, x.v); }
    friend Avx512Int operator+(Avx512Int a, Avx512Int b) { return Avx512Int(_mm512_add_epi64(a.v, b.v)); }
    friend Avx512Int operator-(Avx512Int a, Avx512Int b) { return Avx512Int(_mm512_sub_epi64(a.v, b.v)); }
    friend Avx512Mask operator==(Avx512Int a, Avx512Int b) { return {_mm512_cmpeq_epi64_mask(a.v, b.v)}; }
    friend Avx512Mask operator>(Avx512Int a, Avx512Int b) { return {_mm512_cmpgt_epi64_mask(a.v, b.v)}; }
    friend Avx512Mask operator>=(Avx512Int a, Avx512Int b) { return {_mm512_cmpge_epi64_mask(a.v, b.v)}; }
};

struct Avx512x8 {
    static constexpr int width = 8;
    using Mask = Avx512Mask;
    using Int = Avx512Int;

    __m512d v;

    Avx512x8() = default;
    explicit Avx512x8(__m512d x) : v(x) {}
    explicit Avx512x8(double x) : v(_mm512_set1_pd(x)) {}
    static Avx512x8 load(const double* p) { return Avx512x8(_mm512_load_pd(p)); }
    friend void store(double* p, Avx512x8 x) { _mm512_store_pd(p, x.v); }

    friend Avx512x8 operator+(Avx512x8 a, Avx512x8 b) { return Avx512x8(_mm512_add_pd(a.v, b.v)); }
    friend Avx512x8 operator-(Avx512x8 a, Avx512x8 b) { return Avx512x8(_mm512_sub_pd(a.v, b.v)); }
    friend Avx512x8 operator*(Avx512x8 a, Avx512x8 b) { return Avx512x8(_mm512_mul_pd(a.v, b.v)); }
    friend Avx512x8 operator/(Avx512x8 a, Avx512x8 b) { return Avx512x8(_mm512_div_pd(a.v, b.v)); }
    // The sign bit is made where it is used: a constant of this type would be initialised by
    // AVX-512 code at start-up.
    friend Avx512x8 operator-(Avx512x8 a) { return Avx512x8(_mm512_xor_pd(a.v, _mm512_set1_pd(-0.0))); }
    friend Avx512x8 abs(Avx512x8 a) { return Avx512x8(_mm512_andnot_pd(_mm512_set1_pd(-0.0), a.v)); }
    friend Avx512x8 min(Avx512x8 a, Avx512x8 b) { return Avx512x8(_mm512_min_pd(a.v, b.v)); }
    friend Avx512x8 max(Avx512x8 a, Avx512x8 b) { return Avx512x8(_mm512_max_pd(a.v, b.v)); }

    friend Mask operator<(Avx512x8 a, Avx512x8 b) { return {_mm512_cmp_pd_mask(a.v, b.v, _CMP_LT_OQ)}; }
    friend Mask operator<=(Avx512x8 a, Avx512x8 b) { return {_mm512_cmp_pd_mask(a.v, b.v, _CMP_LE_OQ)}; }
    friend Mask operator>(Avx512x8 a, Avx512x8 b) { return {_mm512_cmp_pd_mask(a.v, b.v, _CMP_GT_OQ)}; }
    friend Mask operator>=(Avx512x8 a, Avx512x8 b) { return {_mm512_cmp_pd_mask(a.v, b.v, _CMP_GE_OQ)}; }
    friend Mask unordered(Avx512x8 a, Avx512x8 b) { return {_mm512_cmp_pd_mask(a.v, b.v, _CMP_UNORD_Q)}; }
    friend Mask ordered(Avx512x8 a, Avx512x8 b) { return {_mm512_cmp_pd_mask(a.v, b.v, _CMP_ORD_Q)}; }
    friend Mask unordered_or_greater(Avx512x8 a, Avx512x8 b) { return {_mm512_cmp_pd_mask(a.v, b.v, _CMP_NLE_UQ)}; }
    friend Avx512x8 select(Mask m, Avx512x8 a, Avx512x8 b) { return Avx512x8(_mm512_mask_blend_pd(m.m, b.v, a.v)); }
    friend Avx512x8 zero_where(Mask m, Avx512x8 v) {
        return Avx512x8(_mm512_maskz_mov_pd(static_cast<__mmask8>(~m.m), v.v));
    }
};

}  // namespace fuzzytune
