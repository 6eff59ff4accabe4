#pragma once

namespace fuzzytune {

// Clamped smaller / larger of two values: anything outside 0 ... 1 becomes 0,
// a not-a-number survives min when it is the first operand.
double min(double a, double b);
double max(double a, double b);

}  // namespace fuzzytune
