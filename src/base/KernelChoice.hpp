#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace fuzzytune {

// The instruction-set variants of the vector kernels and of the one-argument sine and cosine
// (avx2 and avx512: its FMA form; scalar and sse2: the plain one). Every variant gives the same
// bits; they differ only in speed.
enum class Kernel { scalar, sse2, avx2, avx512 };

// Every variant, slowest first: the fastest available one is the default.
constexpr std::array<Kernel, 4> kAllKernels = {Kernel::scalar, Kernel::sse2, Kernel::avx2, Kernel::avx512};

// Whether this build and this processor can run the variant (avx2 needs AVX2 and FMA; avx512
// those and AVX-512F, DQ and VL with the operating system saving the 512-bit registers).
bool kernel_available(Kernel kernel);

// The variant in use: the one FUZZYTUNE_KERNEL names ("scalar", "sse2", "avx2" or "avx512") when it is
// available, otherwise the fastest available. The variable is read once, at the first call;
// an unknown or unavailable name is ignored, as the choice cannot change a result.
Kernel chosen_kernel();

const char* kernel_name(Kernel kernel);
std::optional<Kernel> kernel_from_name(std::string_view name);

}  // namespace fuzzytune
