/*
 * Groups the runs of a summary by setting and shows how their final costs spread. compare_runs
 * drops the runs that cannot be compared, gathers costs and verdicts by setting, then sorts both
 * together and takes the quartiles. comparison_table reads the best and worst cost from the two
 * ends, so it relies on that sorting and on no setting being empty.
 */
#include "io/summary/Comparison.hpp"

#include "base/Messages.hpp"

#include <algorithm>
#include <cstdint>
#include <set>
#include <utility>
#include <cmath>
#include <cstdio>

#include "base/FixedFormat.hpp"

namespace fuzzytune {

namespace {
// The quantile at `p` of ascending `values`, interpolated between neighbouring values.
double quantile(const std::vector<double>& values, double p) {
    // Needs at least one value. For 1, 2, 4, 8 and p = 0.25 the place is 0.75, between the first
    // two values, and the result is 1 + (2 - 1) * 0.75 = 1.75.
    const double at = p * static_cast<double>(values.size() - 1);
    const std::size_t below = static_cast<std::size_t>(std::floor(at));
    // At the last value there is no neighbour above, so the index stays within the list.
    const std::size_t above = std::min(below + 1, values.size() - 1);
    const double part = at - static_cast<double>(below);
    if (part == 0) {
        return values[below];
    }
    const double between = values[below] + (values[above] - values[below]) * part;
    // Neighbours further apart than a double measures: the same step in halves.
    if (std::isfinite(between)) {
        return between;
    }
    // From -1.5e308 to 1.5e308 the difference overflows to infinity. Halved first it is 1.5e308;
    // at part 0.5 each half step is 7.5e307, and two of them lead to 0.
    const double half = (values[above] / 2 - values[below] / 2) * part;
    return values[below] + half + half;
}

std::string right(const std::string& text, std::size_t width) {
    // A text wider than its column is kept whole and pushes the rest of the line to the right.
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}
}  // namespace

Comparison compare_runs(const std::vector<SummaryEntry>& entries) {
    Comparison comparison;
    std::set<std::pair<std::string, std::uint32_t>> runs_seen;
    for (const SummaryEntry& entry : entries) {
        // The test for a missing cost comes before the one that reads it.
        if (entry.stopped_by.compare(0, 3, "SIG") == 0 || !entry.final_cost || !std::isfinite(*entry.final_cost)) {
            ++comparison.left_out;
            continue;
        }
        auto group = std::find_if(comparison.settings.begin(), comparison.settings.end(),
                                  [&](const SettingCosts& s) { return s.setting == entry.setting; });
        if (group == comparison.settings.end()) {
            comparison.settings.push_back({entry.setting, {}, {}});
            // push_back may move the elements, so the iterator is taken anew.
            group = comparison.settings.end() - 1;
        }
        group->costs.push_back(*entry.final_cost);
        group->fell.push_back(entry.fell);
        // A repeated run is counted but its cost stays in the group, so it weighs twice in the
        // quartiles.
        if (!runs_seen.insert({entry.setting, entry.seed}).second) {
            ++comparison.repeats;
        }
    }
    for (SettingCosts& s : comparison.settings) {
        // Ascending costs, each with its verdict; equal costs keep the summary's order.
        std::vector<std::size_t> order(s.costs.size());
        // Indexes are sorted instead of costs, so that one order can rearrange both lists and each
        // verdict stays beside its cost.
        for (std::size_t i = 0; i < order.size(); ++i) {
            order[i] = i;
        }
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return s.costs[a] < s.costs[b]; });
        std::vector<double> costs;
        std::vector<bool> fell;
        for (const std::size_t i : order) {
            costs.push_back(s.costs[i]);
            fell.push_back(s.fell[i]);
        }
        s.costs = std::move(costs);
        s.fell = std::move(fell);
        s.lower_quartile = quantile(s.costs, 0.25);
        s.median = quantile(s.costs, 0.5);
        s.upper_quartile = quantile(s.costs, 0.75);
    }
    return comparison;
}

std::string comparison_table(const Comparison& comparison) {
    constexpr std::size_t kWidth = 13;
    std::string text = right("runs", 5);
    for (const char* heading : {"best", "lower quart.", "median", "upper quart.", "worst"}) {
        text += right(heading, kWidth + 1);
    }
    text += "  setting\n";
    for (const SettingCosts& s : comparison.settings) {
        text += right(std::to_string(s.costs.size()), 5);
        // A setting is created together with its first cost, so front and back exist.
        for (const double value : {s.costs.front(), s.lower_quartile, s.median, s.upper_quartile, s.costs.back()}) {
            text += " " + right(format_fixed(value), kWidth);
        }
        // The setting is read from a file that anyone may have written into.
        text += "  " + (s.setting.empty() ? std::string("(default)") : escape_controls(s.setting)) + "\n";
    }
    return text;
}

}  // namespace fuzzytune
