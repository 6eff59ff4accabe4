// The lanes' controllers in AVX2, four lanes a vector. Compiled for AVX2 and FMA (the latter
// unused), under the same rules as the plant's AVX2 updates: plain data and intrinsics only,
// and each value computed by the operations PreparedController performs, on the same operands
// in the same order.
//
// For a regular controller (both input groups ascend, output widths and peaks finite) the sets
// of an input x that can fire are k and k + 1, k = #{i in 2..5 : b[i] < x}: set k on its right
// flank (or, for k = 0, on whichever flank x lies), set k + 1 on its left flank. Only where x
// equals b[k + 2] can a third set fire; such lanes go back to the caller. The four rule entries
// of those candidates are summed in the order the controller takes its fired sets; an entry with
// a grade of 0 adds (+-0) * finite to num and den, which changes neither (they start at +0 and
// so are never -0), so the entries need no test for firing.

#include <immintrin.h>

#include <cstdint>

#include "plant/LaneState.hpp"

namespace fuzzytune {
namespace lane_avx2 {

namespace {

inline __m256d splat(double x) { return _mm256_set1_pd(x); }
inline __m256d load(const double* p) { return _mm256_load_pd(p); }
inline __m256d select(__m256d if_clear, __m256d if_set, __m256d mask) {
    return _mm256_blendv_pd(if_clear, if_set, mask);
}
inline __m256d as_mask(__m256i m) { return _mm256_castsi256_pd(m); }

// The two candidate sets of one input over four lanes.
struct Candidates {
    __m256i k;       // first candidate, 0 ... 4
    __m256d first;   // its grade
    __m256d second;  // the grade of set k + 1 (0 when k = 4)
    __m256d simple;  // lanes where no third set can fire
};

// b and w: a group's breakpoints and widths, [breakpoint][lane], at lane `l`.
inline Candidates candidates(__m256d x, const double (*b)[kMaxLanes], const double (*w)[kMaxLanes], int l) {
    const __m256d b0 = load(b[0] + l), b1 = load(b[1] + l), b2 = load(b[2] + l), b3 = load(b[3] + l);
    const __m256d b4 = load(b[4] + l), b5 = load(b[5] + l), b6 = load(b[6] + l);
    // k >= j exactly where b[j + 1] < x: the breakpoints ascend. NaN gives k = 0.
    const __m256d k1 = _mm256_cmp_pd(b2, x, _CMP_LT_OQ);
    const __m256d k2 = _mm256_cmp_pd(b3, x, _CMP_LT_OQ);
    const __m256d k3 = _mm256_cmp_pd(b4, x, _CMP_LT_OQ);
    const __m256d k4 = _mm256_cmp_pd(b5, x, _CMP_LT_OQ);
    Candidates c;
    c.k = _mm256_sub_epi64(
        _mm256_setzero_si256(),
        _mm256_add_epi64(_mm256_add_epi64(_mm256_castpd_si256(k1), _mm256_castpd_si256(k2)),
                         _mm256_add_epi64(_mm256_castpd_si256(k3), _mm256_castpd_si256(k4))));
    const auto at_k = [&](__m256d v0, __m256d v1, __m256d v2, __m256d v3, __m256d v4) {
        return select(select(select(select(v0, v1, k1), v2, k2), v3, k3), v4, k4);
    };
    const __m256d peak = at_k(b1, b2, b3, b4, b5);   // b[k + 1]
    const __m256d foot = at_k(b2, b3, b4, b5, b6);   // b[k + 2]
    const __m256d width = at_k(load(w[1] + l), load(w[2] + l), load(w[3] + l), load(w[4] + l), load(w[5] + l));

    const __m256d k0 = _mm256_andnot_pd(k1, _mm256_castsi256_pd(_mm256_set1_epi64x(-1)));  // k = 0
    const __m256d below_b0 = _mm256_cmp_pd(x, b0, _CMP_LE_OQ);
    const __m256d from_b6 = _mm256_cmp_pd(x, b6, _CMP_GE_OQ);
    const __m256d zero = _mm256_setzero_pd();
    const __m256d one = splat(1);

    // Set k: the left flank only for k = 0 and x <= b1.
    const __m256d left = _mm256_and_pd(k0, _mm256_cmp_pd(x, b1, _CMP_LE_OQ));
    const __m256d num = select(_mm256_sub_pd(foot, x), _mm256_sub_pd(x, b0), left);
    const __m256d den = select(width, load(w[0] + l), left);
    const __m256d flat = _mm256_or_pd(_mm256_and_pd(k0, below_b0), _mm256_and_pd(k4, from_b6));
    // max(m, 0) is m > 0 ? m : 0, NaN included.
    c.first = select(_mm256_max_pd(_mm256_div_pd(num, den), zero), one, flat);

    // Set k + 1 (k < 4): its left flank. (Its flat part, set 4 from b6 on, meets k = 3 only at
    // x = b5 = b6, where the flank's ratio is (b5 - b4) / (b5 - b4) = 1 as well.)
    c.second = _mm256_andnot_pd(k4, _mm256_max_pd(_mm256_div_pd(_mm256_sub_pd(x, peak), width), zero));

    c.simple = _mm256_or_pd(k3, _mm256_cmp_pd(foot, x, _CMP_NLE_UQ));
    return c;
}

// out[Rule[i][j]] for Rule[i][j] = clamp(raw - t, 0, 4), raw = 6 - i0 - j0.
inline __m256d rule_value(const double (*out)[kMaxLanes], int l, __m256i raw, int t) {
    const auto at_least = [&](int s) { return as_mask(_mm256_cmpgt_epi64(raw, _mm256_set1_epi64x(s + t - 1))); };
    __m256d v = load(out[0] + l);
    v = select(v, load(out[1] + l), at_least(1));
    v = select(v, load(out[2] + l), at_least(2));
    v = select(v, load(out[3] + l), at_least(3));
    return select(v, load(out[4] + l), at_least(4));
}

}  // namespace

unsigned controller_outputs(const LaneControllers& lc, const double* es, const double* des, double* ms, int count) {
    unsigned rest = 0;
    for (int l = 0; l < count; l += 4) {
        const Candidates e = candidates(load(es + l), lc.error_b, lc.error_w, l);
        const Candidates d = candidates(load(des + l), lc.rate_b, lc.rate_w, l);
        const __m256i raw = _mm256_sub_epi64(_mm256_set1_epi64x(6), _mm256_add_epi64(e.k, d.k));

        __m256d num = _mm256_setzero_pd();
        __m256d den = _mm256_setzero_pd();
        const auto entry = [&](__m256d a, __m256d b, int t) {
            const __m256d w = _mm256_min_pd(b, a);  // a > b ? b : a
            const __m256d area = _mm256_mul_pd(_mm256_sub_pd(w, _mm256_mul_pd(_mm256_mul_pd(w, w), splat(0.5))),
                                               rule_value(lc.out_width, l, raw, t));
            num = _mm256_add_pd(_mm256_mul_pd(rule_value(lc.out_peak, l, raw, t), area), num);
            den = _mm256_add_pd(den, area);
        };
        entry(e.first, d.first, 0);
        entry(e.first, d.second, 1);
        entry(e.second, d.first, 1);
        entry(e.second, d.second, 2);
        _mm256_store_pd(ms + l, _mm256_div_pd(num, den));

        const __m256d done = _mm256_and_pd(load(lc.regular + l), _mm256_and_pd(e.simple, d.simple));
        const int n = count - l;
        const unsigned lanes = n >= 4 ? 0xFu : (1u << n) - 1;
        rest |= (~static_cast<unsigned>(_mm256_movemask_pd(done)) & lanes) << l;
    }
    return rest;
}

}  // namespace lane_avx2
}  // namespace fuzzytune
