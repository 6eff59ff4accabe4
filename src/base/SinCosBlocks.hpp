#pragma once

// The fast path of sine and cosine over one block of lanes, in its instruction-set variants,
// and the one-argument form's FMA variant. Each gives the same bits as the plain kernel: the
// same operations in the same order, where a fused multiply-add only ever computes the exact
// error of a product or adds an exact product.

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
unsigned fast_block_avx512(const double* x, double* s, double* c);  // needs AVX-512F, DQ and VL

// What fast_sin_cos_scalar gives, with FMA (needs AVX2 and FMA, as the choice of variant goes
// by both): true with s and c correctly rounded, or false for the slow path.
bool fast_sin_cos_fma(double x, double& s, double& c);
// sin_cos in that form: the fast path, else the slow one.
void sin_cos_fma(double x, double& s, double& c);
#endif

}  // namespace sincos_kernel
}  // namespace fuzzytune
