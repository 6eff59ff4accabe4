#pragma once

#include <cstdint>

namespace fuzzytune {

// splitmix64: a 64-bit generator of integer operations only, so a seed gives the same
// numbers on every platform and compiler, and other programs can reproduce them.
class SplitMix64 {
public:
    SplitMix64() = default;
    explicit SplitMix64(std::uint64_t seed) : s_(seed) {}

    std::uint64_t next() {
        s_ += 0x9E3779B97F4A7C15u;
        std::uint64_t z = s_;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return z ^ (z >> 31);
    }

    // A double in [0, 1) from the top 53 bits: exact, no rounding.
    double unit() { return static_cast<double>(next() >> 11) * 0x1p-53; }

    // A double in [-1, 1).
    double symmetric() { return unit() * 2 - 1; }

private:
    std::uint64_t s_ = 0;
};

}  // namespace fuzzytune
