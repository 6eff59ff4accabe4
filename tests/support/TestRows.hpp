#pragma once

#include <initializer_list>

#include "fuzzy/ParameterSet.hpp"

namespace fuzzytune::testing {

// A row from its three groups of seven; the cost slot is left 0.
inline ParameterSet make_row(std::initializer_list<double> error, std::initializer_list<double> rate,
                             std::initializer_list<double> output) {
    ParameterSet row{};
    int k = 0;
    for (auto group : {error, rate, output}) {
        for (double v : group) {
            row[k++] = v;
        }
    }
    return row;
}

// Evenly spaced sets: inputs -3 ... 3, output -30 ... 30.
inline ParameterSet even_row() {
    return make_row({-3, -2, -1, 0, 1, 2, 3}, {-3, -2, -1, 0, 1, 2, 3},
                    {-30, -20, -10, 0, 10, 20, 30});
}

}  // namespace fuzzytune::testing
