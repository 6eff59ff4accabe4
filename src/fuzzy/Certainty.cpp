/*
 * Picks one of two operands first and clamps the pick afterwards, so min(1.5, 2) is 0, not 1.
 */
#include "fuzzy/Certainty.hpp"

namespace fuzzytune {

namespace {
double clamp_grade(double r) {
    if (r > 1 || r < 0) {
        return 0;
    }
    return r;
}
}  // namespace

double min(double a, double b) {
    const double r = a > b ? b : a;
    return clamp_grade(r);
}

double max(double a, double b) {
    const double r = a > b ? a : b;
    return clamp_grade(r);
}

}  // namespace fuzzytune
