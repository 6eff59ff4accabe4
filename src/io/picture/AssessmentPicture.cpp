#include "io/picture/AssessmentPicture.hpp"

#include <algorithm>
#include <cmath>

#include "fuzzy/PreparedController.hpp"
#include "io/console/AssessmentText.hpp"
#include "io/picture/SvgChart.hpp"
#include "plant/ScenarioRun.hpp"

namespace fuzzytune {

namespace {
using namespace picture;

// Points a curve keeps: every step up to 1000, fewer when many curves share a chart, so
// that the file stays a few megabytes.
constexpr long kMaxCurvePoints = 1000;
constexpr long kMinCurvePoints = 100;
constexpr long kChartPoints = 200000;
constexpr int kSurfaceColumns = 60;
constexpr int kSurfaceRows = 40;

const char* const kStyle =
    ".band { fill: #2e8b57; fill-opacity: 0.25; stroke: #2e8b57; stroke-dasharray: 4 3; }\n"
    ".run { stroke: #1f5fa8; stroke-opacity: 0.35; stroke-width: 0.8; }\n"
    ".nominal { stroke: #b5461f; stroke-width: 2.2; }\n"
    ".path { stroke: #111; stroke-width: 1.4; }\n";

// One series of a run, thinned to at most kMaxCurvePoints, with its times.
struct Series {
    std::vector<double> t;
    std::vector<double> angle;
    std::vector<double> force;
};

Series thinned(const ScenarioSteps& steps, long curves) {
    const long n = steps.size();
    const long budget = std::max(kMinCurvePoints, std::min(kMaxCurvePoints, kChartPoints / std::max(1L, curves)));
    const long stride = (n + budget - 1) / budget;
    Series s;
    for (long k = stride - 1; k < n; k += stride) {
        s.t.push_back(static_cast<double>(k + 1) * kStep);
        s.angle.push_back(steps.angle[static_cast<std::size_t>(k)]);
        s.force.push_back(steps.force[static_cast<std::size_t>(k)]);
    }
    return s;
}

// The finite range of the runs that did not fall, so that one that did cannot squash the
// others flat; its curve is clipped at the frame.
Range kept_range(const std::vector<Series>& runs, const std::vector<bool>& fell, std::vector<double> Series::*values,
                 std::vector<double> also) {
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (!fell[i] || std::all_of(fell.begin(), fell.end(), [](bool f) { return f; })) {
            also.insert(also.end(), (runs[i].*values).begin(), (runs[i].*values).end());
        }
    }
    return padded(finite_range(also));
}

void clip_path(std::string& svg, const std::string& id, const Frame& f) {
    svg += "<clipPath id=\"" + id + "\"><rect x=\"" + num(f.x) + "\" y=\"" + num(f.y) + "\" width=\"" +
           num(f.width) + "\" height=\"" + num(f.height) + "\"/></clipPath>\n";
}

void runs_chart(std::string& svg, const Frame& f, const std::string& id, const std::vector<Series>& runs,
                const Series& nominal, std::vector<double> Series::*values, const std::string& title,
                const std::string& y_label, double band) {
    axes(svg, f, title, "time (s)", y_label);
    clip_path(svg, id, f);
    svg += "<g clip-path=\"url(#" + id + ")\">\n";
    if (band > 0) {
        const double top = f.py(band);
        const double bottom = f.py(-band);
        svg += "<rect class=\"band\" x=\"" + num(f.x) + "\" y=\"" + num(top) + "\" width=\"" + num(f.width) +
               "\" height=\"" + num(bottom - top) + "\"/>\n";
    }
    for (const Series& run : runs) {
        curve(svg, f, run.t, run.*values, "run");
    }
    curve(svg, f, nominal.t, nominal.*values, "nominal");
    svg += "</g>\n";
    svg += "<text x=\"" + num(f.x + f.width - 6) + "\" y=\"" + num(f.y - 8) +
           "\" class=\"note\" style=\"fill: #555\">" + std::to_string(runs.size()) +
           " scenarios (blue), the nominal run (red)" + (band > 0 ? ", band shaded" : "") + "</text>\n";
}

// Blue for negative outputs, red for positive ones, white at 0; grey where it is not a number.
std::string colour(double v, double scale) {
    if (!std::isfinite(v)) {
        return "#bbbbbb";
    }
    const double t = std::max(-1.0, std::min(1.0, scale > 0 ? v / scale : 0));
    const auto channel = [](double c) { return static_cast<int>(std::lround(255 * c)); };
    const int fade = channel(1 - std::fabs(t));
    char buffer[8];
    if (t < 0) {
        std::snprintf(buffer, sizeof buffer, "#%02x%02x%02x", fade, fade, 255);
    } else {
        std::snprintf(buffer, sizeof buffer, "#%02x%02x%02x", 255, fade, fade);
    }
    return buffer;
}

Range group_range(const ParameterSet& row, Group g) {
    const auto b = group(row, g);
    Range r = finite_range(std::vector<double>(b.begin(), b.end()));
    const double pad = (r.hi - r.lo) * 0.12;
    return {r.lo - pad, r.hi + pad};
}

void surface_chart(std::string& svg, const Frame& f, const PreparedController& controller,
                   const ScenarioSteps& nominal) {
    axes(svg, f, "Control surface: output over error and error rate", "error (rad)", "error rate (rad/s)");
    std::vector<double> outputs;
    const double cell_w = f.width / kSurfaceColumns;
    const double cell_h = f.height / kSurfaceRows;
    for (int r = 0; r < kSurfaceRows; ++r) {
        for (int c = 0; c < kSurfaceColumns; ++c) {
            const double e = f.xr.lo + (c + 0.5) / kSurfaceColumns * (f.xr.hi - f.xr.lo);
            const double de = f.yr.hi - (r + 0.5) / kSurfaceRows * (f.yr.hi - f.yr.lo);
            outputs.push_back(controller.output(e, de));
        }
    }
    double scale = 0;
    for (double v : outputs) {
        if (std::isfinite(v)) {
            scale = std::max(scale, std::fabs(v));
        }
    }
    svg += "<g class=\"surface\" shape-rendering=\"crispEdges\">\n";
    for (int r = 0; r < kSurfaceRows; ++r) {
        for (int c = 0; c < kSurfaceColumns; ++c) {
            svg += "<rect x=\"" + num(f.x + c * cell_w) + "\" y=\"" + num(f.y + r * cell_h) + "\" width=\"" +
                   num(cell_w + 0.05) + "\" height=\"" + num(cell_h + 0.05) + "\" fill=\"" +
                   colour(outputs[static_cast<std::size_t>(r * kSurfaceColumns + c)], scale) + "\"/>";
        }
        svg += "\n";
    }
    svg += "</g>\n";
    clip_path(svg, "surface-clip", f);
    svg += "<g clip-path=\"url(#surface-clip)\">\n";
    curve(svg, f, nominal.error, nominal.error_rate, "path");
    svg += "</g>\n";
    // The colour scale beside the chart.
    const double bar_x = f.x + f.width + 24;
    for (int i = 0; i < 20; ++i) {
        const double v = scale * (1 - (i + 0.5) / 10);
        svg += "<rect x=\"" + num(bar_x) + "\" y=\"" + num(f.y + i * f.height / 20) + "\" width=\"14\" height=\"" +
               num(f.height / 20 + 0.05) + "\" fill=\"" + colour(v, scale) + "\"/>";
    }
    svg += "\n<text x=\"" + num(bar_x + 18) + "\" y=\"" + num(f.y + 10) + "\">" + tick_label(scale) +
           "</text><text x=\"" + num(bar_x + 18) + "\" y=\"" + num(f.y + f.height / 2 + 4) +
           "\">0</text><text x=\"" + num(bar_x + 18) + "\" y=\"" + num(f.y + f.height) + "\">" +
           tick_label(-scale) + "</text>\n";
    const char* const notes[] = {"colour: the output", "grey: not a number", "black line: the path of",
                                 "the nominal run"};
    for (int i = 0; i < 4; ++i) {
        svg += "<text x=\"" + num(bar_x + 70) + "\" y=\"" + num(f.y + 10 + 16 * i) + "\">" + notes[i] + "</text>\n";
    }
}
}  // namespace

void scenario_angle_chart(std::string& svg, double y, const ParameterSet& row, const std::vector<Scenario>& scenarios,
                          double band) {
    const PreparedController controller(row);
    ScenarioSteps steps;
    std::vector<Series> runs;
    std::vector<bool> fell;
    double longest = 0;
    for (const Scenario& scenario : scenarios) {
        simulate_scenario(controller, scenario, steps);
        runs.push_back(thinned(steps, static_cast<long>(scenarios.size())));
        fell.push_back(measure(steps, band).fell);
        longest = std::max(longest, static_cast<double>(steps.size()) * kStep);
    }
    ScenarioSteps nominal_steps;
    simulate_scenario(controller, Scenario{}, nominal_steps);
    const Series nominal = thinned(nominal_steps, 1);
    longest = std::max(longest, static_cast<double>(nominal_steps.size()) * kStep);
    const Frame frame{80, y, 790, 200, {0, longest}, kept_range(runs, fell, &Series::angle, {band, -band})};
    runs_chart(svg, frame, "scenario-angle-clip", runs, nominal, &Series::angle,
               "Pole angle of the best individual in every scenario of the set", "angle (rad)", band);
}

const char* const kScenarioChartStyle = kStyle;

std::string render_assessment_picture(const ParameterSet& row, const std::vector<Scenario>& scenarios,
                                      const Assessment& assessment, const std::string& title,
                                      const InParts& in_parts) {
    const PreparedController controller(row);
    std::vector<Series> runs(scenarios.size());
    std::vector<long> lengths(scenarios.size());
    for_each_scenario(
        controller, scenarios,
        [&](std::size_t i, const ScenarioSteps& steps) {
            runs[i] = thinned(steps, static_cast<long>(scenarios.size()));
            lengths[i] = steps.size();
        },
        in_parts);
    std::vector<bool> fell;
    double longest = 0;
    for (std::size_t i = 0; i < scenarios.size(); ++i) {
        fell.push_back(assessment.metrics[i].fell);
        longest = std::max(longest, static_cast<double>(lengths[i]) * kStep);
    }
    ScenarioSteps nominal_steps;
    simulate_scenario(controller, Scenario{}, nominal_steps);
    const Series nominal = thinned(nominal_steps, 1);
    longest = std::max(longest, static_cast<double>(nominal_steps.size()) * kStep);

    std::string svg;
    svg.reserve(65536 + static_cast<std::size_t>(2 * kChartPoints * 12));
    open_svg(svg, 900, 1160, kStyle);
    svg += "<text x=\"20\" y=\"26\" class=\"title\">" + xml_text(title) + "</text>\n";
    svg += "<text x=\"20\" y=\"44\">" + xml_text(assessment_headline(assessment)) + ", band " +
           tick_label(assessment.band) + " rad</text>\n";
    const double band = assessment.band;
    const Frame angle_frame{80, 80, 790, 200, {0, longest},
                            kept_range(runs, fell, &Series::angle, {band, -band})};
    runs_chart(svg, angle_frame, "angle-clip", runs, nominal, &Series::angle, "Pole angle", "angle (rad)", band);
    const Frame force_frame{80, 350, 790, 200, {0, longest}, kept_range(runs, fell, &Series::force, {})};
    runs_chart(svg, force_frame, "force-clip", runs, nominal, &Series::force, "Force on the cart", "force (N)", 0);
    const Frame surface_frame{80, 620, 600, 250, group_range(row, Group::error), group_range(row, Group::rate)};
    surface_chart(svg, surface_frame, controller, nominal_steps);
    membership_charts(svg, 940, row, true);
    svg += "</svg>\n";
    return svg;
}

}  // namespace fuzzytune
