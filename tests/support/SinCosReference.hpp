#pragma once

// MPFR's correctly rounded sine and cosine as doubles, subnormals included, and the exact
// error of the fast path's double-double estimates.
#include <mpfr.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "base/SinCosKernel.hpp"

namespace fuzzytune::testing {

// The double exponent range, so that rounding to 53 bits then subnormalising is rounding to
// a double. MPFR's exponent range is per thread: each thread that uses the reference makes one.
class ReferenceSinCos {
public:
    ReferenceSinCos() {
        mpfr_set_emin(-1073);
        mpfr_set_emax(1024);
        mpfr_inits2(53, arg_, value_, static_cast<mpfr_ptr>(nullptr));
        mpfr_inits2(320, wide_arg_, wide_sin_, wide_cos_, wide_sum_, static_cast<mpfr_ptr>(nullptr));
    }
    ~ReferenceSinCos() {
        mpfr_clears(arg_, value_, wide_arg_, wide_sin_, wide_cos_, wide_sum_, static_cast<mpfr_ptr>(nullptr));
    }
    ReferenceSinCos(const ReferenceSinCos&) = delete;
    ReferenceSinCos& operator=(const ReferenceSinCos&) = delete;

    double sin(double x) { return rounded(x, mpfr_sin); }
    double cos(double x) { return rounded(x, mpfr_cos); }

    // |sin r - (sh + sl)| / se and |cos r - (ch + cl)| / ce for the estimate of |x| = k pi/2 + r:
    // the fast path's rounding is proven only if both stay at most 1.
    void bound_use(double x, double& sin_use, double& cos_use) {
        const double ax = std::fabs(x);
        const sincos_kernel::Estimate est = sincos_kernel::estimate(ax);
        mpfr_set_d(wide_arg_, ax, MPFR_RNDN);
        mpfr_sin_cos(wide_sin_, wide_cos_, wide_arg_, MPFR_RNDN);
        // sin r and cos r from sin|x| and cos|x| by the quadrant k mod 4.
        const unsigned q = est.quadrant;
        mpfr_ptr sin_r = (q & 1u) ? wide_cos_ : wide_sin_;
        mpfr_ptr cos_r = (q & 1u) ? wide_sin_ : wide_cos_;
        if (q == 1 || q == 2) mpfr_neg(sin_r, sin_r, MPFR_RNDN);
        if (q == 2 || q == 3) mpfr_neg(cos_r, cos_r, MPFR_RNDN);
        sin_use = error_of(sin_r, est.sh, est.sl) / est.se;
        cos_use = error_of(cos_r, est.ch, est.cl) / est.ce;
    }

private:
    double rounded(double x, int (*f)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t)) {
        mpfr_set_d(arg_, x, MPFR_RNDN);
        const int inexact = f(value_, arg_, MPFR_RNDN);
        mpfr_subnormalize(value_, inexact, MPFR_RNDN);
        return mpfr_get_d(value_, MPFR_RNDN);
    }

    double error_of(mpfr_srcptr exact, double h, double l) {
        mpfr_sub_d(wide_sum_, exact, h, MPFR_RNDN);
        mpfr_sub_d(wide_sum_, wide_sum_, l, MPFR_RNDN);
        return std::fabs(mpfr_get_d(wide_sum_, MPFR_RNDN));
    }

    mpfr_t arg_, value_;
    mpfr_t wide_arg_, wide_sin_, wide_cos_, wide_sum_;
};

// Same value and, for zeros, same sign; any NaN matches any NaN.
inline bool same_double(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    std::uint64_t ab, bb;
    std::memcpy(&ab, &a, sizeof ab);
    std::memcpy(&bb, &b, sizeof bb);
    return ab == bb;
}

// The double nearest k pi/2.
inline double nearest_multiple_of_half_pi(long k) {
    mpfr_t v;
    mpfr_init2(v, 200);
    mpfr_const_pi(v, MPFR_RNDN);
    mpfr_mul_si(v, v, k, MPFR_RNDN);
    mpfr_div_2ui(v, v, 1, MPFR_RNDN);
    const double d = mpfr_get_d(v, MPFR_RNDN);
    mpfr_clear(v);
    return d;
}

}  // namespace fuzzytune::testing
