/*
 * Draws a comparison of settings as one SVG box plot, built from top to bottom in a single string.
 * cost_scale sets the value axis for both public functions: comparison_picture_fault tests whether
 * that axis has a finite length, and render_comparison_picture divides by the length without
 * testing it, so the fault has to be asked for first. Each setting needs at least one cost, in
 * ascending order, because front() is read as the best and back() as the worst. Quartiles and
 * medians are taken from the comparison as they are.
 */
#include "io/picture/ComparisonPicture.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "base/ShortestFormat.hpp"
#include "io/picture/SvgChart.hpp"

namespace fuzzytune {

using namespace picture;

namespace {
// The costs' axis: from the best to the worst cost of every setting, with some room.
std::pair<double, double> cost_scale(const Comparison& comparison) {
    // The 0 to 1 range holds only when there are no settings, so that an empty chart still gets an
    // axis; the first setting replaces it, which keeps 0 from being forced into the scale.
    double lo = 0, hi = 1;
    bool any = false;
    for (const SettingCosts& s : comparison.settings) {
        lo = any ? std::min(lo, s.costs.front()) : s.costs.front();
        hi = any ? std::max(hi, s.costs.back()) : s.costs.back();
        any = true;
    }
    // Equal costs would give a scale of length zero and a division by zero in the drawing, so they
    // are widened: a lone cost of 2 gives 1.8 to 2.2, and 0 gives -1 to 1. Otherwise each end gets
    // 5% of the spread, so 10 to 30 becomes 9 to 31.
    if (!(hi - lo > 0)) {
        const double pad = lo != 0 ? std::fabs(lo) * 0.1 : 1;
        lo -= pad;
        hi += pad;
    } else {
        const double pad = (hi - lo) * 0.05;
        lo -= pad;
        hi += pad;
    }
    return {lo, hi};
}
// The cost axis's label with its unit: a run on the nominal run alone sums absolute angles
// (rad); one scored over a set (its setting ends in --scenarios) has its set's aggregate.
std::string cost_label(const Comparison& comparison) {
    // All settings share one axis, so a single one scored over a set is enough to change the label
    // for the whole chart.
    const bool over_sets = std::any_of(comparison.settings.begin(), comparison.settings.end(),
                                       [](const SettingCosts& s) { return s.setting.find("--scenarios") != std::string::npos; });
    return over_sets ? "final cost (rad; over a set, its aggregate score)" : "final cost (rad)";
}

// A run whose best controller fell on the nominal run: a red cross where its dot would be.
std::string fallen_mark(double x, double y) {
    return "<path class=\"fell\" d=\"M" + num(x - 3) + "," + num(y - 3) + " L" + num(x + 3) + "," + num(y + 3) + " M" +
           num(x - 3) + "," + num(y + 3) + " L" + num(x + 3) + "," + num(y - 3) +
           "\" stroke=\"#c0392b\" stroke-width=\"1.6\"/>\n";
}

// ", N fell" when some of a setting's runs fell, else nothing.
std::string fell_count(const SettingCosts& s) {
    const auto fell = std::count(s.fell.begin(), s.fell.end(), true);
    return fell > 0 ? ", " + std::to_string(fell) + " fell" : "";
}

}  // namespace

std::string comparison_picture_fault(const Comparison& comparison) {
    const auto [lo, hi] = cost_scale(comparison);
    // Finite ends alone are not enough. Costs of -8e307 and 8.5e307 are padded to ends that are
    // still finite, but the distance between them overflows a double, and that distance is the
    // divisor in the drawing.
    if (std::isfinite(lo) && std::isfinite(hi) && std::isfinite(hi - lo)) {
        return "";
    }
    double best = 0, worst = 0;
    for (const SettingCosts& s : comparison.settings) {
        best = std::min(best, s.costs.front());
        worst = std::max(worst, s.costs.back());
    }
    return "the final costs spread from " + format_shortest(best) + " to " + format_shortest(worst) +
           ", too far for a scale of finite length";
}

std::string render_comparison_picture(const Comparison& comparison, const std::string& title) {
    constexpr double kLeft = 90, kTop = 50, kHeight = 360, kSlot = 110, kLine = 18, kKeyWidth = 430;
    const std::size_t count = comparison.settings.size();
    // Wide enough for the chart and for the longest setting under it (about 7 units a letter).
    std::size_t longest = 0;
    // The 4 extra letters leave room for the number and colon put before each setting in the list
    // under the chart.
    for (const SettingCosts& s : comparison.settings) {
        longest = std::max(longest, s.setting.size() + 4);
    }
    // The widest of three needs wins: the slots, the longest setting's text and the key above the
    // chart. Three settings need 90 + 330 + 30 = 450 and the key 520, but a setting of 60 letters
    // needs 90 + 7 * 64 + 30 = 568, which becomes the width.
    const double width = std::max(kLeft + kSlot * static_cast<double>(std::max<std::size_t>(count, 1)) + 30,
                                  std::max(kLeft + 7.0 * static_cast<double>(longest) + 30, kLeft + kKeyWidth));
    const double legend_top = kTop + kHeight + 45;
    const double total_height = legend_top + kLine * static_cast<double>(count) + 20;

    const std::pair<double, double> scale = cost_scale(comparison);
    const double lo = scale.first;
    const double hi = scale.second;
    // SVG's y grows downwards, so the value is subtracted from the bottom edge: on a scale of 9 to
    // 31, the cost 31 lies at 50, 20 at 230 and 9 at 410.
    const auto py = [&](double v) { return kTop + kHeight - (v - lo) / (hi - lo) * kHeight; };

    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + num(width) + "\" height=\"" +
                      num(total_height) + "\" viewBox=\"0 0 " + num(width) + " " + num(total_height) +
                      "\" font-family=\"sans-serif\" font-size=\"12\">\n";
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    svg += "<text x=\"" + num(width / 2) + "\" y=\"24\" text-anchor=\"middle\" font-size=\"15\">" + xml_text(title) +
           "</text>\n";
    // What the marks beside the boxes are.
    svg += "<circle cx=\"" + num(kLeft + 6) + "\" cy=\"" + num(kTop - 10) +
           "\" r=\"2.5\" fill=\"#2060a0\" fill-opacity=\"0.7\"/>\n";
    svg += "<text x=\"" + num(kLeft + 14) + "\" y=\"" + num(kTop - 6) + "\" font-size=\"11\">a run's final cost</text>\n";
    svg += fallen_mark(kLeft + 126, kTop - 10);
    svg += "<text x=\"" + num(kLeft + 134) + "\" y=\"" + num(kTop - 6) +
           "\" font-size=\"11\">a run whose best controller fell on the nominal run</text>\n";
    // Axes, ticks and the grid.
    const double right_edge = width - 30;
    svg += "<line x1=\"" + num(kLeft) + "\" y1=\"" + num(kTop) + "\" x2=\"" + num(kLeft) + "\" y2=\"" +
           num(kTop + kHeight) + "\" stroke=\"black\"/>\n";
    svg += "<line x1=\"" + num(kLeft) + "\" y1=\"" + num(kTop + kHeight) + "\" x2=\"" + num(right_edge) + "\" y2=\"" +
           num(kTop + kHeight) + "\" stroke=\"black\"/>\n";
    for (const double t : ticks(Range{lo, hi})) {
        svg += "<line x1=\"" + num(kLeft) + "\" y1=\"" + num(py(t)) + "\" x2=\"" + num(right_edge) + "\" y2=\"" +
               num(py(t)) + "\" stroke=\"#e0e0e0\"/>\n";
        svg += "<text x=\"" + num(kLeft - 6) + "\" y=\"" + num(py(t) + 4) + "\" text-anchor=\"end\">" +
               tick_label(t) + "</text>\n";
    }
    svg += "<text x=\"18\" y=\"" + num(kTop + kHeight / 2) + "\" text-anchor=\"middle\" transform=\"rotate(-90 18 " +
           num(kTop + kHeight / 2) + ")\">" + cost_label(comparison) + "</text>\n";
    if (count == 0) {
        svg += "<text x=\"" + num(width / 2) + "\" y=\"" + num(kTop + kHeight / 2) +
               "\" text-anchor=\"middle\">no finished runs</text>\n";
    }
    for (std::size_t i = 0; i < count; ++i) {
        const SettingCosts& s = comparison.settings[i];
        // The first slot runs from 90 to 200 with its centre at 145. The box sits left of centre,
        // from 115 to 155, which leaves the right side of the slot for the runs' marks.
        const double centre = kLeft + kSlot * (static_cast<double>(i) + 0.5);
        const double box_left = centre - 30, box_right = centre + 10;
        const std::string box_mid = num((box_left + box_right) / 2);
        svg += "<g>\n";
        // The whisker goes in first as one line from best to worst; the filled box drawn later
        // hides its middle part, and the median comes after the box so that it stays visible.
        svg += "<line x1=\"" + box_mid + "\" y1=\"" + num(py(s.costs.front())) + "\" x2=\"" + box_mid + "\" y2=\"" +
               num(py(s.costs.back())) + "\" stroke=\"black\"/>\n";
        for (const double end : {s.costs.front(), s.costs.back()}) {
            svg += "<line x1=\"" + num(box_left + 8) + "\" y1=\"" + num(py(end)) + "\" x2=\"" + num(box_right - 8) +
                   "\" y2=\"" + num(py(end)) + "\" stroke=\"black\"/>\n";
        }
        // The lower quartile has the larger y, so this order of subtraction keeps the height from
        // going negative. Equal quartiles give a height of 0, and the median line still marks the
        // place.
        svg += "<rect x=\"" + num(box_left) + "\" y=\"" + num(py(s.upper_quartile)) + "\" width=\"" +
               num(box_right - box_left) + "\" height=\"" + num(py(s.lower_quartile) - py(s.upper_quartile)) +
               "\" fill=\"#cfe0f5\" stroke=\"black\"/>\n";
        svg += "<line x1=\"" + num(box_left) + "\" y1=\"" + num(py(s.median)) + "\" x2=\"" + num(box_right) +
               "\" y2=\"" + num(py(s.median)) + "\" stroke=\"#c03020\" stroke-width=\"2\"/>\n";
        // The runs beside the box, spread sideways in a fixed pattern so that equal costs stay
        // visible.
        for (std::size_t k = 0; k < s.costs.size(); ++k) {
            // The costs are sorted, so equal ones are neighbours and fall into different columns,
            // at offsets 0, 4, 8, 12 and 16. The sixth run returns to the first column.
            const double x = box_right + 8 + static_cast<double>(k % 5) * 4;
            // The flags are matched to the costs by index, so both must keep the same order; a run
            // beyond the end of the flags is drawn as not fallen.
            if (k < s.fell.size() && s.fell[k]) {
                svg += fallen_mark(x, py(s.costs[k]));
            } else {
                svg += "<circle class=\"run\" cx=\"" + num(x) + "\" cy=\"" + num(py(s.costs[k])) +
                       "\" r=\"2.5\" fill=\"#2060a0\" fill-opacity=\"0.7\"/>\n";
            }
        }
        // The slot shows only the setting's number and its count of runs, such as "2 (10, 3
        // fell)"; the same number leads to the full text in the list below.
        svg += "<text x=\"" + num(centre) + "\" y=\"" + num(kTop + kHeight + 18) + "\" text-anchor=\"middle\">" +
               std::to_string(i + 1) + " (" + std::to_string(s.costs.size()) + fell_count(s) + ")</text>\n";
        svg += "</g>\n";
        svg += "<text x=\"" + num(kLeft) + "\" y=\"" + num(legend_top + kLine * static_cast<double>(i)) + "\">" +
               std::to_string(i + 1) + ": " + xml_text(s.setting.empty() ? "(default)" : s.setting) + "</text>\n";
    }
    return svg + "</svg>\n";
}

}  // namespace fuzzytune
