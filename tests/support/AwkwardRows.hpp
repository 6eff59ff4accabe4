#pragma once

#include <cmath>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "TestRows.hpp"
#include "fuzzy/ParameterSet.hpp"
#include "tuner/Draw.hpp"
#include "tuner/RandomSource.hpp"

namespace fuzzytune::testing {

inline bool same_bits(double a, double b) {
    // Any NaN matches any NaN: their payloads are not part of the output.
    return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

// Rows of every kind the tuner makes, and harder ones: ascending and immigrant draws,
// zero-width flanks, groups out of order, all breakpoints equal.
inline std::vector<ParameterSet> awkward_rows() {
    std::vector<ParameterSet> rows;
    RandomSource random;
    random.seed(2024);
    std::mt19937 gen(99);
    for (int n = 0; n < 60; ++n) {
        ParameterSet row{};
        (n % 2 == 0 ? draw_ascending : draw_immigrant)(row, random);
        if (n % 3 == 0) {
            const int k = static_cast<int>(gen() % 20);
            if (k % 7 != 6) {
                row[k + 1] = row[k];  // a zero-width flank
            }
        }
        if (n % 5 == 0) {
            std::swap(row[gen() % 7], row[gen() % 7]);  // error group out of order
        }
        rows.push_back(row);
    }
    rows.push_back(even_row());
    rows.push_back(make_row({-3, -2, -2, 0, 1, 2, 3}, {-1, -1, -1, 0, 0, 1, 1},
                                     {-30, -20, -10, 0, 10, 20, 30}));
    rows.push_back(make_row({0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0},
                                     {-30, -20, -10, 0, 10, 20, 30}));
    return rows;
}

}  // namespace fuzzytune::testing
