// Sine and cosine: ns per angle of the correctly rounded scalar form and of the lane form in
// each kernel variant against the C library's sincos, on the angles a run meets (|x| <= 4)
// and on larger ones (|x| <= 1e6). ns per angle = 1e9 / items_per_second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "base/SinCos.hpp"

namespace fuzzytune {
namespace {

std::vector<double> angles(double limit) {
    std::mt19937_64 g(11);
    std::uniform_real_distribution<double> d(-limit, limit);
    std::vector<double> x(4096);
    for (double& v : x) v = d(g);
    return x;
}

void BM_LibrarySinCos(benchmark::State& state) {
    const std::vector<double> x = angles(static_cast<double>(state.range(0)));
    double s, c;
    for (auto _ : state) {
        for (double v : x) {
            ::sincos(v, &s, &c);
            benchmark::DoNotOptimize(s);
            benchmark::DoNotOptimize(c);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(x.size()));
}

void BM_SinCos(benchmark::State& state) {
    const std::vector<double> x = angles(static_cast<double>(state.range(0)));
    double s, c;
    for (auto _ : state) {
        for (double v : x) {
            sin_cos(v, s, c);
            benchmark::DoNotOptimize(s);
            benchmark::DoNotOptimize(c);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(x.size()));
}

// Eight angles at a time, as the lane simulation asks for them, in each kernel variant.
void BM_SinCosLanes(benchmark::State& state, Kernel kernel) {
    if (!kernel_available(kernel)) {
        state.SkipWithError("variant not available on this processor");
        return;
    }
    const std::vector<double> x = angles(static_cast<double>(state.range(0)));
    std::vector<double> s(x.size()), c(x.size());
    for (auto _ : state) {
        for (std::size_t i = 0; i < x.size(); i += 8) sin_cos_lanes(&x[i], &s[i], &c[i], 8, kernel);
        benchmark::DoNotOptimize(s.data());
        benchmark::DoNotOptimize(c.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(x.size()));
}

BENCHMARK(BM_LibrarySinCos)->Arg(4)->Arg(1000000);
BENCHMARK(BM_SinCos)->Arg(4)->Arg(1000000);
BENCHMARK_CAPTURE(BM_SinCosLanes, scalar, Kernel::scalar)->Arg(4)->Arg(1000000);
BENCHMARK_CAPTURE(BM_SinCosLanes, sse2, Kernel::sse2)->Arg(4)->Arg(1000000);
BENCHMARK_CAPTURE(BM_SinCosLanes, avx2, Kernel::avx2)->Arg(4)->Arg(1000000);
BENCHMARK_CAPTURE(BM_SinCosLanes, avx512, Kernel::avx512)->Arg(4)->Arg(1000000);

}  // namespace
}  // namespace fuzzytune
