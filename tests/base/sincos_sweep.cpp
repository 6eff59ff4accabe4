// The long check of the correctly rounded sine and cosine: more than 10^7 arguments over the
// ranges a run meets and beyond, each compared with MPFR, and the lane form in every kernel
// variant with the scalar form. Run by `make sweep` (CTest label "sweep"). FUZZYTUNE_SWEEP_SHARE=N
// checks the first 1/N of each range's arguments (under an emulator, where the whole is too slow).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "KernelVariants.hpp"
#include "SinCosReference.hpp"
#include "base/SinCos.hpp"

namespace fuzzytune {
namespace {

using testing::ReferenceSinCos;
using testing::same_double;

double from_bits(std::uint64_t b) {
    double d;
    std::memcpy(&d, &b, sizeof d);
    return d;
}

struct Range {
    const char* name;
    std::size_t count;
    std::function<double(std::mt19937_64&, std::size_t)> draw;
};

// |x| spread evenly over the binades 2^lo .. 2^hi, either sign.
double log_uniform(std::mt19937_64& g, int lo, int hi) {
    const double e = std::uniform_real_distribution<double>(lo, hi)(g);
    const double m = std::uniform_real_distribution<double>(1, 2)(g);
    const double v = std::ldexp(m, static_cast<int>(std::floor(e)));
    return (g() & 1) ? -v : v;
}

// Arguments next to k pi/2, where the reduction cancels the most: the nearest double and its
// neighbours, for every k whose multiple is below 2^21.
double near_multiple(std::size_t i) {
    const long k = static_cast<long>(i / 3) + 1;
    const double m = testing::nearest_multiple_of_half_pi(k);
    const int side = static_cast<int>(i % 3) - 1;
    return side == 0 ? m : std::nextafter(m, side * std::numeric_limits<double>::infinity());
}

std::vector<Range> ranges() {
    return {
        {"angles |x| <= 4, uniform", 4'000'000,
         [](std::mt19937_64& g, std::size_t) { return std::uniform_real_distribution<double>(-4, 4)(g); }},
        {"small angles 2^-30 .. 2^2, by binade", 2'000'000,
         [](std::mt19937_64& g, std::size_t) { return log_uniform(g, -30, 2); }},
        {"|x| <= 1e6, uniform", 1'000'000,
         [](std::mt19937_64& g, std::size_t) { return std::uniform_real_distribution<double>(-1e6, 1e6)(g); }},
        {"2^2 .. 2^21, by binade", 1'000'000, [](std::mt19937_64& g, std::size_t) { return log_uniform(g, 2, 21); }},
        {"next to k pi/2, k < 2^21 * 2/pi", 3 * 1'335'088,
         [](std::mt19937_64&, std::size_t i) { return near_multiple(i); }},
        {"tiny and subnormal", 300'000,
         [](std::mt19937_64& g, std::size_t i) {
             // every third a subnormal bit pattern, the rest normal binades down to 2^-1022
             if (i % 3 == 0) return from_bits((g() & 0x000fffffffffffffULL) | ((g() & 1) << 63));
             return log_uniform(g, -1022, -26);
         }},
        {"huge, 2^21 .. 2^1023", 100'000,
         [](std::mt19937_64& g, std::size_t) { return log_uniform(g, 21, 1023); }},
    };
}

struct Outcome {
    std::size_t mismatches = 0;
    std::string first_mismatch;
    double max_bound_use = 0;
};

// Checks x[begin, end) against MPFR on the calling thread; every 8th argument in the fast
// path's range also has its error compared with the stated bound.
void check_slice(const std::vector<double>& x, std::size_t begin, std::size_t end, Outcome& out) {
    ReferenceSinCos reference;
    for (std::size_t i = begin; i < end; ++i) {
        double s, c;
        sin_cos(x[i], s, c);
        const double rs = reference.sin(x[i]), rc = reference.cos(x[i]);
        if (!same_double(s, rs) || !same_double(c, rc)) {
            if (out.mismatches++ == 0) {
                char line[200];
                std::snprintf(line, sizeof line, "x=%a: sin %a cos %a, MPFR %a %a", x[i], s, c, rs, rc);
                out.first_mismatch = line;
            }
        }
        const double ax = std::fabs(x[i]);
        if (i % 8 == 0 && ax >= sincos_kernel::kTinyBelow && ax < sincos_kernel::kReducedBelow) {
            double su, cu;
            reference.bound_use(x[i], su, cu);
            out.max_bound_use = std::max({out.max_bound_use, su, cu});
        }
    }
}

std::size_t share() {
    const char* given = std::getenv("FUZZYTUNE_SWEEP_SHARE");
    const long n = given ? std::atol(given) : 1;
    return n > 1 ? static_cast<std::size_t>(n) : 1;
}

TEST(SinCosSweep, MatchesMpfrOnEveryRangeInBothForms) {
    const std::size_t divisor = share();
    const unsigned threads = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
    std::size_t total = 0, total_slow = 0;
    const auto start = std::chrono::steady_clock::now();
    std::mt19937_64 generator(20240522);
    for (const Range& range : ranges()) {
        std::vector<double> x(range.count / divisor);
        for (std::size_t i = 0; i < x.size(); ++i) x[i] = range.draw(generator, i);

        std::vector<Outcome> outcomes(threads);
        std::vector<std::thread> workers;
        for (unsigned t = 0; t < threads; ++t) {
            workers.emplace_back(check_slice, std::cref(x), x.size() * t / threads, x.size() * (t + 1) / threads,
                                 std::ref(outcomes[t]));
        }
        for (std::thread& w : workers) w.join();

        std::size_t mismatches = 0, slow = 0;
        double bound_use = 0;
        std::string first;
        for (const Outcome& o : outcomes) {
            if (first.empty()) first = o.first_mismatch;
            mismatches += o.mismatches;
            bound_use = std::max(bound_use, o.max_bound_use);
        }
        EXPECT_EQ(mismatches, 0u) << range.name << ": " << first;
        EXPECT_LE(bound_use, 1.0) << range.name << ": an estimate's error exceeds its bound";

        // The lane form, in every kernel variant, gives the scalar form's bits at every
        // position of a block.
        std::vector<double> ss(x.size()), cc(x.size());
        for (std::size_t i = 0; i < x.size(); ++i) {
            if (!sincos_kernel::fast_sin_cos(x[i], ss[i], cc[i])) ++slow;
            sin_cos(x[i], ss[i], cc[i]);
        }
        for (Kernel kernel : testing::available_kernels()) {
            std::vector<double> ls(x.size()), lc(x.size());
            sin_cos_lanes(x.data(), ls.data(), lc.data(), x.size(), kernel);
            std::size_t lane_mismatches = 0;
            for (std::size_t i = 0; i < x.size(); ++i) {
                if (!same_double(ss[i], ls[i]) || !same_double(cc[i], lc[i])) ++lane_mismatches;
            }
            EXPECT_EQ(lane_mismatches, 0u) << range.name << ", " << kernel_name(kernel) << " lanes";
        }

        std::printf("%-40s %9zu arguments, %6zu on the slow path, largest error / bound %.3f\n", range.name,
                    x.size(), slow, bound_use);
        total += x.size();
        total_slow += slow;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%zu arguments, %zu on the slow path, %.1f s on %u threads\n", total, total_slow, seconds, threads);
    EXPECT_GE(total, 10'000'000u / divisor);
}

}  // namespace
}  // namespace fuzzytune
