#pragma once

// The constants of the sine and cosine fast path, shared by its plain and its AVX2 form
// (which must not see the plain form's inline functions: they are compiled for another
// instruction set).

#include <cstdint>

namespace fuzzytune {
namespace sincos_kernel {

// Arguments this path handles; outside it the caller takes the slow path.
constexpr double kTinyBelow = 0x1p-27;  // below: sin x = x and cos x = 1 once rounded
constexpr double kReducedBelow = 0x1p21;  // keeps k < 2^21, so k times a piece of pi/2 is exact

constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;
// pi/2 = kPio2[0] + ... + kPio2[4] + O(2^-197); the first four have 32 significant bits.
constexpr double kPio2_1 = 0x1.921fb544p+0;
constexpr double kPio2_2 = 0x1.0b4611a6p-34;
constexpr double kPio2_3 = 0x1.3198a2ep-69;
constexpr double kPio2_4 = 0x1.b839a252p-104;
constexpr double kPio2_5 = 0x1.27044533e63ap-142;

// Adding and subtracting 1.5 * 2^52 rounds to the nearest integer (|v| < 2^51), and the low
// bits of the sum hold that integer in two's complement.
constexpr double kShifter = 0x1.8p52;
constexpr double kSplitter = 134217729.0;  // 2^27 + 1

// sin t - t = t^3 (s3 + s5 t^2 + s7 t^4) and cos t - 1 = t^2 (c2 + c4 t^2 + c6 t^4) for
// |t| <= 2^-10: the first omitted terms are below 2^-70 of the series' values.
constexpr double kS3 = -1.0 / 6;
constexpr double kS5 = 1.0 / 120;
constexpr double kS7 = -1.0 / 5040;
constexpr double kC2 = -0.5;
constexpr double kC4 = 1.0 / 24;
constexpr double kC6 = -1.0 / 720;

// Error bound of a result y = h + l: kRelSeries of the two series products (their own
// rounding, coefficients and truncation, and the roundings in summing the low parts, each a
// few units of 2^-53 of them), kRelValue of |h| (table values to 2^-106, dropped products of
// two low parts, and the margin the rounding test needs for its own two roundings), and
// kReductionAbs for r (the roundings in r's low part and pi/2 cut off, for k < 2^21).
constexpr double kRelSeries = 0x1p-49;
constexpr double kRelValue = 0x1p-90;
constexpr double kReductionAbs = 0x1p-118;

}  // namespace sincos_kernel
}  // namespace fuzzytune
