#include "base/KernelChoice.hpp"

#include <cstdlib>

#if defined(FUZZYTUNE_HAVE_AVX2)
#include <cpuid.h>
#endif

namespace fuzzytune {

namespace {

#if defined(FUZZYTUNE_HAVE_AVX2)
// AVX-512F, DQ and VL in the processor, and the operating system saving the state of the
// 512-bit registers and of the mask registers (XCR0 bits 1, 2, 5, 6 and 7) at a switch.
bool avx512_usable() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d) == 0 || (c & bit_OSXSAVE) == 0) return false;
    unsigned lo = 0, hi = 0;
    __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    constexpr unsigned kZmmState = 0xe6;  // SSE, AVX, opmask, upper ZMM halves, ZMM16-31
    if ((lo & kZmmState) != kZmmState) return false;
    if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) return false;
    constexpr unsigned kWanted = bit_AVX512F | bit_AVX512DQ | bit_AVX512VL;
    return (b & kWanted) == kWanted;
}
#endif

}  // namespace

bool kernel_available(Kernel kernel) {
    switch (kernel) {
        case Kernel::scalar:
        case Kernel::sse2: return true;  // part of x86-64; elsewhere the plain loop the compiler vectorises
        case Kernel::avx2:
#if defined(FUZZYTUNE_HAVE_AVX2)
            return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
            return false;
#endif
        case Kernel::avx512:
#if defined(FUZZYTUNE_HAVE_AVX2)
            static const bool usable = avx512_usable();
            return usable && kernel_available(Kernel::avx2);
#else
            return false;
#endif
    }
    return false;
}

const char* kernel_name(Kernel kernel) {
    switch (kernel) {
        case Kernel::scalar: return "scalar";
        case Kernel::sse2: return "sse2";
        case Kernel::avx2: return "avx2";
        case Kernel::avx512: return "avx512";
    }
    return "scalar";
}

std::optional<Kernel> kernel_from_name(std::string_view name) {
    for (Kernel k : kAllKernels) {
        if (name == kernel_name(k)) return k;
    }
    return std::nullopt;
}

namespace {

Kernel choose() {
    if (const char* forced = std::getenv("FUZZYTUNE_KERNEL")) {
        const std::optional<Kernel> named = kernel_from_name(forced);
        if (named && kernel_available(*named)) return *named;
    }
    Kernel fastest = Kernel::sse2;
    for (Kernel k : kAllKernels) {
        if (kernel_available(k)) fastest = k;
    }
    return fastest;
}

}  // namespace

Kernel chosen_kernel() {
    static const Kernel chosen = choose();
    return chosen;
}

}  // namespace fuzzytune
