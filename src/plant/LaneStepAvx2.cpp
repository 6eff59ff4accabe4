// Compiled for AVX2. Includes no header with inline functions that other translation units
// also use (the linker might keep this unit's copy): only plain data, constants, intrinsics and
// the AVX2 units' own helpers, which have internal linkage.
// Every operation is the one the scalar updates perform, on the same operands in the same
// order, so each lane's bits are theirs (NaN payloads included: with two NaN operands the first
// one's is kept). No fused multiply-add: the build never contracts.

#include <immintrin.h>

#include "plant/LaneState.hpp"
#include "plant/Model_Pendulum.hpp"
#include "plant/VectorStep.hpp"

namespace fuzzytune {
namespace lane_avx2 {

using vector_step::live;
using vector_step::sign_bit;
using vector_step::splat;
using vector_step::three_stage;

unsigned advance_angles(LaneState& st, int count) {
    unsigned nan = 0;
    for (int l = 0; l < count; l += 4) {
        const __m256d k = _mm256_mul_pd(splat(kStep), _mm256_load_pd(st.omega + l));
        const __m256d sum = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(splat(4), k), k), k);
        const __m256d theta = _mm256_add_pd(_mm256_div_pd(sum, splat(6)), _mm256_load_pd(st.theta + l));
        _mm256_store_pd(st.theta + l, theta);
        const unsigned lanes = static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(theta, theta, _CMP_UNORD_Q)));
        nan |= (lanes & live(l, count)) << l;
    }
    return nan;
}

void advance_velocities(LaneState& st, int count) {
    const __m256d h = splat(kStep);
    for (int l = 0; l < count; l += 4) {
        const __m256d e = _mm256_sub_pd(_mm256_setzero_pd(), _mm256_load_pd(st.theta + l));
        _mm256_store_pd(st.e + l, e);
        _mm256_store_pd(st.de + l, _mm256_div_pd(_mm256_sub_pd(e, _mm256_load_pd(st.e_prev + l)), h));

        const __m256d s = _mm256_load_pd(st.s + l);
        const __m256d c = _mm256_load_pd(st.c + l);
        const __m256d minus_u = _mm256_xor_pd(_mm256_load_pd(st.u + l), sign_bit());
        const __m256d gravity = _mm256_mul_pd(s, splat(kGravity));
        const __m256d inertia = _mm256_div_pd(_mm256_sub_pd(splat(4), _mm256_mul_pd(c, c)), splat(6));
        const __m256d omega = three_stage(_mm256_load_pd(st.omega + l), [&](__m256d w) {
            const __m256d spin = _mm256_mul_pd(s, _mm256_mul_pd(_mm256_mul_pd(w, w), splat(kCentripetalFactor)));
            const __m256d push = _mm256_div_pd(_mm256_mul_pd(_mm256_sub_pd(minus_u, spin), c), splat(kTotalMass));
            return _mm256_div_pd(_mm256_mul_pd(_mm256_add_pd(push, gravity), h), inertia);
        });
        _mm256_store_pd(st.omega + l, omega);
    }
}

unsigned advance_forces(LaneState& st, int count, double stop_at) {
    const __m256d h = splat(kStep);
    const __m256d stop = splat(stop_at);
    const __m128i last = _mm_set1_epi32(kSteps - 1);
    unsigned ends = 0;
    for (int l = 0; l < count; l += 4) {
        const __m256d drive = _mm256_mul_pd(splat(kActuatorGain), _mm256_load_pd(st.m + l));
        const __m256d u = three_stage(_mm256_load_pd(st.u + l), [&](__m256d v) {
            return _mm256_mul_pd(_mm256_add_pd(drive, _mm256_mul_pd(v, splat(kActuatorDamping))), h);
        });
        _mm256_store_pd(st.u + l, u);
        const __m256d e = _mm256_load_pd(st.e + l);
        _mm256_store_pd(st.e_prev + l, e);
        const __m256d cost = _mm256_add_pd(_mm256_andnot_pd(sign_bit(), e), _mm256_load_pd(st.cost + l));
        _mm256_store_pd(st.cost + l, cost);

        __m128i* step = reinterpret_cast<__m128i*>(st.step + l);
        const __m128i next = _mm_add_epi32(_mm_load_si128(step), _mm_set1_epi32(1));
        _mm_store_si128(step, next);
        const unsigned done = static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(next, last))));
        const unsigned stopped = static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(cost, stop, _CMP_GE_OQ)));
        ends |= ((done | stopped) & live(l, count)) << l;
    }
    return ends;
}

}  // namespace lane_avx2
}  // namespace fuzzytune
