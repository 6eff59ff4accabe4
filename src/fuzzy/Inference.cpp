/*
 * Grades both inputs in their five sets, pairs the non-zero grades into a firing table and
 * averages the output peaks through the rule base. Defuzzification is the plain computation that
 * PreparedController repeats bit for bit, so the order of its operations matters.
 */
#include "fuzzy/Inference.hpp"

#include "fuzzy/Certainty.hpp"
#include "fuzzy/Membership.hpp"
#include "fuzzy/RuleBase.hpp"

namespace fuzzytune {

FiringTable FuzzySet(double e, double de, const ParameterSet& row) {
    FiringTable mu{};
    std::array<double, kSetCount> grade_e{};
    std::array<double, kSetCount> grade_de{};
    for (int k = 0; k < kSetCount; ++k) {
        grade_e[k] = certainty_e(e, k, row);
        grade_de[k] = certainty_de(de, k, row);
    }
    int written = 0;
    for (int j = 0; j < kSetCount; ++j) {
        if (grade_e[j] == 0) {
            continue;
        }
        for (int k = 0; k < kSetCount; ++k) {
            if (grade_de[k] == 0) {
                continue;
            }
            // With strictly ascending breakpoints at most two neighbouring sets per input fire,
            // giving 2 x 2 pairs. Rows out of order can fire more; later pairs, by error set and
            // then rate set, are dropped.
            if (written < 4) {
                mu[written] = {min(grade_e[j], grade_de[k]), static_cast<double>(j),
                               static_cast<double>(k)};
                ++written;
            }
        }
    }
    return mu;
}

double Defuzzification(double e, double de, const ParameterSet& row) {
    const FiringTable t = FuzzySet(e, de, row);
    double num = 0;
    double den = 0;
    for (const auto& entry : t) {
        const double w = entry[0];
        if (w == 0) {
            continue;
        }
        const int k = Rule[static_cast<int>(entry[1])][static_cast<int>(entry[2])];
        const auto out = group(row, Group::output);
        const double width = out[k + 2] - out[k];
        // Area of a triangle of height 1 cut off at w: for w = 0.5 and width 10 it is (0.5 -
        // 0.125) * 10 = 3.75.
        const double area = (w - w * w / 2) * width;
        num = out[k + 1] * area + num;
        den = den + area;
    }
    return num / den;
}

}  // namespace fuzzytune
