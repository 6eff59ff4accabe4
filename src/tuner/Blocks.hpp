#pragma once

#include "tuner/Settings.hpp"

namespace fuzzytune {

// Row bounds of the four consecutive blocks of the population store, derived from the
// settings. The mutant and immigrant blocks may begin inside the parent block.
struct Blocks {
    int half;            // parents: 0 ... half - 1
    int offspring_end;   // offspring: half ... offspring_end - 1
    int immigrant_begin; // mutants: offspring_end ... immigrant_begin - 1; immigrants: to pop_size - 1
    int pop_size;

    explicit Blocks(const Settings& s)
        : half(s.pop_size / 2),
          offspring_end(s.pop_size - s.new_pop - s.mutation),
          immigrant_begin(s.pop_size - s.new_pop),
          pop_size(s.pop_size) {}

    // First row that a generation rewrites.
    int first_written() const { return offspring_end < half ? offspring_end : half; }
};

}  // namespace fuzzytune
