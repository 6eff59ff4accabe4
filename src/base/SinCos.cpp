#include "base/SinCos.hpp"

#include <mpfr.h>

#include <cstdint>

#include "base/SinCosKernel.hpp"

namespace fuzzytune {

void sin_cos_slow(double x, double& s, double& c) {
    if (!(x - x == 0)) {  // infinity or NaN
        s = c = x - x;
        return;
    }
    // 53-bit MPFR numbers rounded to nearest are the correctly rounded doubles: for finite
    // nonzero x, sin x and cos x are far from the subnormal range unless |x| is tiny, and
    // then sin x = x.
    if (x == 0 || (x < 0 ? -x : x) < sincos_kernel::kTinyBelow) {
        s = x;
        c = 1.0;
        return;
    }
    MPFR_DECL_INIT(arg, 53);
    MPFR_DECL_INIT(sine, 53);
    MPFR_DECL_INIT(cosine, 53);
    mpfr_set_d(arg, x, MPFR_RNDN);
    mpfr_sin_cos(sine, cosine, arg, MPFR_RNDN);
    s = mpfr_get_d(sine, MPFR_RNDN);
    c = mpfr_get_d(cosine, MPFR_RNDN);
}

void sin_cos(double x, double& s, double& c) {
    if (sincos_kernel::fast_sin_cos(x, s, c) == 0) {
        sin_cos_slow(x, s, c);
    }
}

namespace {

// The fast path over one block of lanes, as one branch-free loop that vectorises.
constexpr std::size_t kBlock = 8;
void fast_block(const double* x, double* s, double* c, double* proven) {
    for (std::size_t i = 0; i < kBlock; ++i) {
        proven[i] = sincos_kernel::fast_sin_cos(x[i], s[i], c[i]);
    }
}

}  // namespace

void sin_cos_lanes(const double* x, double* s, double* c, std::size_t n) {
    for (std::size_t base = 0; base < n; base += kBlock) {
        const std::size_t width = n - base < kBlock ? n - base : kBlock;
        double xs[kBlock] = {}, ss[kBlock], cs[kBlock];
        double proven[kBlock];
        for (std::size_t i = 0; i < width; ++i) xs[i] = x[base + i];
        fast_block(xs, ss, cs, proven);
        // The few lanes the fast path could not prove take the slow path.
        for (std::size_t i = 0; i < width; ++i) {
            if (proven[i] != 0) {
                s[base + i] = ss[i];
                c[base + i] = cs[i];
            } else {
                sin_cos_slow(xs[i], s[base + i], c[base + i]);
            }
        }
    }
}

}  // namespace fuzzytune
