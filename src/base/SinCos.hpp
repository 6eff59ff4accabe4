#pragma once

#include <cstddef>

namespace fuzzytune {

// Sine and cosine of x, each correctly rounded (to nearest), so the same bits on every
// machine and C library. Infinity and NaN give NaN; sin(-0) = -0.
void sin_cos(double x, double& s, double& c);

// The same for n angles at once: s[i], c[i] get exactly what sin_cos(x[i], ...) gives. The
// arrays may not overlap.
void sin_cos_lanes(const double* x, double* s, double* c, std::size_t n);

// The slow path alone, for every argument: MPFR's correctly rounded values.
void sin_cos_slow(double x, double& s, double& c);

}  // namespace fuzzytune
