#include "io/picture/RunPicture.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/FixedFormat.hpp"
#include "io/picture/AssessmentPicture.hpp"
#include "io/picture/SvgChart.hpp"

namespace fuzzytune {

namespace {
using namespace picture;

// A chart of one value per simulation step at `y`; empty when `have_values` is false.
void step_chart(std::string& svg, double y, double height, const Trajectory& trajectory, bool have_values,
                const std::string& heading, const std::string& y_label, const char* css_class) {
    std::vector<double> times;
    std::vector<double> values;
    if (have_values) {
        for (int i = 0; i < kSteps; ++i) {
            times.push_back((i + 1) * kStep);
            values.push_back(trajectory[i]);
        }
    }
    line_chart(svg, Frame{80, y, 790, height, {0, kDuration}, padded(finite_range(values))}, times, values,
               heading, "time (s)", y_label, css_class);
}

void angle_chart(std::string& svg, double y, double height, const Trajectory& trajectory, bool have_angles,
                 const std::string& heading) {
    step_chart(svg, y, height, trajectory, have_angles, heading, "angle (rad)", "angle");
}

// Where the charts of a run's picture go, so that it fits a window 1000 px tall: three charts
// 160 px tall, or four 110 px tall over a set, each with its heading and axis labels.
struct RunLayout {
    double chart_height;
    double pitch;
    double height;  // of the document

    double chart_y(int k) const { return 60 + pitch * k; }
    // The membership charts below the last of `charts`.
    double memberships_y(int charts) const { return chart_y(charts - 1) + chart_height + 80; }
};
constexpr RunLayout kAloneLayout{160, 230, 970};
constexpr RunLayout kOverSetLayout{110, 175, 990};

// The scored scenarios' force limit at plus and minus on the force chart, where the chart's
// range reaches it; the nominal run drawn there has no limit.
void force_limit_lines(std::string& svg, const RunLayout& layout, const Trajectory& forces, double limit) {
    const std::vector<double> values(forces.begin(), forces.end());
    const Frame f{80, layout.chart_y(2), 790, layout.chart_height, {0, kDuration}, padded(finite_range(values))};
    bool drawn = false;
    for (const double at : {limit, -limit}) {
        if (at >= f.yr.lo && at <= f.yr.hi) {
            svg += "<line class=\"limit\" x1=\"" + num(f.x) + "\" y1=\"" + num(f.py(at)) + "\" x2=\"" + num(f.x + f.width) +
                   "\" y2=\"" + num(f.py(at)) + "\"/>\n";
            drawn = true;
        }
    }
    svg += "<text x=\"" + num(f.x + f.width - 6) + "\" y=\"" + num(f.y - 8) + "\" class=\"note\" style=\"fill: #b8860b\">" +
           (drawn ? "dashed: " : "") + "the scenarios' force limit " + tick_label(limit) + " N (the nominal run has none)</text>\n";
}

// The front's points on objectives a (across) and b (up), the knee as a ring; with `attained`,
// the staircase the points attain, from each point across to the next one's value.
void front_chart(std::string& svg, const Frame& frame_at, const RunPicture& p, int a, int b, bool attained) {
    std::vector<std::pair<double, double>> points;
    std::vector<double> xs;
    std::vector<double> ys;
    for (const FrontEntry& e : p.front) {
        const double x = e.objectives[static_cast<std::size_t>(a)];
        const double y = e.objectives[static_cast<std::size_t>(b)];
        if (std::isfinite(x) && std::isfinite(y)) {
            points.emplace_back(x, y);
            xs.push_back(x);
            ys.push_back(y);
        }
    }
    Frame f = frame_at;
    f.xr = padded(finite_range(xs));
    f.yr = padded(finite_range(ys));
    const std::string& x_name = p.objectives[static_cast<std::size_t>(a)];
    const std::string& y_name = p.objectives[static_cast<std::size_t>(b)];
    axes(svg, f, attained ? "Front: " + std::to_string(p.front.size()) + " controllers no other dominates, the knee ringed"
                          : xml_text(y_name) + " against " + xml_text(x_name),
         xml_text(x_name), xml_text(y_name));
    if (attained && points.size() > 1) {
        std::sort(points.begin(), points.end());
        std::vector<double> line_x;
        std::vector<double> line_y;
        for (std::size_t i = 0; i < points.size(); ++i) {
            line_x.push_back(points[i].first);
            line_y.push_back(points[i].second);
            if (i + 1 < points.size()) {
                line_x.push_back(points[i + 1].first);
                line_y.push_back(points[i].second);
            }
        }
        curve(svg, f, line_x, line_y, "cost");
    }
    for (std::size_t i = 0; i < p.front.size(); ++i) {
        const double x = p.front[i].objectives[static_cast<std::size_t>(a)];
        const double y = p.front[i].objectives[static_cast<std::size_t>(b)];
        if (!std::isfinite(x) || !std::isfinite(y)) {
            continue;
        }
        svg += "<circle cx=\"" + num(f.px(x)) + "\" cy=\"" + num(f.py(y)) + "\" r=\"3\" fill=\"#1f5fa8\"/>\n";
        if (static_cast<int>(i) == p.knee) {
            svg += "<circle cx=\"" + num(f.px(x)) + "\" cy=\"" + num(f.py(y)) +
                   "\" r=\"7\" fill=\"none\" stroke=\"#b5461f\" stroke-width=\"2\"/>\n";
        }
    }
}

// The front at `y`, `height` tall: one chart for two objectives, three side by side for three.
void front_charts(std::string& svg, double y, double height, const RunPicture& p) {
    if (p.objectives.size() == 2) {
        front_chart(svg, Frame{80, y, 790, height, {0, 1}, {0, 1}}, p, 0, 1, true);
        return;
    }
    const int pairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    for (int k = 0; k < 3; ++k) {
        front_chart(svg, Frame{80.0 + k * 285.0, y, 220, height, {0, 1}, {0, 1}}, p, pairs[k][0], pairs[k][1], false);
    }
}

}  // namespace

std::string render_run_picture(const RunPicture& p) {
    std::string svg;
    svg.reserve(16384 + p.best_costs.size() * 16);
    const bool over_set = p.scenarios != nullptr;
    // Over a set, the angles in every scenario come below the force.
    const RunLayout layout = over_set ? kOverSetLayout : kAloneLayout;
    open_svg(svg, 900, layout.height,
             std::string(".force { stroke: #2e8b57; }\n.verdict { font-size: 11px; }\n"
                         ".limit { stroke: #b8860b; stroke-width: 1.5; stroke-dasharray: 8 4; }\n") +
                 (over_set ? kScenarioChartStyle : ""));
    const Settings& s = p.settings;
    // A library method has no mutants nor immigrants: its name instead.
    svg += "<text x=\"20\" y=\"26\" class=\"title\">fuzzytune: " +
           (p.method.empty() ? std::string() : "method " + xml_text(p.method) + ", ") + "population " +
           std::to_string(s.pop_size) +
           (p.method.empty() ? ", mutants " + std::to_string(s.mutation) + ", new " + std::to_string(s.new_pop)
                             : std::string()) +
           ", generations " +
           std::to_string(p.best_costs.size()) + " of " + std::to_string(s.iteration) + ", seed " +
           std::to_string(p.seed);
    if (!p.best_costs.empty()) {
        svg += ", best cost " + format_fixed(p.best_costs.back()) +
               (over_set ? " (" + p.aggregate + " over " + xml_text(p.set) + ")" : std::string(" rad"));
    }
    svg += "</text>\n";
    // On a line of its own, so that the title stays within the picture's width.
    if (!p.verdict.empty()) {
        svg += "<text x=\"20\" y=\"41\" class=\"verdict\">" + xml_text(p.verdict) + "</text>\n";
    }

    std::vector<double> generations(p.best_costs.size());
    for (std::size_t g = 0; g < generations.size(); ++g) {
        generations[g] = static_cast<double>(g);
    }
    const Range gen_range = generations.size() > 1 ? Range{0, generations.back()} : Range{0, 1};
    const Range costs = finite_range(p.best_costs);
    // Costs that fall by more than a factor of ten get a logarithmic axis, so that the late,
    // small improvements still show.
    const bool log_costs = costs.lo > 0 && costs.hi / costs.lo > 10 && std::isfinite(costs.hi / costs.lo);
    Frame cost_frame{80, layout.chart_y(0), 790, layout.chart_height, gen_range, padded(costs)};
    if (log_costs) {
        cost_frame.yr = padded(Range{std::log10(costs.lo), std::log10(costs.hi)});
        cost_frame.log_y = true;
    }
    // A run of several objectives shows its front in the place of the best cost, so that the
    // picture keeps its height.
    const bool front_shown = !p.front.empty() && p.objectives.size() >= 2;
    if (front_shown) {
        // A group of its own, so that the front can be taken out of the picture whole.
        svg += "<g id=\"front\">\n";
        front_charts(svg, layout.chart_y(0), layout.chart_height, p);
        svg += "</g>\n";
    } else if (over_set) {
        line_chart(svg, cost_frame, generations, p.best_costs,
                   "Best cost per generation (" + p.aggregate + " of the scenarios' scores over " + xml_text(p.set) + ")",
                   "generation", log_costs ? "best cost (logarithmic)" : "best cost", "cost");
    } else {
        line_chart(svg, cost_frame, generations, p.best_costs,
                   "Best cost per generation (sum of |angle| over the steps)", "generation",
                   log_costs ? "best cost (rad, logarithmic)" : "best cost (rad)", "cost");
    }

    const bool have_angles = !p.best_costs.empty();
    angle_chart(svg, layout.chart_y(1), layout.chart_height, p.angles, have_angles, "Pole angle of the best individual");
    step_chart(svg, layout.chart_y(2), layout.chart_height, p.forces, have_angles,
               "Force on the cart of the best individual", "force (N)", "force");
    if (p.force_limit && have_angles) {
        force_limit_lines(svg, layout, p.forces, *p.force_limit);
    }
    if (over_set && have_angles) {
        scenario_angle_chart(svg, layout.chart_y(3), layout.chart_height, p.best, *p.scenarios, p.band, p.kind);
    }
    if (have_angles && p.kind.plain_fuzzy()) {
        membership_charts(svg, static_cast<int>(layout.memberships_y(over_set ? 4 : 3)), p.best, true);
    }
    svg += "</svg>\n";
    return svg;
}

std::string render_controller_picture(const ParameterSet& row, const Trajectory& angles, const std::string& title,
                                      ControllerKind kind) {
    std::string svg;
    svg.reserve(16384);
    open_svg(svg, 900, 570);
    svg += "<text x=\"20\" y=\"26\" class=\"title\">" + xml_text(title) + "</text>\n";
    angle_chart(svg, 60, 200, angles, true, "Pole angle");
    if (kind.plain_fuzzy()) {
        membership_charts(svg, 350, row);
    }
    svg += "</svg>\n";
    return svg;
}

}  // namespace fuzzytune
