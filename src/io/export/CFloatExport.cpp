// The C export in single precision (--export-c FILE --c-type float): the exact export's
// arithmetic in float, for targets whose floating-point unit is single precision or whose
// double is a float (8-bit AVR). It states its measured deviation from the exact controller;
// its self-check records what float arithmetic gives, which this program computes by the
// same operations (c_output<float>).
#include "fuzzy/ControllerStructures.hpp"
#include "io/export/CDeviation.hpp"
#include "io/export/CFloatingText.hpp"
#include "io/export/CStructureExport.hpp"
#include "io/export/ExportFormat.hpp"

namespace fuzzytune {

namespace {
double file_output(const ParameterSet& row, double e, double de, CLiberties l) {
    return c_output<float>(row, static_cast<float>(e), static_cast<float>(de), l);
}

double to_float(double x) { return static_cast<float>(x); }

std::string c_float_source(const ControllerDocument& document) {
    if (document.structure != &default_structure()) {
        return c_structure_source(document, kCFloat);
    }
    const ParameterSet& row = document.row;
    std::vector<std::string> about = {
        "fuzzytune_output returns the force command for the pole angle error and its rate as",
        "fuzzytune's controller computes it, with every operation in IEEE 754 single precision",
        "(float): for processors whose floating-point unit is single precision, and for 8-bit",
        "AVR, whose double is a float. Build it as C99 with round to nearest and no contraction",
        "of a * b + c into a fused multiply-add:",
        "",
        "    cc -std=c99 -O2 -ffp-contract=off -c fuzzytune_controller.c",
        "",
    };
    const std::vector<std::string> deviation =
        deviation_lines(c_deviation(row, [&](double e, double de) { return file_output(row, e, de, {}); }));
    about.insert(about.end(), deviation.begin(), deviation.end());
    about.insert(about.end(), {"", "Where float arithmetic is exact as IEEE 754 has it, the self-check passes: the",
                               "recorded outputs are those of this file's float operations."});
    return c_floating_source(document, kCFloat, about,
                             check_points(
                                 row, [&](double e, double de, CLiberties l) { return file_output(row, e, de, l); },
                                 to_float));
}

}  // namespace

extern const ExportFormat kCFloatExport = {
    "C", "--export-c", /*exact=*/false, /*checked_first=*/false, "would not compile", c_float_source, c_float_fault,
    nullptr, nullptr};

}  // namespace fuzzytune
