#pragma once

namespace fuzzytune {

// sin(j/512) and cos(j/512) for j = 0..511, each as a double rounded to nearest plus the
// rounded remainder. A reduced argument needs j <= 403; the power of two lets an index be
// kept in range by a mask.
constexpr int kSinCosEntries = 512;
extern const double kSinHi[kSinCosEntries];
extern const double kSinLo[kSinCosEntries];
extern const double kCosHi[kSinCosEntries];
extern const double kCosLo[kSinCosEntries];

}  // namespace fuzzytune
