#pragma once

// What the AVX2 step units share: four-lane forms of the step's common pieces. For units
// compiled with -mavx2 only. Everything here has internal linkage (`static`), so each unit
// keeps its own copy and none compiled for AVX2 can stand in for code of another unit.

#include <immintrin.h>

namespace fuzzytune {
namespace vector_step {

static inline __m256d splat(double x) { return _mm256_set1_pd(x); }

// A function, not a constant: a static initialiser would run AVX2 code at start-up.
static inline __m256d sign_bit() { return splat(-0.0); }

// The lanes of the vector starting at lane `first` that are below `count`.
static inline unsigned live(int first, int count) {
    const int n = count - first;
    return n >= 4 ? 0xFu : (1u << n) - 1;
}

// y += (4 k2 + k1 + k3) / 6 with k1 = f(y), k2 = f(k1 / 2 + y), k3 = f(k2 + k2 + y - k1).
template <typename Slope>
static inline __m256d three_stage(__m256d y, Slope f) {
    const __m256d k1 = f(y);
    const __m256d k2 = f(_mm256_add_pd(_mm256_div_pd(k1, splat(2)), y));
    const __m256d k3 = f(_mm256_sub_pd(_mm256_add_pd(_mm256_add_pd(k2, k2), y), k1));
    const __m256d sum = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(splat(4), k2), k1), k3);
    return _mm256_add_pd(_mm256_div_pd(sum, splat(6)), y);
}

}  // namespace vector_step
}  // namespace fuzzytune
