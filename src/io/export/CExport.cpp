// The C export (--export-c): a self-contained C99 source file defining
//     double fuzzytune_output(double error, double rate);
//     int fuzzytune_self_check(void);
// the first of which returns, bit for bit, what this program's controller returns for the
// document's breakpoints: the same grades with their clamps, the same first four fired rule
// pairs and the same area-weighted average, in the same order of operations. Static constant
// data only. The second checks a few embedded inputs against their recorded outputs.
#include "fuzzy/ControllerStructures.hpp"
#include "fuzzy/PreparedController.hpp"
#include "io/export/CFloatingText.hpp"
#include "io/export/CPdExport.hpp"
#include "io/export/CStructureExport.hpp"
#include "io/export/ExportFormat.hpp"

namespace fuzzytune {

extern const ExportFormat kCExport;

namespace {
std::string c_source(const ControllerDocument& document) {
    if (document.structure != &default_structure()) {
        return c_writes_structure(kCExport, *document.structure) ? c_structure_source(document, kCDouble)
                                                                  : c_linear_source(document);
    }
    const PreparedController exact(document.row);
    const std::vector<CheckPoint> points = check_points(
        document.row,
        [&](double e, double de, CLiberties l) {
            return l.fused || l.reciprocals ? c_output(document.row, e, de, l) : exact.output(e, de);
        },
        [](double x) { return x; });
    return c_floating_source(
        document, kCDouble,
        {
            "fuzzytune_output returns the force command for the pole angle error and its rate, bit",
            "for bit what fuzzytune computes, when built as C99 (or later) with IEEE 754 double",
            "arithmetic, round to nearest, and no contraction of a * b + c into a fused",
            "multiply-add:",
            "",
            "    cc -std=c99 -O2 -ffp-contract=off -c fuzzytune_controller.c",
            "",
            "On a new target, or with new flags, call fuzzytune_self_check() first: it returns 0",
            "when its embedded inputs give their recorded outputs bit for bit, otherwise how many",
            "do not, and then this build does not compute what fuzzytune does.",
        },
        points);
}
}  // namespace

extern const ExportFormat kCExport = {
    "C", "--export-c", /*exact=*/true, /*checked_first=*/false, "would not compile", c_source, nullptr,
    "\n[--export-c FILE [--c-type TYPE]]",
    "write the final best controller, or the evaluated one, as C source",
    /*linear_structures=*/true};

}  // namespace fuzzytune
