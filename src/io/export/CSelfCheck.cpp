/*
 * Chooses the inputs on which an exported C file tests itself and writes the C that replays them.
 * The search keeps grid points whose output changes once multiply-adds are fused or divisions
 * become reciprocal products, and records the output without either. The text builder then prints
 * inputs and outputs as integer bit patterns, so no decimal conversion can alter them. The `input`
 * function given to the search has to round to the same floating type as the CFloating given to
 * the builder, otherwise the printed inputs differ from those evaluated.
 */
#include "io/export/CSelfCheck.hpp"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "io/export/InterchangeForm.hpp"

namespace fuzzytune {

namespace {
// Comparing bytes keeps 0.0 and -0.0 apart, which == would merge; NaNs count as equal whatever
// their payload, so a NaN input is recognised as a duplicate.
bool same(double a, double b) { return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0; }
}  // namespace

std::string c_bit_pattern(double v, const CFloating& type) {
    char buffer[40];
    if (type.bits == 64) {
        std::uint64_t b = 0;
        std::memcpy(&b, &v, sizeof b);
        std::snprintf(buffer, sizeof buffer, "0x%016llxULL", static_cast<unsigned long long>(b));
    } else {
        // Rounds to the nearest float; a value that already is one keeps its exact bits, so 1.0
        // prints as 0x3f800000UL.
        const float f = static_cast<float>(v);
        std::uint32_t b = 0;
        std::memcpy(&b, &f, sizeof b);
        std::snprintf(buffer, sizeof buffer, "0x%08lxUL", static_cast<unsigned long>(b));
    }
    return buffer;
}

std::vector<CheckPoint> check_points(const ParameterSet& row, const CFileOutput& file, double (*input)(double)) {
    const InterchangeForm form = interchange_form(row, 1);
    std::vector<CheckPoint> points;
    // Rounds before looking for duplicates, since two grid points can meet in one float. Returns
    // false for a point already held, so that the search does not count it.
    const auto add = [&](double e, double de) {
        e = input(e);
        de = input(de);
        for (const CheckPoint& p : points) {
            if (same(p.error, e) && same(p.rate, de)) {
                return false;
            }
        }
        points.push_back({e, de, file(e, de, {})});
        return true;
    };
    // The grid's points in a scattered order (37 is prime to its size), so that the points
    // found spread over the ranges.
    constexpr int kCount = kDeviationGrid * kDeviationGrid;
    constexpr int kPerLiberty = 3;
    for (const CLiberties l : {CLiberties{true, false}, CLiberties{false, true}, CLiberties{true, true}}) {
        int found = 0;
        for (int n = 0; n < kCount && found < kPerLiberty; ++n) {
            const int at = static_cast<int>((static_cast<long>(n) * 37) % kCount);
            const double e = input(grid_point(form.error_range, at / kDeviationGrid));
            const double de = input(grid_point(form.rate_range, at % kDeviationGrid));
            // The && order matters: add runs only where the liberty shows, and a point found under
            // an earlier liberty leaves `found` as it is, so the search goes on to a new one.
            if (!same(file(e, de, l), file(e, de, {})) && add(e, de)) {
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

std::string self_check_source(const std::vector<CheckPoint>& points, const CFloating& type) {
    const std::string bits = type.bits_type;
    const std::string name = type.name;
    std::string text = "/* Inputs (error, rate) and the outputs fuzzytune computed for them, as IEEE 754 bit\n"
                       "   patterns. */\n";
    text += "static const " + bits + " fuzzytune_check[" + std::to_string(points.size()) + "][3] = {\n";
    for (std::size_t i = 0; i < points.size(); ++i) {
        const CheckPoint& p = points[i];
        text += "    {" + c_bit_pattern(p.error, type) + ", " + c_bit_pattern(p.rate, type) + ", " + c_bit_pattern(p.output, type) + "}" +
                (i + 1 < points.size() ? ",\n" : "\n");
    }
    text += "};\n";
    const bool wide = type.bits == 64;
    text += "\nstatic " + name + " fuzzytune_value(" + bits + " b)\n{\n    " + name +
            " v;\n    memcpy(&v, &b, sizeof v);\n    return v;\n}\n";
    text += "\nint fuzzytune_self_check(void)\n{\n";
    text += "    const " + bits + " magnitude = " + (wide ? "0x7fffffffffffffffULL" : "0x7fffffffUL") + ";\n";
    text += "    const " + bits + " infinity = " + (wide ? "0x7ff0000000000000ULL" : "0x7f800000UL") + ";\n";
    // With the sign masked off, a pattern above infinity's is a NaN: 0x7fc00000 > 0x7f800000 in
    // float. Other outputs compare as integers, so a zero of the wrong sign counts as a failure.
    text += R"(    int failed = 0;
    unsigned i;
    for (i = 0; i < sizeof fuzzytune_check / sizeof fuzzytune_check[0]; ++i) {
        const )" + name + R"( v = fuzzytune_output(fuzzytune_value(fuzzytune_check[i][0]),
                                          fuzzytune_value(fuzzytune_check[i][1]));
        const )" + bits + R"( want = fuzzytune_check[i][2];
        )" + bits + R"( got;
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
