#include "base/KernelChoice.hpp"

#include <cstdlib>

namespace fuzzytune {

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
    }
    return false;
}

const char* kernel_name(Kernel kernel) {
    switch (kernel) {
        case Kernel::scalar: return "scalar";
        case Kernel::sse2: return "sse2";
        case Kernel::avx2: return "avx2";
    }
    return "scalar";
}

std::optional<Kernel> kernel_from_name(std::string_view name) {
    for (Kernel k : {Kernel::scalar, Kernel::sse2, Kernel::avx2}) {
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
    return kernel_available(Kernel::avx2) ? Kernel::avx2 : Kernel::sse2;
}

}  // namespace

Kernel chosen_kernel() {
    static const Kernel chosen = choose();
    return chosen;
}

}  // namespace fuzzytune
