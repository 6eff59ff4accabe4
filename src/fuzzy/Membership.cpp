#include "fuzzy/Membership.hpp"

#include "fuzzy/Certainty.hpp"

namespace fuzzytune {

namespace {
double grade(double x, int k, const ParameterSet& row, int first) {
    if (k == 0 && x <= row[first]) {
        return 1;
    }
    if (k == 4 && x >= row[first + 6]) {
        return 1;
    }
    const double left = row[first + k];
    const double peak = row[first + k + 1];
    const double right = row[first + k + 2];
    return max(min((x - left) / (peak - left), (right - x) / (right - peak)), 0);
}
}  // namespace

double certainty_e(double x, int k, const ParameterSet& row) {
    return grade(x, k, row, kErrorSlot);
}

double certainty_de(double x, int k, const ParameterSet& row) {
    return grade(x, k, row, kRateSlot);
}

}  // namespace fuzzytune
