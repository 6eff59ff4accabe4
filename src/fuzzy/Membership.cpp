/*
 * Grades an input against one triangular set, testing the flat outer parts first because the flank
 * ratios would give 0 there.
 */
#include "fuzzy/Membership.hpp"

#include "fuzzy/Certainty.hpp"

namespace fuzzytune {

namespace {
double grade(double x, int k, const ParameterSet& row, Group g) {
    const auto b = group(row, g);
    if (held_at_one(x, k, b[0], b[kGroupSize - 1])) {
        return 1;
    }
    const double left = b[k];
    const double peak = b[k + 1];
    const double right = b[k + 2];
    // For breakpoints 0, 1, 3 and x = 2 the ratios are 2 and 0.5, so the grade is 0.5. Zero stays
    // the second operand so that a NaN ratio ends as 0.
    return max(min((x - left) / (peak - left), (right - x) / (right - peak)), 0);
}
}  // namespace

double certainty_e(double x, int k, const ParameterSet& row) { return grade(x, k, row, Group::error); }

double certainty_de(double x, int k, const ParameterSet& row) { return grade(x, k, row, Group::rate); }

}  // namespace fuzzytune
