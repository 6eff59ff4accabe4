#pragma once

#include <cstddef>

#include "base/KernelChoice.hpp"

namespace fuzzytune {

// Sine and cosine of x, each correctly rounded (to nearest), so the same bits on every
// machine and C library. Infinity and NaN give NaN; sin(-0) = -0.
void sin_cos(double x, double& s, double& c);

// The same for n angles at once: s[i], c[i] get exactly what sin_cos(x[i], ...) gives. The
// arrays may not overlap. Blocks of 8 are the fast case. The first form runs the chosen
// kernel variant, the second the one given, which must be available.
void sin_cos_lanes(const double* x, double* s, double* c, std::size_t n);
void sin_cos_lanes(const double* x, double* s, double* c, std::size_t n, Kernel kernel);

// The slow path alone, for every argument: MPFR's correctly rounded values.
void sin_cos_slow(double x, double& s, double& c);

}  // namespace fuzzytune
