#pragma once

#include <cstdint>

namespace fuzzytune {

// The run's single stream of random integers 0 ... 32767: a 32-bit linear congruential
// generator, so a seed gives the same run on every platform and compiler.
class RandomSource {
public:
    void seed(std::uint32_t value) { x_ = value; }

    // The whole state of the stream: a source set to it continues exactly where this one is.
    std::uint32_t state() const { return x_; }
    void set_state(std::uint32_t state) { x_ = state; }

    int next() {
        x_ = x_ * 214013u + 2531011u;
        return static_cast<int>((x_ >> 16) & 0x7FFFu);
    }

private:
    std::uint32_t x_ = 0;
};

}  // namespace fuzzytune
