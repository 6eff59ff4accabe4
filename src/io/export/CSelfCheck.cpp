#include "io/export/CSelfCheck.hpp"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "fuzzy/PreparedController.hpp"
#include "fuzzy/RuleBase.hpp"
#include "io/export/InterchangeForm.hpp"

namespace fuzzytune {

namespace {
// What a compiler may make of the exported arithmetic when allowed to.
struct Liberties {
    bool fused;        // a * b + c and c + a * b (also across statements) as one rounding
    bool reciprocals;  // x / y as x * (1 / y)
};

double c_clamp(double r) { return (r > 1 || r < 0) ? 0 : r; }
double c_min(double a, double b) { return c_clamp(a > b ? b : a); }
double c_max(double a, double b) { return c_clamp(a > b ? a : b); }

double divide(double x, double y, Liberties l) { return l.reciprocals ? x * (1 / y) : x / y; }

// The exported fuzzytune_output's operations, with `l` taken.
double taken(const ParameterSet& row, double e, double de, Liberties l) {
    const auto grade = [&](Group g, double x, int k) {
        const auto b = group(row, g);
        if ((k == 0 && x <= b[0]) || (k == kSetCount - 1 && x >= b[kGroupSize - 1])) {
            return 1.0;
        }
        return c_max(c_min(divide(x - b[k], b[k + 1] - b[k], l), divide(b[k + 2] - x, b[k + 2] - b[k + 1], l)), 0);
    };
    const auto out = group(row, Group::output);
    double num = 0;
    double den = 0;
    int fired = 0;
    for (int j = 0; j < kSetCount; ++j) {
        const double ge = grade(Group::error, e, j);
        if (ge == 0) {
            continue;
        }
        for (int k = 0; k < kSetCount; ++k) {
            const double gde = grade(Group::rate, de, k);
            if (gde == 0 || fired == 4) {
                continue;
            }
            ++fired;
            const double w = c_min(ge, gde);
            const int o = Rule[j][k];
            if (w != 0) {
                const double width = out[o + 2] - out[o];
                const double cut = w - w * w / 2;
                const double area = cut * width;
                num = l.fused ? std::fma(out[o + 1], area, num) : out[o + 1] * area + num;
                den = l.fused ? std::fma(cut, width, den) : den + area;
            }
        }
    }
    return divide(num, den, l);
}

bool same(double a, double b) { return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0; }

std::uint64_t bits(double v) {
    std::uint64_t b = 0;
    std::memcpy(&b, &v, sizeof b);
    return b;
}
}  // namespace

std::vector<CheckPoint> exact_check_points(const ParameterSet& row) {
    const PreparedController exact(row);
    const InterchangeForm form = interchange_form(row, 1);
    std::vector<CheckPoint> points;
    const auto add = [&](double e, double de) {
        for (const CheckPoint& p : points) {
            if (same(p.error, e) && same(p.rate, de)) {
                return false;
            }
        }
        points.push_back({e, de, exact.output(e, de)});
        return true;
    };
    // The grid's points in a scattered order (37 is prime to its size), so that the points
    // found spread over the ranges.
    constexpr int kCount = kDeviationGrid * kDeviationGrid;
    constexpr int kPerLiberty = 3;
    for (const Liberties l : {Liberties{true, false}, Liberties{false, true}, Liberties{true, true}}) {
        int found = 0;
        for (int n = 0; n < kCount && found < kPerLiberty; ++n) {
            const int at = static_cast<int>((static_cast<long>(n) * 37) % kCount);
            const double e = grid_point(form.error_range, at / kDeviationGrid);
            const double de = grid_point(form.rate_range, at % kDeviationGrid);
            if (!same(taken(row, e, de, l), exact.output(e, de)) && add(e, de)) {
                ++found;
            }
        }
    }
    for (const auto& [i, j] : {std::pair{50, 50}, {25, 75}, {75, 25}, {37, 63}, {63, 37}}) {
        add(grid_point(form.error_range, i), grid_point(form.rate_range, j));
    }
    add(form.error_range.second, form.rate_range.first);
    add(std::nan(""), 0);
    return points;
}

std::string self_check_source(const std::vector<CheckPoint>& points) {
    const auto hex = [](double v) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "0x%016llxULL", static_cast<unsigned long long>(bits(v)));
        return std::string(buffer);
    };
    std::string text = "/* Inputs (error, rate) and the outputs fuzzytune computed for them, as IEEE 754 bit\n"
                       "   patterns. */\n";
    text += "static const unsigned long long fuzzytune_check[" + std::to_string(points.size()) + "][3] = {\n";
    for (std::size_t i = 0; i < points.size(); ++i) {
        const CheckPoint& p = points[i];
        text += "    {" + hex(p.error) + ", " + hex(p.rate) + ", " + hex(p.output) + "}" +
                (i + 1 < points.size() ? ",\n" : "\n");
    }
    text += "};\n";
    text += R"(
static double fuzzytune_double(unsigned long long b)
{
    double v;
    memcpy(&v, &b, sizeof v);
    return v;
}

int fuzzytune_self_check(void)
{
    const unsigned long long magnitude = 0x7fffffffffffffffULL;
    const unsigned long long infinity = 0x7ff0000000000000ULL;
    int failed = 0;
    unsigned i;
    for (i = 0; i < sizeof fuzzytune_check / sizeof fuzzytune_check[0]; ++i) {
        const double v = fuzzytune_output(fuzzytune_double(fuzzytune_check[i][0]),
                                          fuzzytune_double(fuzzytune_check[i][1]));
        const unsigned long long want = fuzzytune_check[i][2];
        unsigned long long got;
        memcpy(&got, &v, sizeof got);
        /* Any NaN stands for any NaN: processors differ in the sign and payload of 0 / 0. */
        if ((want & magnitude) > infinity ? (got & magnitude) <= infinity : got != want) {
            ++failed;
        }
    }
    return failed;
}
)";
    return text;
}

}  // namespace fuzzytune
