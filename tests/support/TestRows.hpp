#pragma once

#include <cstdint>
#include <initializer_list>
#include <random>
#include <vector>

#include "fuzzy/ControllerStructure.hpp"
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

// `count` rows of `structure`, each parameter drawn uniformly from its group's draw range, put
// in order as a search would.
inline std::vector<ParameterSet> drawn_rows(const ControllerStructure& structure, int count, std::uint64_t seed) {
    std::mt19937_64 random(seed);
    std::vector<ParameterSet> rows;
    for (int r = 0; r < count; ++r) {
        ParameterSet row{};
        for (int k = 0; k < structure.parameter_count(); ++k) {
            const ParameterGroup& g = structure.group_of(k);
            row[static_cast<std::size_t>(parameter_slot(k))] =
                std::uniform_real_distribution<double>(g.draw_minimum, g.draw_maximum)(random);
        }
        structure.put_in_order(row);
        rows.push_back(row);
    }
    return rows;
}

}  // namespace fuzzytune::testing
