#include "fuzzy/structures/sugeno/SugenoStructure.hpp"

#include <utility>

namespace fuzzytune {

namespace {
double sugeno_base(const ParameterSet& row, double error, double rate) { return sugeno_output(row, error, rate); }
}  // namespace

ControllerKind SugenoStructure::kind() const { return {&sugeno_base, -1, -1}; }

const std::vector<ParameterGroup>& SugenoStructure::groups() const {
    // Errors stay within about half a radian and rates a few radians a second; the constants
    // span the forces the breakpoints' outputs are drawn from, twice over.
    static const std::vector<ParameterGroup> groups{
        {"error", kSugenoErrorIndex, kSugenoSets, true, -0.5, 0.5},
        {"rate", kSugenoRateIndex, kSugenoSets, true, -4, 4},
        {"table", kSugenoTableIndex, kSugenoSets * kSugenoSets, false, -100, 100},
    };
    return groups;
}

void SugenoStructure::put_in_order(ParameterSet& row) const {
    // The same neighbour exchanges as the breakpoints' groups get, within each input's peaks.
    for (const int first : {kSugenoErrorIndex, kSugenoRateIndex}) {
        for (int pass = 0; pass < kSugenoSets; ++pass) {
            for (int k = first; k < first + kSugenoSets - 1; ++k) {
                if (row[static_cast<std::size_t>(k)] > row[static_cast<std::size_t>(k + 1)]) {
                    std::swap(row[static_cast<std::size_t>(k)], row[static_cast<std::size_t>(k + 1)]);
                }
            }
        }
    }
}

}  // namespace fuzzytune
