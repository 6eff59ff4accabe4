/*
 * Builds SVG markup by appending to one string the caller owns. A document starts with open_svg,
 * charts then go in at fixed positions, and the caller closes the root element, since nothing here
 * writes the end tag. A chart passes through a Frame, which maps data values to page coordinates:
 * axes draws the surroundings from it and curve the data, so both must get the same Frame.
 * Coordinates go through num, axis numbers through tick_label. Titles and labels are inserted as
 * markup, so text that comes from input must go through xml_text first.
 */
#include "io/picture/SvgChart.hpp"

#include "base/Messages.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "fuzzy/Membership.hpp"

namespace fuzzytune::picture {

std::string num(double v) {
    // Room for "%.2f" of the largest double. to_chars rounds the exact value to nearest, ties
    // to even, as printf does, and gives the same bytes at a fraction of the cost; the rare
    // value that is not finite keeps printf's spelling.
    char buffer[330];
    if (!std::isfinite(v)) {
        std::snprintf(buffer, sizeof buffer, "%.2f", v);
        return buffer;
    }
    // The result's error code needs no test: the longest output is a sign, 309 digits, a point and
    // two decimals, 313 characters. to_chars writes no terminating NUL, so the string's end has to
    // come from result.ptr.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 2);
    return std::string(buffer, result.ptr);
}

// ticks() reaches its positions by adding steps up, so the one meant as zero can come out near
// 1e-17 and would print as a long exponent. The price is that a real value below 1e-12 in size is
// also labelled 0.
std::string tick_label(double v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", std::fabs(v) < 1e-12 ? 0.0 : v);
    return buffer;
}


Range finite_range(const std::vector<double>& values) {
    bool any = false;
    Range r{0, 1};
    for (double v : values) {
        if (!std::isfinite(v)) {
            continue;
        }
        // The first finite value replaces the starting {0, 1}; without this, data from 5 to 8
        // would get a range stretched down to 0. The starting range is returned when no value is
        // finite, so an empty series still has axes.
        if (!any) {
            r = {v, v};
            any = true;
        }
        r.lo = std::min(r.lo, v);
        r.hi = std::max(r.hi, v);
    }
    // Frame divides by hi - lo, so a zero width must not leave here. A single value 5 is padded by
    // a tenth of itself to {4.5, 5.5}; a single 0 has no size to take a tenth of and becomes {-1,
    // 1}. The negated comparison also catches a NaN width.
    if (!(r.hi - r.lo > 0) || !std::isfinite(r.hi - r.lo)) {
        const double pad = std::isfinite(r.lo) && r.lo != 0 ? std::fabs(r.lo) * 0.1 : 1;
        r = {r.lo - pad, r.hi + pad};
    }
    return r;
}

// Needs hi > lo, because the logarithm of the raw step sets the scale. For {0, 35} the raw step is
// 7 and its power of ten 1; 1, 2 and 5 fall short of 7, so the step is 10 and the ticks are 0, 10,
// 20 and 30.
std::vector<double> ticks(Range r) {
    const double raw = (r.hi - r.lo) / 5;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    double step = power;
    for (double m : {1.0, 2.0, 5.0, 10.0}) {
        step = m * power;
        if (step >= raw) {
            break;
        }
    }
    std::vector<double> out;
    // Starts at the first multiple of the step inside the range. The small tolerance keeps a last
    // tick that rounding has pushed just past hi. The size limit ends the loop even when the step
    // is too small against t for the addition to change it.
    for (double t = std::ceil(r.lo / step) * step; t <= r.hi + step * 1e-9 && out.size() < 20; t += step) {
        out.push_back(t);
    }
    return out;
}


namespace {
// The y axis's tick values: on a logarithmic axis the powers of ten, with 2 and 5 times them,
// then every multiple, when that gives fewer than four labelled ticks.
std::vector<double> y_ticks(const Frame& f) {
    if (!f.log_y) {
        return ticks(f.yr);
    }
    constexpr std::size_t kFewestTicks = 4;
    const std::vector<std::vector<double>> steps = {{1}, {1, 2, 5}, {1, 2, 3, 4, 5, 6, 7, 8, 9}};
    std::vector<double> out;
    // Tries the sparsest set first and keeps the last one even if it is still short of four. With
    // yr {0, 2} the powers give 1, 10 and 100, one too few, so the second pass adds 2, 5, 20 and
    // 50 and stops at seven.
    for (const std::vector<double>& mantissas : steps) {
        out.clear();
        for (double k = std::floor(f.yr.lo); k <= f.yr.hi && out.size() < 40; ++k) {
            for (const double m : mantissas) {
                const double value = m * std::pow(10.0, k);
                // yr holds logarithms while the ticks are plain data values, as Frame::py takes
                // the logarithm itself. The first and last decade usually lie partly outside the
                // range, so each candidate is tested on its own.
                if (std::log10(value) >= f.yr.lo && std::log10(value) <= f.yr.hi) {
                    out.push_back(value);
                }
            }
        }
        if (out.size() >= kFewestTicks) {
            break;
        }
    }
    return out;
}
}  // namespace

void axes(std::string& svg, const Frame& f, const std::string& title, const std::string& x_label,
          const std::string& y_label) {
    svg += "<g class=\"chart\">\n";
    svg += "<text x=\"" + num(f.x) + "\" y=\"" + num(f.y - 8) + "\" class=\"heading\">" + title + "</text>\n";
    svg += "<rect x=\"" + num(f.x) + "\" y=\"" + num(f.y) + "\" width=\"" + num(f.width) + "\" height=\"" +
           num(f.height) + "\" class=\"frame\"/>\n";
    // SVG's y grows downwards, so adding to f.y + f.height moves below the frame: tick marks end 4
    // under it, numbers sit at 16 and the axis label at 32. The caller has to leave that room.
    for (double t : ticks(f.xr)) {
        const double x = f.px(t);
        svg += "<line x1=\"" + num(x) + "\" y1=\"" + num(f.y + f.height) + "\" x2=\"" + num(x) + "\" y2=\"" +
               num(f.y + f.height + 4) + "\" class=\"tick\"/>";
        svg += "<text x=\"" + num(x) + "\" y=\"" + num(f.y + f.height + 16) + "\" class=\"xtick\">" +
               tick_label(t) + "</text>\n";
    }
    for (double t : y_ticks(f)) {
        const double y = f.py(t);
        // One line serves as tick and grid: it starts 4 left of the frame and runs to its right
        // edge. The number's baseline is set 4 lower than the line so that the digits are centred
        // on it.
        svg += "<line x1=\"" + num(f.x - 4) + "\" y1=\"" + num(y) + "\" x2=\"" + num(f.x + f.width) + "\" y2=\"" +
               num(y) + "\" class=\"grid\"/>";
        svg += "<text x=\"" + num(f.x - 7) + "\" y=\"" + num(y + 4) + "\" class=\"ytick\">" + tick_label(t) +
               "</text>\n";
    }
    svg += "<text x=\"" + num(f.x + f.width / 2) + "\" y=\"" + num(f.y + f.height + 32) + "\" class=\"label\">" +
           x_label + "</text>\n";
    svg += "<text transform=\"translate(" + num(f.x - 48) + "," + num(f.y + f.height / 2) +
           ") rotate(-90)\" class=\"label\">" + y_label + "</text>\n";
    svg += "</g>\n";
}

// xs must be at least as long as ys, since the loop runs over ys and reads xs at the same index.
// On a logarithmic axis the ys must be positive: the finite test looks at the value before py
// takes its logarithm.
void curve(std::string& svg, const Frame& f, const std::vector<double>& xs, const std::vector<double>& ys,
           const char* css_class) {
    std::string points;
    // Writes the points gathered so far as one polyline and starts afresh. Doing nothing when
    // there are none keeps a run of several non-finite values, or one at either end, from
    // producing empty elements.
    const auto flush = [&] {
        if (!points.empty()) {
            svg += std::string("<polyline class=\"") + css_class + "\" points=\"" + points + "\"/>\n";
            points.clear();
        }
    };
    for (std::size_t i = 0; i < ys.size(); ++i) {
        if (!std::isfinite(ys[i])) {
            flush();
            continue;
        }
        if (!points.empty()) {
            points += ' ';
        }
        points += num(f.px(xs[i])) + "," + num(f.py(ys[i]));
    }
    flush();
}

// Anchored at its end by the note style, so the text grows leftwards from 6 inside the frame's
// right edge and its length does not matter.
void note_left_out(std::string& svg, const Frame& f, const std::vector<double>& ys) {
    const auto left_out = std::count_if(ys.begin(), ys.end(), [](double v) { return !std::isfinite(v); });
    if (left_out > 0) {
        svg += "<text x=\"" + num(f.x + f.width - 6) + "\" y=\"" + num(f.y + 16) + "\" class=\"note\">" +
               std::to_string(left_out) + " of " + std::to_string(ys.size()) +
               " values not finite (not a number or infinite), left out</text>\n";
    }
}

// Adds a twentieth of the width on each side: {0, 10} becomes {-0.5, 10.5}. A range of zero width
// stays so, which is why finite_range has to come first.
Range padded(Range r) {
    const double pad = (r.hi - r.lo) * 0.05;
    return {r.lo - pad, r.hi + pad};
}

void line_chart(std::string& svg, const Frame& frame, const std::vector<double>& xs, const std::vector<double>& ys,
                const std::string& title, const std::string& x_label, const std::string& y_label,
                const char* css_class) {
    axes(svg, frame, title, x_label, y_label);
    curve(svg, frame, xs, ys, css_class);
    note_left_out(svg, frame, ys);
    // With no values, curve and note_left_out add nothing, so this text is all that fills the
    // frame. The ranges in the frame must be usable even then, as the axes are drawn first.
    if (ys.empty()) {
        svg += "<text x=\"" + num(frame.x + frame.width / 2) + "\" y=\"" + num(frame.y + frame.height / 2) +
               "\" class=\"empty\">no generation finished yet</text>\n";
    }
}

void membership_chart(std::string& svg, double x, double y, const ParameterSet& row, Group g,
                      const std::string& title, const std::string& x_label) {
    const auto breakpoints = group(row, g);
    const std::vector<double> b(breakpoints.begin(), breakpoints.end());
    const bool held_outer_sets = holds_outer_grade(g);
    // finite_range skips breakpoints that are not finite, so the axes can be drawn even when the
    // sets cannot. The margin of 12 percent, {-1, 1} becoming {-1.24, 1.24}, leaves a visible
    // stretch on which the held outer sets run flat.
    Range xr = finite_range(b);
    const double pad = (xr.hi - xr.lo) * 0.12;
    xr = {xr.lo - pad, xr.hi + pad};
    // The grade axis ends at 1.05 rather than 1, which puts the peaks about 6 units under the
    // frame's top edge instead of on it.
    const Frame f{x, y, 210, 130, xr, {0, 1.05}};
    axes(svg, f, title, x_label, "grade");
    const bool finite = std::all_of(b.begin(), b.end(), [](double v) { return std::isfinite(v); });
    if (!finite) {
        svg += "<text x=\"" + num(f.x + 6) + "\" y=\"" + num(f.y + 16) +
               "\" class=\"note\" text-anchor=\"start\">breakpoints not finite, not drawn</text>\n";
        return;
    }
    // Set k rises from b[k] to its peak at b[k + 1] and falls to b[k + 2], so neighbouring sets
    // overlap: the peak of one is the foot of the next. The last set reads up to b[kSetCount + 1].
    for (int k = 0; k < kSetCount; ++k) {
        std::vector<std::pair<double, double>> pts;
        // A held first set runs flat at 1 up to b[0], drops straight to 0 there and then climbs as
        // an ordinary triangle. The last set mirrors this at b[6], its outer foot.
        if (held_outer_sets && k == 0) {
            pts = {{xr.lo, 1}, {b[0], 1}, {b[0], 0}};
        } else {
            pts = {{b[k], 0}};
        }
        pts.push_back({b[k + 1], 1});
        pts.push_back({b[k + 2], 0});
        if (held_outer_sets && k == kSetCount - 1) {
            pts.push_back({b[6], 1});
            pts.push_back({xr.hi, 1});
        }
        std::string points;
        for (const auto& [px, py] : pts) {
            points += (points.empty() ? "" : " ") + num(f.px(px)) + "," + num(f.py(py));
        }
        svg += "<polyline class=\"set set" + std::to_string(k) + "\" points=\"" + points + "\"/>\n";
    }
}

// The extra rules come last in the style element, so they win over a built-in rule of equal
// specificity. The white rectangle is the first shape because SVG paints in document order and
// later shapes must lie on top.
void open_svg(std::string& svg, double width, double height, const std::string& extra_style) {
    svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + num(width) + "\" height=\"" + num(height) +
           "\" viewBox=\"0 0 " + num(width) + " " + num(height) + "\">\n";
    svg += "<style>\n"
           "text { font-family: sans-serif; font-size: 11px; fill: #222; }\n"
           ".title { font-size: 15px; font-weight: bold; }\n"
           ".heading { font-size: 12px; font-weight: bold; }\n"
           ".xtick { text-anchor: middle; } .ytick { text-anchor: end; } .label { text-anchor: middle; }\n"
           ".note { text-anchor: end; fill: #a33; } .empty { text-anchor: middle; fill: #888; }\n"
           ".frame { fill: #fcfcfc; stroke: #999; } .grid { stroke: #e4e4e4; } .tick { stroke: #999; }\n"
           "polyline { fill: none; stroke-width: 1.6; }\n"
           ".cost { stroke: #1f5fa8; } .angle { stroke: #b5461f; }\n"
           ".set0 { stroke: #1f5fa8; } .set1 { stroke: #2e8b57; } .set2 { stroke: #555; }\n"
           ".set3 { stroke: #c77c0e; } .set4 { stroke: #b5461f; }\n" +
           extra_style + "</style>\n";
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
}

// The charts start 290 apart and are 210 wide, which leaves 80 between them for the next chart's
// numbers and upright label. The legend sits 192 below y, clear of the axis labels at 130 + 32 =
// 162.
void membership_charts(std::string& svg, int y, const ParameterSet& row, bool units) {
    membership_chart(svg, 80, y, row, Group::error, "Error sets", units ? "error (rad)" : "breakpoint value");
    membership_chart(svg, 370, y, row, Group::rate, "Rate of error sets",
                     units ? "error rate (rad/s)" : "breakpoint value");
    membership_chart(svg, 660, y, row, Group::output, "Output sets",
                     units ? "output (force settles at 5 x output, N)" : "breakpoint value");
    const std::string legend_y = std::to_string(y + 192);
    const std::string label_y = std::to_string(y + 196);
    svg += "<g class=\"legend\">";
    for (int k = 0; k < kSetCount; ++k) {
        const double lx = 80 + 160 * k;
        svg += "<polyline class=\"set set" + std::to_string(k) + "\" points=\"" + num(lx) + "," + legend_y + " " +
               num(lx + 24) + "," + legend_y + "\"/><text x=\"" + num(lx + 30) + "\" y=\"" + label_y + "\">" + kSetNames[k] +
               (k == 0 ? " (most negative)" : k == kSetCount - 1 ? " (most positive)" : "") + "</text>";
    }
    svg += "</g>\n";
}

namespace {
// The length of the well-formed UTF-8 sequence at `at` of a character XML may hold, or 0.
std::size_t xml_character_at(const std::string& text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xe ? 3 : (lead >> 3) == 0x1e ? 4 : 0;
    if (length == 0 || at + length > text.size()) {
        return 0;
    }
    // The mask strips the length marker from the lead byte: 0x1f for two bytes, 0x0f for three,
    // 0x07 for four. For c3 a9 the lead leaves 3, and 3 << 6 | 0x29 gives 0xe9.
    std::uint32_t code = length == 1 ? lead : lead & (0x7f >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xc0) != 0x80) {
            return 0;
        }
        code = code << 6 | (byte(at + i) & 0x3f);
    }
    // Indexed by length, the smallest code that needs that many bytes. It refuses overlong forms:
    // c0 80 decodes to 0, which is below 0x80.
    const std::uint32_t shortest[] = {0, 0, 0x80, 0x800, 0x10000};
    const bool surrogate = code >= 0xd800 && code <= 0xdfff;
    if (code < shortest[length] || code > 0x10ffff || surrogate || code == 0xfffe || code == 0xffff) {
        return 0;
    }
    return length;
}
}  // namespace

std::string xml_text(const std::string& text) {
    // Control bytes shown as the console shows them (XML holds none of them), bytes that are
    // not UTF-8 as the replacement character.
    const std::string shown = escape_controls(text);
    std::string out;
    for (std::size_t at = 0; at < shown.size();) {
        const std::size_t length = xml_character_at(shown, at);
        if (length == 0) {
            out += "\xef\xbf\xbd";
            // Moves on by one byte only, so a good character right after a broken one survives: c3
            // followed by 'A' gives U+FFFD and then 'A'.
            ++at;
            continue;
        }
        // Looking at the first byte is enough, as the lead byte of a longer sequence is never an
        // ASCII character. The apostrophe stays as it is, so the result fits element text and
        // double-quoted attributes, not single-quoted ones.
        switch (shown[at]) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out.append(shown, at, length);
        }
        at += length;
    }
    return out;
}

}  // namespace fuzzytune::picture
