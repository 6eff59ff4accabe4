// The correctly rounded sine and cosine against MPFR: special and boundary arguments, hard
// cases for the rounding and for the argument reduction, the fast path's error bound, and the
// lane form in every kernel variant against the scalar form. tests/base/sincos_sweep.cpp runs
// 10^7 arguments.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>
#include <limits>
#include <random>
#include <vector>

#include "KernelVariants.hpp"
#include "SinCosReference.hpp"
#include "base/SinCos.hpp"
#include "base/SinCosBlocks.hpp"
#include "base/SinCosKernel.hpp"

namespace fuzzytune {
namespace {

using testing::ReferenceSinCos;
using testing::same_double;

using testing::available_kernels;

// Both forms against MPFR, for x and -x. The lane form gets each argument at every
// position of a block, among arguments that take the slow path and ones that do not.
void expect_correctly_rounded(const std::vector<double>& arguments) {
    ReferenceSinCos reference;
    std::vector<double> x;
    for (double a : arguments) {
        x.push_back(a);
        x.push_back(-a);
    }
    for (double a : x) {
        double s, c;
        sin_cos(a, s, c);
        EXPECT_TRUE(same_double(s, reference.sin(a))) << std::hexfloat << "sin " << a << " gives " << s;
        EXPECT_TRUE(same_double(c, reference.cos(a))) << std::hexfloat << "cos " << a << " gives " << c;
    }
    for (Kernel kernel : available_kernels()) {
        for (std::size_t shift = 0; shift < 8; ++shift) {
            std::vector<double> lanes(shift, 1e300);  // slow-path filler
            lanes.insert(lanes.end(), x.begin(), x.end());
            std::vector<double> s(lanes.size()), c(lanes.size());
            sin_cos_lanes(lanes.data(), s.data(), c.data(), lanes.size(), kernel);
            for (std::size_t i = 0; i < lanes.size(); ++i) {
                double ss, cc;
                sin_cos(lanes[i], ss, cc);
                EXPECT_TRUE(same_double(s[i], ss) && same_double(c[i], cc))
                    << std::hexfloat << kernel_name(kernel) << " lanes, " << lanes[i];
            }
        }
    }
}

TEST(SinCos, SpecialAndBoundaryArguments) {
    const double inf = std::numeric_limits<double>::infinity();
    const double pi_4 = 0x1.921fb54442d18p-1;
    expect_correctly_rounded({
        0.0, 0x1p-1074, 0x0.fffffffffffffp-1022, 0x1p-1022,          // zero, subnormals, smallest normal
        std::nextafter(0x1p-27, 0.0), 0x1p-27, std::nextafter(0x1p-26, 0.0), 0x1p-26,  // where sin x = x ends
        std::nextafter(pi_4, 0.0), pi_4, std::nextafter(pi_4, 1.0),  // the first quadrant's edge
        2 * pi_4, 4 * pi_4, 1.0, 2.5, 100.0,
        std::nextafter(0x1p21, 0.0), 0x1p21, 1e6,                     // the reduced range's end
        1e22, 0x1.fffffffffffffp1023, inf, std::numeric_limits<double>::quiet_NaN(),
    });
    double s, c;
    sin_cos(-0.0, s, c);
    EXPECT_TRUE(std::signbit(s)) << "sin(-0) is -0";
}

TEST(SinCos, HardCasesForRoundingAndReduction) {
    expect_correctly_rounded({
        // sine or cosine within 10^-6 of a unit in the last place from halfway between two
        // doubles: found by search (the fast path's rejects among random angles)...
        0x1.08b5a53c4f682p+0, 0x1.7b37f1a5ebcdcp+1, 0x1.50b425587cf42p+1, 0x1.ab793da5e1cbp-1,
        0x1.42132a20909ecp+1, 0x1.d9584af38e9bbp+1, 0x1.d0d283dd22694p+0, 0x1.beb1dce8169a8p+1,
        // ...and built for small x, where the distance moves slowly from one double to the next
        // (down to 3e-14 units).
        0x1.300000035cda4p-12, 0x1.7000002a16702p-14, 0x1.4ffdad8d9901fp-19,
        0x1.3000000105167p-12, 0x1.6fffffd57564ap-14, 0x1.4fff3cf397008p-19,
        // The doubles nearest a multiple of pi/2 below 2^21 (45.55 is within 2^-60.5 of one),
        // and the nearest of all doubles, far beyond.
        0x1.6c6cbc45dc8dep+5, 0x1.6c6cbc45dc8dep+6, 0x1.6c6cbc45dc8dep+7, 0x1.6ac5b262ca1ffp+849,
    });
}

// Random arguments over the ranges a run meets, by uniform value and by binade.
std::vector<double> sample(std::size_t n) {
    std::mt19937_64 g(5);
    std::vector<double> x;
    for (std::size_t i = 0; i < n; ++i) {
        switch (i % 4) {
            case 0: x.push_back(std::uniform_real_distribution<double>(-4, 4)(g)); break;
            case 1: x.push_back(std::uniform_real_distribution<double>(-1e6, 1e6)(g)); break;
            default: {
                const int e = std::uniform_int_distribution<int>(-28, 20)(g);
                x.push_back(std::ldexp(std::uniform_real_distribution<double>(1, 2)(g), e));
            }
        }
    }
    return x;
}

TEST(SinCos, MatchesMpfrOnRandomArguments) {
    const std::vector<double> x = sample(100'000);
    ReferenceSinCos reference;
    std::vector<double> ss(x.size()), cc(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        sin_cos(x[i], ss[i], cc[i]);
        ASSERT_TRUE(same_double(ss[i], reference.sin(x[i])) && same_double(cc[i], reference.cos(x[i])))
            << std::hexfloat << x[i] << " gives " << ss[i] << ", " << cc[i];
    }
    for (Kernel kernel : available_kernels()) {
        std::vector<double> s(x.size()), c(x.size());
        sin_cos_lanes(x.data(), s.data(), c.data(), x.size(), kernel);
        for (std::size_t i = 0; i < x.size(); ++i) {
            ASSERT_TRUE(same_double(s[i], ss[i]) && same_double(c[i], cc[i]))
                << std::hexfloat << kernel_name(kernel) << " lanes, " << x[i];
        }
    }
}

// The variants repeat one computation in different instructions, so they must agree not only
// on the values but on which arguments they prove: a variant that proves an argument the others
// reject has an estimate the error bound does not cover. The branch-free kernel is the measure.
TEST(SinCos, VariantsProveTheSameArguments) {
    std::vector<double> x = sample(40'000);
    for (long k = 1; k < 3000; k += 5) x.push_back(testing::nearest_multiple_of_half_pi(k));
    x.insert(x.end(), {0x1.08b5a53c4f682p+0, 0x1.7b37f1a5ebcdcp+1, 0x1.300000035cda4p-12, 0x1.6c6cbc45dc8dep+5});
    // Blocks whose lanes all lie in the first quadrant, which skip the reduction.
    for (int i = 0; i < 64; ++i) x.push_back(std::ldexp(1.0 + i / 64.0, -1 - i % 20) * (i % 2 ? -1 : 1));
    // The one-argument forms' branches: tiny, out of range, NaN.
    x.insert(x.end(), {0x1p-28, -0.0, 0x1p21, -1e300, std::numeric_limits<double>::infinity(),
                       std::numeric_limits<double>::quiet_NaN()});
    while (x.size() % sincos_kernel::kBlock != 0) x.push_back(0.5);
    std::vector<std::pair<const char*, sincos_kernel::BlockKernel>> blocks = {{"sse2", sincos_kernel::fast_block_sse2}};
    std::vector<std::pair<const char*, bool (*)(double, double&, double&)>> singles = {
        {"scalar", sincos_kernel::fast_sin_cos_scalar}};
#if defined(FUZZYTUNE_HAVE_AVX2)
    if (kernel_available(Kernel::avx2)) {
        blocks.emplace_back("avx2", sincos_kernel::fast_block_avx2);
        singles.emplace_back("scalar fma", sincos_kernel::fast_sin_cos_fma);
    }
    if (kernel_available(Kernel::avx512)) blocks.emplace_back("avx512", sincos_kernel::fast_block_avx512);
#endif
    for (std::size_t b = 0; b < x.size(); b += sincos_kernel::kBlock) {
        unsigned expected = 0;
        double es[8], ec[8];
        for (std::size_t i = 0; i < 8; ++i) {
            if (sincos_kernel::fast_sin_cos(x[b + i], es[i], ec[i]) != 0) expected |= 1u << i;
        }
        for (const auto& [name, block] : blocks) {
            double s[8], c[8];
            const unsigned proven = block(&x[b], s, c);
            ASSERT_EQ(proven, expected) << name << ", block at " << std::hexfloat << x[b];
            for (std::size_t i = 0; i < 8; ++i) {
                if (proven >> i & 1u) {
                    ASSERT_TRUE(same_double(s[i], es[i]) && same_double(c[i], ec[i])) << name << ", " << std::hexfloat << x[b + i];
                }
            }
        }
        for (const auto& [name, single] : singles) {
            for (std::size_t i = 0; i < 8; ++i) {
                double s, c;
                const bool proven = single(x[b + i], s, c);
                ASSERT_EQ(proven, (expected >> i & 1u) != 0) << name << ", " << std::hexfloat << x[b + i];
                if (proven) {
                    ASSERT_TRUE(same_double(s, es[i]) && same_double(c, ec[i])) << name << ", " << std::hexfloat << x[b + i];
                }
            }
        }
    }
}

// FUZZYTUNE_KERNEL picks the variant when it names an available one; ctest runs this test
// with the variable set to each name and to a wrong one.
TEST(SinCos, KernelVariableChoosesTheVariant) {
    const char* forced = std::getenv("FUZZYTUNE_KERNEL");
    const Kernel fastest = testing::fastest_kernel();
    const std::optional<Kernel> named = forced ? kernel_from_name(forced) : std::nullopt;
    EXPECT_EQ(chosen_kernel(), named && kernel_available(*named) ? *named : fastest) << (forced ? forced : "(unset)");
    for (Kernel k : kAllKernels) EXPECT_EQ(kernel_from_name(kernel_name(k)), k);
    EXPECT_FALSE(kernel_from_name("AVX2"));
    EXPECT_FALSE(kernel_from_name(""));

    // The chosen variant's lanes, slow-path lanes among them.
    std::vector<double> x = sample(1'000);
    x.insert(x.end(), {1e300, 0x1.08b5a53c4f682p+0, std::numeric_limits<double>::quiet_NaN(), -0.0, 3.0});
    std::vector<double> s(x.size()), c(x.size());
    sin_cos_lanes(x.data(), s.data(), c.data(), x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        double ss, cc;
        sin_cos(x[i], ss, cc);
        ASSERT_TRUE(same_double(s[i], ss) && same_double(c[i], cc)) << std::hexfloat << x[i];
    }
}

// The rounding is proven only while each estimate's error stays within its stated bound;
// a fault there shows here long before it misrounds an argument.
TEST(SinCos, FastPathErrorStaysWithinItsBound) {
    std::vector<double> x = sample(50'000);
    for (long k = 1; k < 2000; k += 7) x.push_back(testing::nearest_multiple_of_half_pi(k));
    ReferenceSinCos reference;
    double largest = 0;
    for (double a : x) {
        if (std::fabs(a) < sincos_kernel::kTinyBelow) continue;
        double su, cu;
        reference.bound_use(a, su, cu);
        ASSERT_LE(su, 1.0) << std::hexfloat << "sine estimate of " << a;
        ASSERT_LE(cu, 1.0) << std::hexfloat << "cosine estimate of " << a;
        largest = std::max({largest, su, cu});
    }
    std::printf("largest error / bound: %.3f\n", largest);
}

}  // namespace
}  // namespace fuzzytune
