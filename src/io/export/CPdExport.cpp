// The C export of the linear references, pd and pd:force=own: the same defences as the
// breakpoints' file, the gains as exact constants, the output in the program's order of
// operations and, with force=own, the estimate's update (the nominal actuator lag's
// three-stage step), so the caller keeps the one state the controller needs.
#include "io/export/CPdExport.hpp"

#include <cmath>

#include "fuzzy/structures/pd/PdStructure.hpp"
#include "io/export/CFloatingText.hpp"
#include "io/export/CStructureParts.hpp"
#include "io/export/ExportSink.hpp"
#include "plant/PendulumStep.hpp"
#include "plant/ScalarValue.hpp"

namespace fuzzytune {

namespace {
// Inputs (error, rate, estimate) for the self-check: grid points where a fused multiply-add
// changes the output, a few spread ones and a NaN.
struct PdPoint {
    double e, de, u;
};

// The program's output: pd's, or with a gain on the estimate pd:force=own's.
double linear_output(bool own, double ke, double kde, double kf, const PdPoint& p) {
    return !own ? pd_output(ke, kde, p.e, p.de) : pd_own_output(ke, kde, kf, p.e, p.de, p.u);
}

std::vector<PdPoint> pd_points(bool own, double ke, double kde, double kf) {
    std::vector<PdPoint> points;
    const auto fused = [&](const PdPoint& p) {
        const double linear = -std::fma(ke, p.e, kde * p.de);
        return !own ? linear : -std::fma(kf, p.u, -linear);
    };
    for (int n = 0; n < 400 && points.size() < 6; ++n) {
        const PdPoint p{-0.5 + 0.0137 * n, 3.0 - 0.0291 * ((n * 37) % 400), -40.0 + 0.113 * ((n * 53) % 400)};
        if (fused(p) != linear_output(own, ke, kde, kf, p)) {
            points.push_back(p);
        }
    }
    for (const PdPoint& p : {PdPoint{0, 0, 0}, PdPoint{0.1, -0.2, 12.5}, PdPoint{-0.3, 1.5, -60}, PdPoint{1e-9, 7, 1}}) {
        points.push_back(p);
    }
    points.push_back({std::nan(""), 0, 0});
    return points;
}

std::string pd_source(const ControllerDocument& document, bool own) {
    const double ke = document.row[kPdErrorGainSlot];
    const double kde = document.row[kPdRateGainSlot];
    const double kf = own ? document.row[kPdForceGainSlot] : 0;
    const std::string inputs = own ? "double error, double rate, double estimate" : "double error, double rate";
    std::string text;
    text += std::string("/* Linear pendulum controller (") + document.structure->name() + ") exported by fuzzytune.\n";
    text += " *\n * " + export_origin(document) + "\n *\n";
    text += " *     double fuzzytune_output(" + inputs + ");\n";
    text += own ? " *     double fuzzytune_next_estimate(double estimate, double output);\n" : "";
    text += " *     int fuzzytune_self_check(void);\n *\n";
    text += std::string(" * fuzzytune_output returns ") + (own ? "-(ke * error + kde * rate) - kf * estimate" : "-(ke * error + kde * rate)") +
            ", bit for\n * bit what fuzzytune computes, when built as C99 (or later) with IEEE 754 double\n"
            " * arithmetic, round to nearest, and no contraction of a * b + c into a fused\n * multiply-add:\n *\n"
            " *     cc -std=c99 -O2 -ffp-contract=off -c fuzzytune_controller.c\n *\n";
    if (own) {
        text += " * The estimate is the controller's own outputs through the nominal actuator lag\n"
                " * from rest; fuzzytune_next_estimate moves it on by one step (see there).\n *\n";
    }
    text += c_structure_preamble(kCDouble);
    text += "double fuzzytune_output(" + inputs + ");\n";
    text += own ? "double fuzzytune_next_estimate(double estimate, double output);\n" : "";
    text += "int fuzzytune_self_check(void);\n\n";
    text += "/* The gains on the error, its rate" + std::string(own ? " and the force estimate" : "") + ". */\n";
    text += "static const double fuzzytune_ke = " + c_constant(ke, kCDouble) + ";\n";
    text += "static const double fuzzytune_kde = " + c_constant(kde, kCDouble) + ";\n";
    if (own) {
        text += "static const double fuzzytune_kf = " + c_constant(kf, kCDouble) + ";\n\n";
        text += c_estimate_update(kCDouble);
    }
    text += "\ndouble fuzzytune_output(" + inputs + ")\n{\n";
    text += own ? "    return -(fuzzytune_ke * error + fuzzytune_kde * rate) - fuzzytune_kf * estimate;\n}\n"
                : "    return -(fuzzytune_ke * error + fuzzytune_kde * rate);\n}\n";

    // Each point: its inputs, the output and (force=own) the estimate after it.
    std::vector<CStructurePoint> points;
    for (const PdPoint& p : pd_points(own, ke, kde, kf)) {
        const double out = linear_output(own, ke, kde, kf, p);
        points.push_back({p.e, p.de, p.u, out, own ? next_force(Scalar(p.u), Scalar(out)).v : 0});
    }
    return text + c_structure_check(points, kCDouble, own);
}
}  // namespace

std::string c_linear_source(const ControllerDocument& document) {
    return pd_source(document, document.structure->uses_estimate());
}

}  // namespace fuzzytune
