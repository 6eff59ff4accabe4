#pragma once

namespace fuzzytune {

// sin(j/512) and cos(j/512) for j = 0..511, each as a double rounded to nearest plus the
// rounded remainder: a row {sin high, sin low, cos high, cos low} a j, so that one load of
// 32 bytes fetches a lane's four values. A reduced argument needs j <= 403; the power of two
// lets an index be kept in range by a mask.
constexpr int kSinCosEntries = 512;
extern const double kSinCosTable[kSinCosEntries][4];

}  // namespace fuzzytune
