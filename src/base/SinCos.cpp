#include "base/SinCos.hpp"

#include <mpfr.h>

#include <atomic>
#include <cstdint>

#include "base/SinCosBlocks.hpp"
#include "base/SinCosKernel.hpp"

namespace fuzzytune {

namespace {

// MPFR keeps constants such as pi in caches of the thread that computed them; they are freed
// when that thread ends, so that no thread leaves memory behind (nor a leak report).
struct MpfrCacheRelease {
    bool used = false;
    ~MpfrCacheRelease() { mpfr_free_cache2(MPFR_FREE_LOCAL_CACHE); }
};

}  // namespace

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
    static thread_local MpfrCacheRelease release;
    release.used = true;
    MPFR_DECL_INIT(arg, 53);
    MPFR_DECL_INIT(sine, 53);
    MPFR_DECL_INIT(cosine, 53);
    mpfr_set_d(arg, x, MPFR_RNDN);
    mpfr_sin_cos(sine, cosine, arg, MPFR_RNDN);
    s = mpfr_get_d(sine, MPFR_RNDN);
    c = mpfr_get_d(cosine, MPFR_RNDN);
}

// Kept out of line so that the fast path's callers stay small.
__attribute__((noinline)) static void sin_cos_unproven(double x, double& s, double& c) { sin_cos_slow(x, s, c); }

namespace {

void sin_cos_plain(double x, double& s, double& c) {
    if (!sincos_kernel::fast_sin_cos_scalar(x, s, c)) sin_cos_unproven(x, s, c);
}

using OneArgument = void (*)(double x, double& s, double& c);

// The one-argument form follows the kernel variant: with avx2 or avx512 (both have AVX2 and
// FMA) its FMA form, with scalar or sse2 the plain one. Both give the same bits.
OneArgument one_argument_form(Kernel kernel) {
#if defined(FUZZYTUNE_HAVE_AVX2)
    if (kernel == Kernel::avx2 || kernel == Kernel::avx512) return sincos_kernel::sin_cos_fma;
#endif
    (void)kernel;
    return sin_cos_plain;
}

void sin_cos_first(double x, double& s, double& c);

// The form in use, set at the first call (by each thread that gets there first, all to the
// same value). A relaxed load is a plain one, so a call is a load and a jump: no guard, and no
// registers saved for a slow path that the forms have themselves.
std::atomic<OneArgument> one_argument{sin_cos_first};

void sin_cos_first(double x, double& s, double& c) {
    const OneArgument form = one_argument_form(chosen_kernel());
    one_argument.store(form, std::memory_order_relaxed);
    form(x, s, c);
}

}  // namespace

void sin_cos(double x, double& s, double& c) { one_argument.load(std::memory_order_relaxed)(x, s, c); }

namespace sincos_kernel {

// The plain kernel over one block, as one branch-free loop that the compiler vectorises
// (SSE2 on x86-64).
unsigned fast_block_sse2(const double* x, double* s, double* c) {
    // Local copies: the loop vectorises only over arrays known not to overlap.
    double xs[kBlock], ss[kBlock], cs[kBlock], proven[kBlock];
    for (std::size_t i = 0; i < kBlock; ++i) xs[i] = x[i];
    for (std::size_t i = 0; i < kBlock; ++i) proven[i] = fast_sin_cos(xs[i], ss[i], cs[i]);
    unsigned mask = 0;
    for (std::size_t i = 0; i < kBlock; ++i) {
        s[i] = ss[i];
        c[i] = cs[i];
        mask |= (proven[i] != 0 ? 1u : 0u) << i;
    }
    return mask;
}

namespace {

unsigned fast_block_scalar(const double* x, double* s, double* c) {
    unsigned mask = 0;
    for (std::size_t i = 0; i < kBlock; ++i) mask |= (fast_sin_cos_scalar(x[i], s[i], c[i]) ? 1u : 0u) << i;
    return mask;
}

BlockKernel block_kernel(Kernel kernel) {
    switch (kernel) {
        case Kernel::scalar: return fast_block_scalar;
        case Kernel::sse2: return fast_block_sse2;
        case Kernel::avx2:
#if defined(FUZZYTUNE_HAVE_AVX2)
            return fast_block_avx2;
#else
            break;
#endif
        case Kernel::avx512:
#if defined(FUZZYTUNE_HAVE_AVX2)
            return fast_block_avx512;
#else
            break;
#endif
    }
    return fast_block_sse2;
}

// The lanes a block's fast path could not prove take the slow path.
__attribute__((noinline)) void finish_unproven(const double* x, double* s, double* c, unsigned proven,
                                               std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) {
        if ((proven >> i & 1u) == 0) sin_cos_slow(x[i], s[i], c[i]);
    }
}

void run_lanes(BlockKernel block, const double* x, double* s, double* c, std::size_t n) {
    constexpr unsigned kAll = (1u << kBlock) - 1;
    std::size_t base = 0;
    for (; base + kBlock <= n; base += kBlock) {
        const unsigned proven = block(x + base, s + base, c + base);
        if (proven != kAll) finish_unproven(x + base, s + base, c + base, proven, kBlock);
    }
    if (base < n) {
        const std::size_t width = n - base;
        double xs[kBlock] = {}, ss[kBlock], cs[kBlock];
        for (std::size_t i = 0; i < width; ++i) xs[i] = x[base + i];
        const unsigned proven = block(xs, ss, cs);
        if ((proven & ((1u << width) - 1)) != ((1u << width) - 1)) finish_unproven(xs, ss, cs, proven, width);
        for (std::size_t i = 0; i < width; ++i) {
            s[base + i] = ss[i];
            c[base + i] = cs[i];
        }
    }
}

}  // namespace
}  // namespace sincos_kernel

void sin_cos_lanes(const double* x, double* s, double* c, std::size_t n) {
    static const sincos_kernel::BlockKernel block = sincos_kernel::block_kernel(chosen_kernel());
    sincos_kernel::run_lanes(block, x, s, c, n);
}

void sin_cos_lanes(const double* x, double* s, double* c, std::size_t n, Kernel kernel) {
    sincos_kernel::run_lanes(sincos_kernel::block_kernel(kernel), x, s, c, n);
}

}  // namespace fuzzytune
