#include "io/picture/AssessmentPicture.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include "fuzzy/PreparedController.hpp"
#include "io/console/AssessmentText.hpp"
#include "io/picture/SvgChart.hpp"
#include "plant/EachScenario.hpp"
#include "plant/ScenarioMetrics.hpp"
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

// Beyond this many scenarios a chart draws what their curves spread over instead of every
// curve: the median and the 5-95 % band over time (of at most kEnvelopeScenarios of them, every
// k-th), a sample of at most kSampledRuns curves (every k-th) and, numbered as the report
// numbers them, the first kMarkedRuns that fell or did not settle (half each where both have
// that many), so that the file stays a few megabytes and is written in seconds whatever the set.
constexpr std::size_t kMaxDrawnRuns = 200;
constexpr std::size_t kSampledRuns = 100;
constexpr std::size_t kMarkedRuns = 20;
constexpr std::size_t kEnvelopeScenarios = 10000;
constexpr int kEnvelopePoints = 400;

const char* const kStyle =
    ".band { fill: #2e8b57; fill-opacity: 0.25; stroke: #2e8b57; stroke-dasharray: 4 3; }\n"
    ".limit { stroke: #b8860b; stroke-width: 1.5; stroke-dasharray: 8 4; }\n"
    ".run { stroke: #1f5fa8; stroke-opacity: 0.35; stroke-width: 0.8; }\n"
    // A few scenarios are told apart by colour, with a legend; after .run, so that they win.
    ".named0 { stroke: #1f77b4; } .named1 { stroke: #ff7f0e; } .named2 { stroke: #2ca02c; }\n"
    ".named3 { stroke: #9467bd; } .named4 { stroke: #8c564b; } .named5 { stroke: #e377c2; }\n"
    ".named6 { stroke: #7f7f7f; } .named7 { stroke: #17becf; }\n"
    ".named { stroke-opacity: 0.9; stroke-width: 1.2; }\n"
    ".nominal { stroke: #b5461f; stroke-width: 2.2; }\n"
    ".path { stroke: #111; stroke-width: 1.4; }\n"
    ".spread { fill: #1f5fa8; fill-opacity: 0.18; stroke: none; }\n"
    ".median { stroke: #1f5fa8; stroke-width: 1.8; }\n"
    ".fell { stroke: #c0392b; stroke-opacity: 0.6; stroke-width: 0.8; }\n"
    ".unsettled { stroke: #e67e22; stroke-opacity: 0.8; stroke-width: 0.9; }\n"
    ".mark { font-size: 10px; font-weight: bold; } .mark-fell { fill: #c0392b; } .mark-unsettled { fill: #d35400; }\n"
    ".marked-list { font-size: 10px; }\n";

// One series of a run, thinned to at most kMaxCurvePoints, with its times.
struct Series {
    std::vector<double> t;
    std::vector<double> angle;
    std::vector<double> force;
};

Series thinned(const StepRecord& steps, long curves) {
    const long n = steps.steps;
    const long budget = std::max(kMinCurvePoints, std::min(kMaxCurvePoints, kChartPoints / std::max(1L, curves)));
    const long stride = (n + budget - 1) / budget;
    Series s;
    for (long k = stride - 1; k < n; k += stride) {
        s.t.push_back(static_cast<double>(k + 1) * kStep);
        s.angle.push_back(steps.angle[k]);
        s.force.push_back(steps.force[k]);
    }
    return s;
}

// Every k-th of n, at most `most` of them.
std::vector<std::size_t> every_kth(std::size_t n, std::size_t most) {
    const std::size_t stride = (n + most - 1) / most;
    std::vector<std::size_t> picked;
    for (std::size_t i = 0; i < n; i += stride) {
        picked.push_back(i);
    }
    return picked;
}

// What a chart of many scenarios shows of them: per time point the 5 %, 50 % and 95 % values
// (nearest rank over the scenarios that run that long and stay finite).
struct Envelope {
    std::vector<double> t, low, median, high;
};

// The values of one run at the envelope's time points, NaN past its end.
std::vector<double> at_points(const StepRecord& steps, const double* StepRecord::*values, double longest) {
    std::vector<double> out(kEnvelopePoints, std::nan(""));
    const long n = steps.steps;
    for (int j = 0; j < kEnvelopePoints; ++j) {
        const long k = std::lround((j + 1) * longest / kEnvelopePoints / kStep) - 1;
        if (k >= 0 && k < n) {
            out[static_cast<std::size_t>(j)] = (steps.*values)[k];
        }
    }
    return out;
}

Envelope envelope_of(const std::vector<std::vector<double>>& runs, double longest) {
    Envelope e;
    std::vector<double> column;
    for (int j = 0; j < kEnvelopePoints; ++j) {
        column.clear();
        for (const std::vector<double>& run : runs) {
            if (std::isfinite(run[static_cast<std::size_t>(j)])) {
                column.push_back(run[static_cast<std::size_t>(j)]);
            }
        }
        if (column.empty()) {
            continue;
        }
        std::sort(column.begin(), column.end());
        const auto rank = [&](double p) {
            const std::size_t r = static_cast<std::size_t>(std::ceil(p * static_cast<double>(column.size())));
            return column[std::max<std::size_t>(r, 1) - 1];
        };
        e.t.push_back((j + 1) * longest / kEnvelopePoints);
        e.low.push_back(rank(0.05));
        e.median.push_back(rank(0.5));
        e.high.push_back(rank(0.95));
    }
    return e;
}

// How a scenario ended, where the caller knows it already.
enum class Outcome : char { settled, unsettled, fell };

// A scenario that fell or did not settle, drawn with its number (the report's, from 1).
struct Marked {
    Series series;
    std::size_t number = 0;
    bool fell = false;
};

// The curves a chart of many scenarios draws, and the spread of all of them.
struct ManyRuns {
    std::size_t count = 0;      // scenarios in the set
    std::size_t measured = 0;   // scenarios the envelope is taken over
    std::size_t sampled = 0;    // curves drawn as a sample
    std::size_t fell = 0;       // of the scenarios whose outcome is known or run
    std::size_t unsettled = 0;  // likewise: did not fall, did not settle
    std::vector<Marked> marked;  // in number order
    Envelope angle, force;
};

// The first of `fell` and `unsettled` (ascending numbers) to mark: kMarkedRuns in all, half
// each unless one has fewer.
std::vector<std::size_t> to_mark(const std::vector<std::size_t>& fell, const std::vector<std::size_t>& unsettled) {
    const std::size_t take_fell =
        std::min(fell.size(), std::max(kMarkedRuns / 2, kMarkedRuns - std::min(kMarkedRuns, unsettled.size())));
    const std::size_t take_unsettled = std::min(unsettled.size(), kMarkedRuns - take_fell);
    std::vector<std::size_t> out(fell.begin(), fell.begin() + static_cast<long>(take_fell));
    out.insert(out.end(), unsettled.begin(), unsettled.begin() + static_cast<long>(take_unsettled));
    std::sort(out.begin(), out.end());
    return out;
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

void spread_area(std::string& svg, const Frame& f, const Envelope& e) {
    if (e.t.empty()) {
        return;
    }
    std::string points;
    for (std::size_t i = 0; i < e.t.size(); ++i) {
        points += (points.empty() ? "" : " ") + num(f.px(e.t[i])) + "," + num(f.py(e.high[i]));
    }
    for (std::size_t i = e.t.size(); i-- > 0;) {
        points += " " + num(f.px(e.t[i])) + "," + num(f.py(e.low[i]));
    }
    svg += "<polygon class=\"spread\" points=\"" + points + "\"/>\n";
}

// Each marked run's number where its curve leaves the frame or ends, and below the chart the
// numbers in a line, as the report's # column gives them.
void marked_numbers(std::string& svg, const Frame& f, const ManyRuns& many, std::vector<double> Series::*values) {
    std::string fell, unsettled;
    std::size_t fell_drawn = 0, unsettled_drawn = 0;
    std::vector<std::pair<double, double>> placed;
    // The nearest free place to (x, y) for a number about 20 x 10 px: below, above, then to the left.
    const auto free_place = [&](double x, double y) {
        for (int column = 0; column < 4; ++column) {
            for (const int row : {0, 1, -1, 2, -2, 3, -3, 4, -4}) {
                const double cx = x - 22.0 * column;
                const double cy = y + 11.0 * row;
                const bool inside = cy >= f.y + 10 && cy <= f.y + f.height - 2;
                const bool clear = std::none_of(placed.begin(), placed.end(), [&](const std::pair<double, double>& p) {
                    return std::fabs(p.first - cx) < 21 && std::fabs(p.second - cy) < 10.5;
                });
                if (inside && clear) {
                    return std::pair<double, double>{cx, cy};
                }
            }
        }
        return std::pair<double, double>{x, y};
    };
    for (const Marked& run : many.marked) {
        const std::vector<double>& v = run.series.*values;
        std::size_t at = 0;
        while (at + 1 < v.size() && std::isfinite(v[at + 1]) && f.yr.lo <= v[at + 1] && v[at + 1] <= f.yr.hi) {
            ++at;
        }
        if (!v.empty()) {
            const auto [x, y] = free_place(
                std::clamp(f.px(run.series.t[at]) + 2, f.x + 2, f.x + f.width - 24),
                std::clamp(std::isfinite(v[at]) ? f.py(v[at]) - 2 : f.y + 10, f.y + 10, f.y + f.height - 2));
            placed.push_back({x, y});
            svg += "<text x=\"" + num(x) + "\" y=\"" + num(y) + "\" class=\"mark " +
                   (run.fell ? "mark-fell" : "mark-unsettled") + "\">" + std::to_string(run.number) + "</text>\n";
        }
        std::string& list = run.fell ? fell : unsettled;
        list += (list.empty() ? "" : ", ") + std::to_string(run.number);
        ++(run.fell ? fell_drawn : unsettled_drawn);
    }
    const auto part = [](const char* what, std::size_t drawn, std::size_t all, const std::string& list) {
        std::string text = std::to_string(all) + " " + what;
        if (drawn > 0) {
            text += drawn < all ? " (the first " + std::to_string(drawn) + ": " + list + ")" : " (" + list + ")";
        }
        return text;
    };
    // Two lines below the axis label.
    svg += "<text x=\"" + num(f.x) + "\" y=\"" + num(f.y + f.height + 46) + "\" class=\"marked-list\">" +
           part("fell", fell_drawn, many.fell, fell) + ", dark red, numbered as in the report</text>\n";
    svg += "<text x=\"" + num(f.x) + "\" y=\"" + num(f.y + f.height + 57) + "\" class=\"marked-list\">" +
           part("not settled", unsettled_drawn, many.unsettled, unsettled) + ", orange</text>\n";
}

// The curves of a set small enough to name each scenario in a legend.
constexpr std::size_t kMaxNamedRuns = 8;
const char* const kNamedClasses[kMaxNamedRuns] = {"run named named0", "run named named1", "run named named2",
                                                 "run named named3", "run named named4", "run named named5",
                                                 "run named named6", "run named named7"};

void runs_chart(std::string& svg, const Frame& f, const std::string& id, const std::vector<Series>& runs,
                const Series& nominal, std::vector<double> Series::*values, const std::string& title,
                const std::string& y_label, double band, const ManyRuns* many = nullptr,
                const Envelope* spread = nullptr, bool named = false) {
    axes(svg, f, title, "time (s)", y_label);
    clip_path(svg, id, f);
    svg += "<g clip-path=\"url(#" + id + ")\">\n";
    if (band > 0) {
        const double top = f.py(band);
        const double bottom = f.py(-band);
        svg += "<rect class=\"band\" x=\"" + num(f.x) + "\" y=\"" + num(top) + "\" width=\"" + num(f.width) +
               "\" height=\"" + num(bottom - top) + "\"/>\n";
    }
    if (spread != nullptr) {
        spread_area(svg, f, *spread);
    }
    for (std::size_t i = 0; i < runs.size(); ++i) {
        curve(svg, f, runs[i].t, runs[i].*values, named ? kNamedClasses[i] : "run");
    }
    if (many != nullptr) {
        curve(svg, f, spread->t, spread->median, "median");
        for (const Marked& run : many->marked) {
            curve(svg, f, run.series.t, run.series.*values, run.fell ? "fell" : "unsettled");
        }
    }
    curve(svg, f, nominal.t, nominal.*values, "nominal");
    svg += "</g>\n";
    if (many != nullptr) {
        marked_numbers(svg, f, *many, values);
    }
    std::string note = std::to_string(runs.size()) + (named ? " scenarios (named below)" : " scenarios (blue)") +
                       ", the nominal run (red)";
    if (many != nullptr) {
        // What fell and what did not settle is said below the chart, beside their numbers.
        note = std::to_string(many->count) + " scenarios: median and 5-95 % of " + std::to_string(many->measured) +
               " (blue), " + std::to_string(many->sampled) + " drawn; nominal (red)";
    }
    svg += "<text x=\"" + num(f.x + f.width - 6) + "\" y=\"" + num(f.y - 8) +
           "\" class=\"note\" style=\"fill: #555\">" + note + (band > 0 ? ", band shaded" : "") + "</text>\n";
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

// The part of `full` (the breakpoints' range) that the nominal run's `values` visit, with a
// margin of a quarter of their span; `full` itself when they visit more than half of it.
Range visited_range(const Range& full, const std::vector<double>& values) {
    const Range seen = finite_range(values);
    const double span = std::max(seen.hi - seen.lo, 1e-3);
    const Range zoomed{seen.lo - 0.25 * span, seen.hi + 0.25 * span};
    if (!(zoomed.hi - zoomed.lo < 0.5 * (full.hi - full.lo))) {
        return full;
    }
    return zoomed;
}

// Beside a surface zoomed in on where the run goes: the whole breakpoint range as a small
// frame with the zoomed part outlined in it, and in words.
void zoom_inset(std::string& svg, double x, const Frame& f, const Range& full, const Range& full_rate) {
    const auto short_text = [](double v) {
        char text[32];
        std::snprintf(text, sizeof text, "%.3g", v);
        return std::string(text);
    };
    const std::string lines[] = {"zoomed on the nominal", "run: the black box in", "the whole range",
                                 "error " + short_text(full.lo) + " to " + short_text(full.hi),
                                 "rate " + short_text(full_rate.lo) + " to " + short_text(full_rate.hi)};
    for (int i = 0; i < 5; ++i) {
        const double y = f.y + 78 + 16 * i + (i >= 3 ? 42 : 0);
        svg += "<text x=\"" + num(x) + "\" y=\"" + num(y) + "\" class=\"surface-range\">" + xml_text(lines[i]) + "</text>\n";
    }
    const Frame inset{x, f.y + 116, 110, 34, full, full_rate};
    // At least 3 px each way, so that a small zoomed part still shows.
    const double left = std::clamp(inset.px(f.xr.lo), inset.x, inset.x + inset.width - 3);
    const double right = std::clamp(inset.px(f.xr.hi), left + 3, inset.x + inset.width);
    const double top = std::clamp(inset.py(f.yr.hi), inset.y, inset.y + inset.height - 3);
    const double bottom = std::clamp(inset.py(f.yr.lo), top + 3, inset.y + inset.height);
    svg += "<rect class=\"inset-range\" x=\"" + num(inset.x) + "\" y=\"" + num(inset.y) + "\" width=\"" + num(inset.width) +
           "\" height=\"" + num(inset.height) + "\" fill=\"#f0f0f0\" stroke=\"#999\"/>\n";
    svg += "<rect class=\"inset-zoom\" x=\"" + num(left) + "\" y=\"" + num(top) + "\" width=\"" + num(right - left) +
           "\" height=\"" + num(bottom - top) + "\" fill=\"#111\" stroke=\"#111\"/>\n";
}

void surface_chart(std::string& svg, const Frame& f, const PreparedController& controller,
                   const ScenarioSteps& nominal, const Range& full, const Range& full_rate) {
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
    if (full.lo != f.xr.lo || full.hi != f.xr.hi || full_rate.lo != f.yr.lo || full_rate.hi != f.yr.hi) {
        zoom_inset(svg, bar_x + 70, f, full, full_rate);
    }
}
// The runs of a set of more than kMaxDrawnRuns scenarios that a chart draws: `fell(i)` says
// whether scenario i fell where that is known before it is run again (else it is measured).
struct ManyDrawn {
    ManyRuns many;
    std::vector<Series> sampled;
    double longest = 0;
};

ManyDrawn many_runs(const ParameterSet& row, const std::vector<Scenario>& scenarios,
                    const std::vector<Outcome>* known, double band, const InParts& in_parts, ControllerKind kind) {
    const std::size_t n = scenarios.size();
    ManyDrawn d;
    d.many.count = n;
    for (const Scenario& scenario : scenarios) {
        d.longest = std::max(d.longest, static_cast<double>(scenario_steps(scenario.duration)) * kStep);
    }
    const std::vector<std::size_t> measured = every_kth(n, kEnvelopeScenarios);
    const std::vector<std::size_t> traced = every_kth(n, kSampledRuns);
    std::vector<std::size_t> marked;
    if (known != nullptr) {
        std::vector<std::size_t> fell, unsettled;
        for (std::size_t i = 0; i < n; ++i) {
            if ((*known)[i] != Outcome::settled) {
                ((*known)[i] == Outcome::fell ? fell : unsettled).push_back(i);
            }
        }
        d.many.fell = fell.size();
        d.many.unsettled = unsettled.size();
        marked = to_mark(fell, unsettled);
    }
    // What to run again, in index order, and what each is run for.
    std::vector<std::size_t> chosen(measured);
    chosen.insert(chosen.end(), traced.begin(), traced.end());
    chosen.insert(chosen.end(), marked.begin(), marked.end());
    std::sort(chosen.begin(), chosen.end());
    chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
    std::vector<Scenario> again;
    again.reserve(chosen.size());
    for (std::size_t i : chosen) {
        again.push_back(scenarios[i]);
    }
    const long curves = static_cast<long>(kSampledRuns + kMarkedRuns);
    const auto is = [](const std::vector<std::size_t>& list, std::size_t i) {
        return std::binary_search(list.begin(), list.end(), i);
    };
    std::vector<std::vector<double>> angles(chosen.size()), forces(chosen.size());
    std::vector<Series> series(chosen.size());
    std::vector<Outcome> outcome(chosen.size(), Outcome::settled);
    for_each_scenario(
        row, again,
        [&](std::size_t k, const StepRecord& steps) {
            const std::size_t i = chosen[k];
            if (known != nullptr) {
                outcome[k] = (*known)[i];
            } else {
                const ScenarioMetrics m = measure(steps.angle, steps.force, steps.steps, band);
                outcome[k] = m.fell ? Outcome::fell : m.settled ? Outcome::settled : Outcome::unsettled;
            }
            if (is(measured, i)) {
                angles[k] = at_points(steps, &StepRecord::angle, d.longest);
                forces[k] = at_points(steps, &StepRecord::force, d.longest);
            }
            if (is(traced, i) || outcome[k] != Outcome::settled) {
                series[k] = thinned(steps, curves);
            }
        },
        in_parts, kind);
    if (known == nullptr) {
        // Known only for the scenarios run again.
        std::vector<std::size_t> fell, unsettled;
        for (std::size_t k = 0; k < chosen.size(); ++k) {
            if (outcome[k] != Outcome::settled) {
                (outcome[k] == Outcome::fell ? fell : unsettled).push_back(chosen[k]);
            }
        }
        d.many.fell = fell.size();
        d.many.unsettled = unsettled.size();
        marked = to_mark(fell, unsettled);
    }
    std::vector<std::vector<double>> angle_runs, force_runs;
    for (std::size_t k = 0; k < chosen.size(); ++k) {
        const std::size_t i = chosen[k];
        if (is(measured, i)) {
            angle_runs.push_back(std::move(angles[k]));
            force_runs.push_back(std::move(forces[k]));
        }
        if (is(traced, i)) {
            d.sampled.push_back(series[k]);
        }
        if (is(marked, i)) {
            d.many.marked.push_back(Marked{std::move(series[k]), i + 1, outcome[k] == Outcome::fell});
        }
    }
    d.many.measured = measured.size();
    d.many.sampled = d.sampled.size();
    d.many.angle = envelope_of(angle_runs, d.longest);
    d.many.force = envelope_of(force_runs, d.longest);
    return d;
}

// The range of a chart of many runs: the spread, the sample that did not fall and the band.
Range many_range(const ManyDrawn& d, std::vector<double> Series::*values, const Envelope& e, std::vector<double> also) {
    also.insert(also.end(), e.low.begin(), e.low.end());
    also.insert(also.end(), e.high.begin(), e.high.end());
    return kept_range(d.sampled, std::vector<bool>(d.sampled.size(), false), values, also);
}
}  // namespace

void scenario_angle_chart(std::string& svg, double y, double height, const ParameterSet& row,
                          const std::vector<Scenario>& scenarios, double band, ControllerKind kind) {
    const PreparedController controller(row, kind);
    if (scenarios.size() > kMaxDrawnRuns) {
        const ManyDrawn d = many_runs(row, scenarios, nullptr, band, in_one_part, kind);
        ScenarioSteps nominal_steps;
        simulate_scenario(controller, Scenario{}, nominal_steps);
        const Series nominal = thinned(step_record(nominal_steps), 1);
        const double longest = std::max(d.longest, static_cast<double>(nominal_steps.size()) * kStep);
        const Frame frame{80, y, 790, height, {0, longest}, many_range(d, &Series::angle, d.many.angle, {band, -band})};
        runs_chart(svg, frame, "scenario-angle-clip", d.sampled, nominal, &Series::angle,
                   "Best individual's angle in every scenario", "angle (rad)", band, &d.many,
                   &d.many.angle);
        return;
    }
    ScenarioSteps steps;
    std::vector<Series> runs;
    std::vector<bool> fell;
    double longest = 0;
    for (const Scenario& scenario : scenarios) {
        simulate_scenario(controller, scenario, steps);
        runs.push_back(thinned(step_record(steps), static_cast<long>(scenarios.size())));
        fell.push_back(measure(steps, band).fell);
        longest = std::max(longest, static_cast<double>(steps.size()) * kStep);
    }
    ScenarioSteps nominal_steps;
    simulate_scenario(controller, Scenario{}, nominal_steps);
    const Series nominal = thinned(step_record(nominal_steps), 1);
    longest = std::max(longest, static_cast<double>(nominal_steps.size()) * kStep);
    const Frame frame{80, y, 790, height, {0, longest}, kept_range(runs, fell, &Series::angle, {band, -band})};
    runs_chart(svg, frame, "scenario-angle-clip", runs, nominal, &Series::angle,
               "Best individual's angle in every scenario", "angle (rad)", band);
}

const char* const kScenarioChartStyle = kStyle;

std::string render_assessment_picture(const ParameterSet& row, const std::vector<Scenario>& scenarios,
                                      const Assessment& assessment, const std::string& title,
                                      const InParts& in_parts, ControllerKind kind) {
    const PreparedController controller(row, kind);
    const double band = assessment.band;
    std::vector<Series> runs;
    std::vector<bool> fell;
    double longest = 0;
    std::optional<ManyDrawn> many;
    if (scenarios.size() > kMaxDrawnRuns) {
        std::vector<Outcome> outcomes;
        for (const ScenarioMetrics& m : assessment.metrics) {
            fell.push_back(m.fell);
            outcomes.push_back(m.fell ? Outcome::fell : m.settled ? Outcome::settled : Outcome::unsettled);
        }
        many = many_runs(row, scenarios, &outcomes, band, in_parts, kind);
        longest = many->longest;
    } else {
        runs.resize(scenarios.size());
        std::vector<long> lengths(scenarios.size());
        for_each_scenario(
            row, scenarios,
            [&](std::size_t i, const StepRecord& steps) {
                runs[i] = thinned(steps, static_cast<long>(scenarios.size()));
                lengths[i] = steps.steps;
            },
            in_parts, kind);
        for (std::size_t i = 0; i < scenarios.size(); ++i) {
            fell.push_back(assessment.metrics[i].fell);
            longest = std::max(longest, static_cast<double>(lengths[i]) * kStep);
        }
    }
    ScenarioSteps nominal_steps;
    simulate_scenario(controller, Scenario{}, nominal_steps);
    const Series nominal = thinned(step_record(nominal_steps), 1);
    longest = std::max(longest, static_cast<double>(nominal_steps.size()) * kStep);

    std::string svg;
    svg.reserve(65536 + static_cast<std::size_t>(2 * kChartPoints * 12));
    // 1000 px tall, to fit a window of that height.
    open_svg(svg, 900, 1000, kStyle);
    svg += "<text x=\"20\" y=\"26\" class=\"title\">" + xml_text(title) + "</text>\n";
    svg += "<text x=\"20\" y=\"44\">" + xml_text(assessment_headline(assessment)) + ", band " +
           tick_label(assessment.band) + " rad</text>\n";
    const Range angle_range = many ? many_range(*many, &Series::angle, many->many.angle, {band, -band})
                                   : kept_range(runs, fell, &Series::angle, {band, -band});
    // The largest force limit of the set, drawn at plus and minus: the runs clamp at it.
    std::optional<double> limit;
    for (const Scenario& s : scenarios) {
        if (s.force_limit && (!limit || *s.force_limit > *limit)) {
            limit = s.force_limit;
        }
    }
    const std::vector<double> limits = limit ? std::vector<double>{*limit, -*limit} : std::vector<double>{};
    const Range force_range = many ? many_range(*many, &Series::force, many->many.force, limits)
                                   : kept_range(runs, fell, &Series::force, limits);
    const std::vector<Series>& drawn = many ? many->sampled : runs;
    const ManyRuns* spread = many ? &many->many : nullptr;
    const bool named = !many && scenarios.size() >= 2 && scenarios.size() <= kMaxNamedRuns;
    const Frame angle_frame{80, 80, 790, 160, {0, longest}, angle_range};
    runs_chart(svg, angle_frame, "angle-clip", drawn, nominal, &Series::angle, "Pole angle", "angle (rad)", band,
               spread, spread ? &spread->angle : nullptr, named);
    const Frame force_frame{80, 320, 790, 160, {0, longest}, force_range};
    runs_chart(svg, force_frame, "force-clip", drawn, nominal, &Series::force, "Force on the cart", "force (N)", 0,
               spread, spread ? &spread->force : nullptr, named);
    if (named) {
        // Between the force chart's axis label and the surface's heading.
        svg += "<g class=\"legend\">";
        for (std::size_t i = 0; i < scenarios.size(); ++i) {
            const double x = 80 + 98.0 * static_cast<double>(i);
            std::string name = scenarios[i].name.substr(0, 14);
            const std::string y = num(force_frame.y + force_frame.height + 42);
            svg += "<polyline class=\"" + std::string(kNamedClasses[i]) + "\" points=\"" + num(x) + "," + y + " " + num(x + 16) +
                   "," + y + "\"/><text x=\"" + num(x + 20) + "\" y=\"" + num(force_frame.y + force_frame.height + 46) +
                   "\" style=\"font-size: 10px\">" + xml_text(name) +
                   "</text>";
        }
        svg += "</g>\n";
    }
    if (limit) {
        for (const double at : limits) {
            svg += "<line class=\"limit\" x1=\"" + num(force_frame.x) + "\" y1=\"" + num(force_frame.py(at)) + "\" x2=\"" +
                   num(force_frame.x + force_frame.width) + "\" y2=\"" + num(force_frame.py(at)) + "\"/>\n";
        }
        svg += "<text x=\"" + num(force_frame.x + force_frame.width - 6) + "\" y=\"" + num(force_frame.py(*limit) + 14) +
               "\" class=\"note\" style=\"fill: #b8860b\">force limit " + tick_label(*limit) + " N</text>\n";
    }
    const bool sets = kind.plain_fuzzy();
    // Without sets the surface covers what the nominal run visits.
    const Range unbounded{-1e300, 1e300};
    const Range full_error = sets ? group_range(row, Group::error) : visited_range(unbounded, nominal_steps.error);
    const Range full_rate =
        sets ? group_range(row, Group::rate) : visited_range(unbounded, nominal_steps.error_rate);
    const Frame surface_frame{80, 560, 600, 180, visited_range(full_error, nominal_steps.error),
                              visited_range(full_rate, nominal_steps.error_rate)};
    surface_chart(svg, surface_frame, controller, nominal_steps, full_error, full_rate);
    if (controller.uses_estimate()) {
        // The output takes a third signal; the surface is its section at rest.
        svg += "<text x=\"" + num(surface_frame.x + surface_frame.width) + "\" y=\"" + num(surface_frame.y - 8) +
               "\" class=\"note\" style=\"text-anchor: end\">at an own-output estimate of 0 N</text>\n";
    }
    if (sets) {
        membership_charts(svg, 800, row, true);
    }
    svg += "</svg>\n";
    return svg;
}

}  // namespace fuzzytune
