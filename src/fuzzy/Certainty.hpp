#pragma once

namespace fuzzytune {

// Clamped smaller / larger of two values: anything outside 0 ... 1 becomes 0. On a NaN the
// comparison is false, so min keeps its first operand and max its second. Inline because the
// controller calls them several times per simulation step.
inline double clamp_grade(double r) { return (r > 1 || r < 0) ? 0 : r; }

inline double min(double a, double b) { return clamp_grade(a > b ? b : a); }

inline double max(double a, double b) { return clamp_grade(a > b ? a : b); }

}  // namespace fuzzytune
