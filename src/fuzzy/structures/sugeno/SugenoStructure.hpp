#pragma once

#include "fuzzy/ControllerStructure.hpp"

namespace fuzzytune {

// Five sets per input, peaks in ascending order, then the 5 x 5 rule constants, row by row
// (error set i, rate set j at kSugenoTableIndex + 5 i + j).
constexpr int kSugenoSets = 5;
constexpr int kSugenoErrorIndex = 0;
constexpr int kSugenoRateIndex = kSugenoSets;
constexpr int kSugenoTableIndex = 2 * kSugenoSets;
constexpr int kSugenoParameterCount = kSugenoTableIndex + kSugenoSets * kSugenoSets;

// Zero-order Takagi-Sugeno on error and rate: five triangles per input forming a partition of
// unity (each set's feet at its neighbours' peaks, the outer sets held at 1 beyond the outer
// peaks), product for and, the output the grade-weighted mean of the rule constants: the
// bilinear interpolation of the 5 x 5 table over the peaks' grid.
class SugenoStructure final : public ControllerStructure {
public:
    const char* name() const override { return "sugeno"; }
    const char* formula() const override {
        return "output = sum of grade_e[i] * grade_r[j] * table[i][j] over their sum: five triangles per input "
               "meeting at the peaks, product for and, 25 rule constants";
    }
    ControllerKind kind() const override;
    int parameter_count() const override { return kSugenoParameterCount; }
    const std::vector<ParameterGroup>& groups() const override;
    bool takes_ga_operators() const override { return false; }
    void put_in_order(ParameterSet& row) const override;
};

// Where x lies among five peaks p: sets `set` and set + 1 fire, with grades `left` and
// `right` (beyond the outer peaks the outer set alone, at 1). Any finite peaks leave
// p[set] <= x < p[set + 1] inside, so no width is 0; a NaN gives NaN grades. `left` is
// 1 - right, one division an input, and left + right is 1 exactly (for right in [0, 1) the
// rounding of 1 - right is undone by the sum).
struct SugenoCell {
    int set;
    double left;
    double right;
};

inline SugenoCell sugeno_cell(double x, const double* p) {
    if (x <= p[0]) {
        return {0, 1.0, 0.0};
    }
    if (x >= p[kSugenoSets - 1]) {
        return {kSugenoSets - 2, 0.0, 1.0};
    }
    // The first k with x < p[k + 1] (or 3), without a branch on where x lies.
    const bool past1 = p[1] <= x;
    const bool past2 = past1 && p[2] <= x;
    const bool past3 = past2 && p[3] <= x;
    const int k = int{past1} + int{past2} + int{past3};
    const double width = p[k + 1] - p[k];
    const double right = (x - p[k]) / width;
    return {k, 1 - right, right};
}

// The output for peaks pe, pr and the rule constants table(i, j), in the one order every form
// computes it: the four weights of the fired cell, then num and den summed left to right.
template <class Table>
double sugeno_output(const double* pe, const double* pr, const Table& table, double error, double rate) {
    const SugenoCell e = sugeno_cell(error, pe);
    const SugenoCell r = sugeno_cell(rate, pr);
    const double w00 = e.left * r.left;
    const double w01 = e.left * r.right;
    const double w10 = e.right * r.left;
    const double w11 = e.right * r.right;
    const double num = table(e.set, r.set) * w00 + table(e.set, r.set + 1) * w01 + table(e.set + 1, r.set) * w10 +
                       table(e.set + 1, r.set + 1) * w11;
    const double den = w00 + w01 + w10 + w11;
    return num / den;
}

// The output of a row of this structure.
inline double sugeno_output(const ParameterSet& row, double error, double rate) {
    const auto table = [&row](int i, int j) {
        return row[static_cast<std::size_t>(parameter_slot(kSugenoTableIndex + kSugenoSets * i + j))];
    };
    return sugeno_output(row.data() + kSugenoErrorIndex, row.data() + kSugenoRateIndex, table, error, rate);
}

}  // namespace fuzzytune
