// Compiled for AVX2, under the rules of LaneStepAvx2.cpp: plain data, constants and intrinsics
// only, every operation the scalar pair kernel performs, on the same operands in the same order.

#include <immintrin.h>

#include "plant/Model_Pendulum.hpp"
#include "plant/PairState.hpp"
#include "plant/VectorStep.hpp"

namespace fuzzytune {
namespace pair_avx2 {

namespace {

using vector_step::live;
using vector_step::sign_bit;
using vector_step::splat;
using vector_step::three_stage;

// These loads and stores fault on an address that is not aligned to 32 bytes, so each loop starts
// at lane 0 of an aligned array and moves by whole registers of four.
inline __m256d load(const double* p) { return _mm256_load_pd(p); }
inline __m256i load(const std::int64_t* p) { return _mm256_load_si256(reinterpret_cast<const __m256i*>(p)); }
inline void store(double* p, __m256d v) { _mm256_store_pd(p, v); }
inline void store(std::int64_t* p, __m256i v) { _mm256_store_si256(reinterpret_cast<__m256i*>(p), v); }

// Clears the sign bit and nothing else, so a NaN stays a NaN and -0 becomes +0.
inline __m256d abs_of(__m256d v) { return _mm256_andnot_pd(sign_bit(), v); }

}  // namespace

// Must run before advance_velocities, because the angle moves with the velocity from before the
// step. The loop rounds count up to whole registers: for a count of 6 it also computes lanes 6 and
// 7, whose results carry no meaning.
void advance_angles(PairState& st, int count) {
    for (int l = 0; l < count; l += 4) {
        const __m256d k = _mm256_mul_pd(splat(kStep), load(st.omega + l));
        // The slope is the same in all three stages, yet the sum is not shortened to k: (4k + k +
        // k) / 6 can round differently, and the lanes would leave the scalar form's bits.
        const __m256d sum = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(splat(4), k), k), k);
        store(st.theta + l, _mm256_add_pd(_mm256_div_pd(sum, splat(6)), load(st.theta + l)));
    }
}

// Needs this step's draw in place, and must run before advance_forces, which overwrites the e_prev
// that the rate is taken from.
void measure_errors(PairState& st, int count) {
    for (int l = 0; l < count; l += 4) {
        const __m256d measured = _mm256_add_pd(load(st.theta + l), _mm256_mul_pd(load(st.noise + l), load(st.draw + l)));
        // Subtracting from zero is not the same as flipping the sign: a measured +0 gives +0 here,
        // where a flip would give -0.
        const __m256d e = _mm256_sub_pd(_mm256_setzero_pd(), measured);
        store(st.e + l, e);
        store(st.de + l, _mm256_div_pd(_mm256_sub_pd(e, load(st.e_prev + l)), splat(kStep)));
    }
}

// Expects s and c to hold the sine and cosine of the new angle and u the force from before the
// step, so it must run before advance_forces stores the new one.
void advance_velocities(PairState& st, int count) {
    const __m256d h = splat(kStep);
    for (int l = 0; l < count; l += 4) {
        const __m256d s = load(st.s + l);
        const __m256d c = load(st.c + l);
        const __m256d centripetal = load(st.centripetal + l);
        const __m256d mass = load(st.mass + l);
        // A sign flip matches unary minus for zeros too: u = +0 gives -0, where 0 - u would give
        // +0.
        const __m256d minus_u = _mm256_xor_pd(load(st.u + l), sign_bit());
        const __m256d gravity = _mm256_mul_pd(s, load(st.gravity + l));
        // Since c * c lies between 0 and 1, this stays between 3/6 = 0.5 and 4/6, so the division
        // by it never meets zero.
        const __m256d inertia = _mm256_div_pd(_mm256_sub_pd(splat(4), _mm256_mul_pd(c, c)), splat(6));
        store(st.omega + l, three_stage(load(st.omega + l), [&](__m256d w) {
                  const __m256d spin = _mm256_mul_pd(s, _mm256_mul_pd(_mm256_mul_pd(w, w), centripetal));
                  const __m256d push = _mm256_div_pd(_mm256_mul_pd(_mm256_sub_pd(minus_u, spin), c), mass);
                  return _mm256_div_pd(_mm256_mul_pd(_mm256_add_pd(push, gravity), h), inertia);
              }));
    }
}

// Closes the step, so it comes last: it overwrites u and e_prev and counts the step. The result
// has bit l set for a lane that has run all its steps, has reached its next_ask or has a cost of
// at least stop_cost.
unsigned advance_forces(PairState& st, int count, double stop_cost) {
    const __m256d h = splat(kStep);
    const __m256d stop = splat(stop_cost);
    const __m256i one = _mm256_set1_epi64x(1);
    unsigned ends = 0;
    for (int l = 0; l < count; l += 4) {
        const __m256d drive = _mm256_mul_pd(load(st.gain + l), load(st.m + l));
        const __m256d damping = load(st.damping + l);
        const __m256d free = three_stage(load(st.u + l), [&](__m256d v) {
            return _mm256_mul_pd(_mm256_add_pd(drive, _mm256_mul_pd(v, damping)), h);
        });
        // u > limit ? limit : u < -limit ? -limit : u; a NaN force stays NaN.
        const __m256d limit = load(st.limit + l);
        // Both comparisons test the unclamped force, and the upper limit is blended last. With a
        // limit of 10, 12 becomes 10 and -15 becomes -10; for a NaN both ordered comparisons are
        // false, so neither blend replaces it.
        const __m256d minus_limit = _mm256_xor_pd(limit, sign_bit());
        const __m256d low = _mm256_blendv_pd(free, minus_limit, _mm256_cmp_pd(free, minus_limit, _CMP_LT_OQ));
        const __m256d u = _mm256_blendv_pd(low, limit, _mm256_cmp_pd(free, limit, _CMP_GT_OQ));
        store(st.u + l, u);
        store(st.e_prev + l, load(st.e + l));

        // The cost and the residual use the true angle, not the noisy measurement behind e.
        const __m256d a = abs_of(load(st.theta + l));
        const __m256d cost = _mm256_add_pd(a, load(st.cost + l));
        store(st.cost + l, cost);
        store(st.force_sum + l, _mm256_add_pd(abs_of(u), load(st.force_sum + l)));
        // The residual's running maximum over the final stretch, the first NaN sticking.
        const __m256i step = load(st.step + l);
        const __m256d residual = load(st.residual + l);
        // Computes step >= residual_from by inverting residual_from > step, as AVX2 has no 64-bit
        // greater-or-equal. The step is not yet advanced here: with residual_from 800, step 799 is
        // outside and step 800 inside.
        const __m256d stretch = _mm256_castsi256_pd(
            _mm256_xor_si256(_mm256_cmpgt_epi64(load(st.residual_from + l), step), _mm256_set1_epi64x(-1)));
        // The ordered test on residual keeps a NaN once stored. The start value of -1 lets the
        // first angle of the stretch in, even an angle of 0.
        const __m256d raise = _mm256_and_pd(
            _mm256_and_pd(stretch, _mm256_cmp_pd(residual, residual, _CMP_ORD_Q)),
            _mm256_or_pd(_mm256_cmp_pd(a, a, _CMP_UNORD_Q), _mm256_cmp_pd(a, residual, _CMP_GT_OQ)));
        store(st.residual + l, _mm256_blendv_pd(residual, a, raise));
        const __m256i next = _mm256_add_epi64(step, one);
        store(st.step + l, next);

        // Tests next >= steps, again by inversion: with 1000 steps, the step numbered 999 makes
        // next 1000 and ends the lane.
        const __m256i done = _mm256_xor_si256(_mm256_cmpgt_epi64(load(st.steps + l), next), _mm256_set1_epi64x(-1));
        const __m256i ask = _mm256_cmpeq_epi64(next, load(st.next_ask + l));
        // A NaN cost fails this ordered comparison, so such a lane is flagged only by the two step
        // tests.
        const __m256d flagged = _mm256_or_pd(_mm256_castsi256_pd(_mm256_or_si256(done, ask)),
                                             _mm256_cmp_pd(cost, stop, _CMP_GE_OQ));
        // The four mask bits are limited to live lanes first and then moved to their place: lane 6
        // is bit 2 of the second register, shifted left by 4.
        ends |= (static_cast<unsigned>(_mm256_movemask_pd(flagged)) & live(l, count)) << l;
    }
    return ends;
}

}  // namespace pair_avx2
}  // namespace fuzzytune
