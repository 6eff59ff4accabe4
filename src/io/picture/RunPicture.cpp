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
void step_chart(std::string& svg, double y, const Trajectory& trajectory, bool have_values,
                const std::string& heading, const std::string& y_label, const char* css_class) {
    std::vector<double> times;
    std::vector<double> values;
    if (have_values) {
        for (int i = 0; i < kSteps; ++i) {
            times.push_back((i + 1) * kStep);
            values.push_back(trajectory[i]);
        }
    }
    line_chart(svg, Frame{80, y, 790, 200, {0, kDuration}, padded(finite_range(values))}, times, values,
               heading, "time (s)", y_label, css_class);
}

void angle_chart(std::string& svg, double y, const Trajectory& trajectory, bool have_angles,
                 const std::string& heading) {
    step_chart(svg, y, trajectory, have_angles, heading, "angle (rad)", "angle");
}

}  // namespace

std::string render_run_picture(const RunPicture& p) {
    std::string svg;
    svg.reserve(16384 + p.best_costs.size() * 16);
    const bool over_set = p.scenarios != nullptr;
    // Over a set, the angles in every scenario come below the force.
    const int set_chart = over_set ? 270 : 0;
    open_svg(svg, 900, 1110 + set_chart,
             std::string(".force { stroke: #2e8b57; }\n") + (over_set ? kScenarioChartStyle : ""));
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
    if (!p.verdict.empty()) {
        svg += "; " + xml_text(p.verdict);
    }
    svg += "</text>\n";

    std::vector<double> generations(p.best_costs.size());
    for (std::size_t g = 0; g < generations.size(); ++g) {
        generations[g] = static_cast<double>(g);
    }
    const Range gen_range = generations.size() > 1 ? Range{0, generations.back()} : Range{0, 1};
    const Range costs = finite_range(p.best_costs);
    // Costs that fall by more than a factor of ten get a logarithmic axis, so that the late,
    // small improvements still show.
    const bool log_costs = costs.lo > 0 && costs.hi / costs.lo > 10 && std::isfinite(costs.hi / costs.lo);
    Frame cost_frame{80, 60, 790, 200, gen_range, padded(costs)};
    if (log_costs) {
        cost_frame.yr = padded(Range{std::log10(costs.lo), std::log10(costs.hi)});
        cost_frame.log_y = true;
    }
    if (over_set) {
        line_chart(svg, cost_frame, generations, p.best_costs,
                   "Best cost per generation (" + p.aggregate + " of the scenarios' scores over " + xml_text(p.set) + ")",
                   "generation", log_costs ? "best cost (logarithmic)" : "best cost", "cost");
    } else {
        line_chart(svg, cost_frame, generations, p.best_costs,
                   "Best cost per generation (sum of |angle| over the steps)", "generation",
                   log_costs ? "best cost (rad, logarithmic)" : "best cost (rad)", "cost");
    }

    const bool have_angles = !p.best_costs.empty();
    angle_chart(svg, 330, p.angles, have_angles, "Pole angle of the best individual");
    step_chart(svg, 600, p.forces, have_angles, "Force on the cart of the best individual", "force (N)", "force");
    if (over_set && have_angles) {
        scenario_angle_chart(svg, 870, p.best, *p.scenarios, p.band);
    }
    if (have_angles) {
        membership_charts(svg, 890 + set_chart, p.best, true);
    }
    svg += "</svg>\n";
    return svg;
}

std::string render_controller_picture(const ParameterSet& row, const Trajectory& angles, const std::string& title) {
    std::string svg;
    svg.reserve(16384);
    open_svg(svg, 900, 570);
    svg += "<text x=\"20\" y=\"26\" class=\"title\">" + xml_text(title) + "</text>\n";
    angle_chart(svg, 60, angles, true, "Pole angle");
    membership_charts(svg, 350, row);
    svg += "</svg>\n";
    return svg;
}

}  // namespace fuzzytune
