#pragma once

// The fast path of sine and cosine over one block of lanes, in its instruction-set variants.
// Each gives the same bits: the same operations in the same order, where a fused multiply-add
// only ever computes the exact error of a product.

#include <cstddef>

namespace fuzzytune {
namespace sincos_kernel {

constexpr std::size_t kBlock = 8;

// Fills s[0..7] and c[0..7] for x[0..7]; bit i of the result is set when lane i is proven,
// otherwise s[i] and c[i] are to be discarded.
using BlockKernel = unsigned (*)(const double* x, double* s, double* c);

unsigned fast_block_sse2(const double* x, double* s, double* c);
#if defined(FUZZYTUNE_HAVE_AVX2)
unsigned fast_block_avx2(const double* x, double* s, double* c);  // needs AVX2 and FMA
#endif

}  // namespace sincos_kernel
}  // namespace fuzzytune
