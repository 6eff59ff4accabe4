#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "fuzzy/ParameterSet.hpp"

namespace fuzzytune::picture {

// The pieces the SVG pictures are drawn with.

// A coordinate with two decimals.
std::string num(double v);
// An axis tick's label, "%g" (a rounding residue near zero shows as 0).
std::string tick_label(double v);

struct Range {
    double lo;
    double hi;
};

// Tick positions 1, 2 or 5 times a power of ten apart, about five across the range.
std::vector<double> ticks(Range r);

// The range of the finite values, widened when it is empty or a single point.
Range finite_range(const std::vector<double>& values);
// Room above and below the curve, so that its extremes do not run along the frame.
Range padded(Range r);
// Tick positions 1, 2 or 5 times a power of ten apart, about five across the range.
std::vector<double> ticks(Range r);

// A chart area in the document with its data ranges. On a logarithmic y axis, `yr` holds
// the decimal logarithms of the range.
struct Frame {
    double x, y, width, height;
    Range xr, yr;
    bool log_y = false;

    double px(double v) const { return x + (v - xr.lo) / (xr.hi - xr.lo) * width; }
    double py(double v) const {
        const double t = log_y ? std::log10(v) : v;
        return y + height - (t - yr.lo) / (yr.hi - yr.lo) * height;
    }
};

// Frame, ticks, grid, heading and axis labels of a chart.
void axes(std::string& svg, const Frame& f, const std::string& title, const std::string& x_label,
          const std::string& y_label);
// Polylines through the finite points (x_i, y_i); a value that is not finite breaks the line.
void curve(std::string& svg, const Frame& f, const std::vector<double>& xs, const std::vector<double>& ys,
           const char* css_class);
// A note in the corner counting the values that are not finite, when there are any.
void note_left_out(std::string& svg, const Frame& f, const std::vector<double>& ys);
// Axes, curve and note; an empty series says that no generation has finished yet.
void line_chart(std::string& svg, const Frame& frame, const std::vector<double>& xs, const std::vector<double>& ys,
                const std::string& title, const std::string& x_label, const std::string& y_label,
                const char* css_class);
// Five triangles from seven breakpoints; an input's outer sets stay at 1 beyond the outer foot.
void membership_chart(std::string& svg, double x, double y, const ParameterSet& row, Group g,
                      const std::string& title, const std::string& x_label);
// The document's opening: declaration, size, styles (with `extra_style` rules at their end)
// and background.
void open_svg(std::string& svg, double width, double height, const std::string& extra_style = "");
// The three membership charts at `y` with the set legend below them; with `units`, the axes
// say what the breakpoints measure.
void membership_charts(std::string& svg, int y, const ParameterSet& row, bool units = false);
// Text from input as XML text: the XML special characters as entities, control bytes written
// out as the console's messages write them (\x1b), bytes that are not UTF-8 or no character
// XML may hold as U+FFFD. The one escape of every text a picture shows.
std::string xml_text(const std::string& text);

}  // namespace fuzzytune::picture
