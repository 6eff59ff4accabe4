// The C exports in fixed point (--export-c FILE --c-type q15 | q31), for processors without
// a floating-point unit: no floating point at all. Each input and the output is an integer
// of 16 (q15) or 32 (q31) bits whose range -ONE ... ONE stands for the stated range of the
// value; the breakpoints are scaled so, the grades are fractions of ONE, each flank's
// division is a multiplication by a constant reciprocal and a shift, and one division, of the
// weighted sum by the total weight, makes the output, saturated to the range. Every
// intermediate fits its type for every input (the bounds are in the comments of the
// functions), so the file computes the same integers on every C99 compiler and processor;
// its self-check compares a few with the integers recorded here, which fixed_output
// computes by the same operations. It states its measured deviation from the exact
// controller.
#include <cmath>
#include <cstdint>
#include <string>

#include "base/ShortestFormat.hpp"
#include "fuzzy/RuleBase.hpp"
#include "io/export/CDeviation.hpp"
#include "io/export/CFloatingText.hpp"
#include "io/export/ExportFormat.hpp"
#include "io/export/ExportSink.hpp"
#include "io/export/InterchangeForm.hpp"

namespace fuzzytune {

namespace {
// The integer types and shifts of a fixed-point form.
struct Fixed {
    const char* name;    // "q15"
    const char* value;   // the inputs' and the output's type
    const char* wide;    // the unsigned type of the products
    int bits;            // fraction bits: ONE = 2^bits - 1
    int reciprocal;      // a flank's grade is (d * R + half) >> reciprocal
    int cut;             // w * w >> cut is w^2 / 2 in ONE's scale
    int area;            // cut * width >> area is a rule's weight
};
constexpr Fixed kQ15 = {"q15", "int16_t", "uint32_t", 15, 16, 16, 2};
constexpr Fixed kQ31 = {"q31", "int32_t", "uint64_t", 31, 32, 32, 34};

std::int64_t one(const Fixed& f) { return (std::int64_t{1} << f.bits) - 1; }

// A value's range and its scale: value = center + step * integer, the range's ends at -ONE
// and ONE.
struct Scale {
    double center;
    double step;
};

Scale scale_of(std::pair<double, double> range, const Fixed& f) {
    const double step = (range.second - range.first) / 2 / static_cast<double>(one(f));
    // A range of no width (every breakpoint the same): any step puts them all at 0.
    return {(range.first + range.second) / 2, step > 0 ? step : 1};
}

// The integer nearest to the value on the scale, saturated to -ONE ... ONE.
std::int64_t to_fixed(double v, const Scale& s, const Fixed& f) {
    const double q = std::nearbyint((v - s.center) / s.step);
    const double limit = static_cast<double>(one(f));
    return static_cast<std::int64_t>(q > limit ? limit : q < -limit ? -limit : q);
}

// The constants of one form: breakpoints and reciprocals of the flanks of each input, the
// output's peaks and widths.
struct FixedController {
    std::array<std::array<std::int64_t, kGroupSize>, 2> b;
    std::array<std::array<std::uint64_t, kSetCount>, 2> left;   // 0 for a zero-width flank
    std::array<std::array<std::uint64_t, kSetCount>, 2> right;
    std::array<std::int64_t, kSetCount> peak;
    std::array<std::uint64_t, kSetCount> width;
    Scale in[2];
    Scale out;
    // The scales in the inputs' and output's own units, as the file states them: in[] and out,
    // or for scaled the gains folded in (the error's step divided by ge, the output's times ku).
    Scale said[3];
};

// The output's range: its breakpoints' span (every weighted average of peaks lies in it).
std::pair<double, double> output_range(const ParameterSet& row) {
    const auto o = group(row, Group::output);
    const auto [lo, hi] = std::minmax_element(o.begin(), o.end());
    return {*lo, *hi};
}

// The gains of a scaled document (ge, gde, ku), or 1s.
std::array<double, 3> gains_of(const ControllerDocument& document) {
    const int at = document.structure->kind().gains;
    if (at < 0) {
        return {1, 1, 1};
    }
    const auto g = [&](int k) { return document.row[static_cast<std::size_t>(at + k)]; };
    return {g(0), g(1), g(2)};
}

FixedController fixed_controller(const ParameterSet& row, const Fixed& f, const std::array<double, 3>& gains) {
    const InterchangeForm form = interchange_form(row, 1);
    FixedController c;
    c.in[0] = scale_of(form.error_range, f);
    c.in[1] = scale_of(form.rate_range, f);
    c.out = scale_of(output_range(row), f);
    for (int v = 0; v < 2; ++v) {
        const auto g = group(row, v == 0 ? Group::error : Group::rate);
        for (int i = 0; i < kGroupSize; ++i) {
            c.b[v][i] = to_fixed(g[i], c.in[v], f);
        }
        const auto reciprocal = [&](std::int64_t low, std::int64_t high) -> std::uint64_t {
            if (high <= low) {
                return 0;
            }
            const long double r = std::ldexp(static_cast<long double>(one(f)), f.reciprocal) / (high - low);
            return static_cast<std::uint64_t>(std::nearbyint(r));
        };
        for (int k = 0; k < kSetCount; ++k) {
            c.left[v][k] = reciprocal(c.b[v][k], c.b[v][k + 1]);
            c.right[v][k] = reciprocal(c.b[v][k + 1], c.b[v][k + 2]);
        }
    }
    const auto o = group(row, Group::output);
    for (int k = 0; k < kSetCount; ++k) {
        c.peak[k] = to_fixed(o[k + 1], c.out, f);
        const double w = std::nearbyint((o[k + 2] - o[k]) / c.out.step);
        c.width[k] = w > 0 ? static_cast<std::uint64_t>(w) : 0;
    }
    c.said[0] = {c.in[0].center / gains[0], c.in[0].step / gains[0]};
    c.said[1] = {c.in[1].center / gains[1], c.in[1].step / gains[1]};
    c.said[2] = {c.out.center * gains[2], c.out.step * gains[2]};
    return c;
}

// The file's fuzzytune_output, operation for operation, in integers wide enough for either
// form (the file's own types hold every intermediate, so the results are the same).
std::int64_t fixed_output(const FixedController& c, const Fixed& f, std::int64_t e, std::int64_t de) {
    const std::int64_t unit = one(f);
    const auto grade = [&](int v, std::int64_t x, int k) -> std::uint64_t {
        const auto& b = c.b[v];
        if ((k == 0 && x <= b[0]) || (k == kSetCount - 1 && x >= b[kGroupSize - 1])) {
            return static_cast<std::uint64_t>(unit);
        }
        std::uint64_t g = 0;
        if (x > b[k] && x <= b[k + 1]) {
            g = (static_cast<std::uint64_t>(x - b[k]) * c.left[v][k] + (std::uint64_t{1} << (f.reciprocal - 1))) >>
                f.reciprocal;
        } else if (x > b[k + 1] && x < b[k + 2]) {
            g = (static_cast<std::uint64_t>(b[k + 2] - x) * c.right[v][k] +
                 (std::uint64_t{1} << (f.reciprocal - 1))) >>
                f.reciprocal;
        }
        return g > static_cast<std::uint64_t>(unit) ? static_cast<std::uint64_t>(unit) : g;
    };
    std::int64_t num = 0;
    std::int64_t den = 0;
    int fired = 0;
    for (int j = 0; j < kSetCount; ++j) {
        const std::uint64_t ge = grade(0, e, j);
        if (ge == 0) {
            continue;
        }
        for (int k = 0; k < kSetCount; ++k) {
            const std::uint64_t gde = grade(1, de, k);
            if (gde == 0 || fired == 4) {
                continue;
            }
            ++fired;
            const std::uint64_t w = ge > gde ? gde : ge;
            const int o = Rule[j][k];
            const std::uint64_t cut = w - ((w * w) >> f.cut);
            const auto area = static_cast<std::int64_t>((cut * c.width[o]) >> f.area);
            num += c.peak[o] * area;
            den += area;
        }
    }
    if (den == 0) {
        return 0;
    }
    const std::int64_t q = (num >= 0 ? num + den / 2 : num - den / 2) / den;
    return q > unit ? unit : q < -unit ? -unit : q;
}

// The file's output for (e, de) in the program's units: the inputs scaled, the output scaled
// back.
double scaled_output(const FixedController& c, const Fixed& f, double e, double de) {
    if (std::isnan(e) || std::isnan(de)) {
        return NAN;  // no integer stands for it
    }
    const std::int64_t q = fixed_output(c, f, to_fixed(e, c.said[0], f), to_fixed(de, c.said[1], f));
    return c.said[2].center + c.said[2].step * static_cast<double>(q);
}

std::string integer(std::int64_t v, const Fixed& f) {
    // q31's values beyond 16 bits say they are long, as they are where an int has 16 bits.
    return std::to_string(v) + (f.bits == 31 && (v > 65535 || v < -65535) ? "L" : "");
}

std::string unsigned_integer(std::uint64_t v, const Fixed& f) { return std::to_string(v) + (f.bits == 31 ? "ULL" : "UL"); }

template <typename Array, typename Format>
std::string table(const std::string& type, const std::string& name, const Array& values, const Format& format) {
    std::string text = "static const " + type + " " + name + "[" + std::to_string(values.size()) + "] = {";
    for (std::size_t i = 0; i < values.size(); ++i) {
        text += (i == 0 ? "" : ", ") + format(values[i]);
    }
    return text + "};\n";
}

// "error (rad) = C + S * q15", and the range -ONE ... ONE stands for on the next line.
std::vector<std::string> scale_text(const char* what, const Scale& s, const Fixed& f) {
    return {std::string("  ") + what + " = " + format_shortest(s.center) + " + " + format_shortest(s.step) + " * " +
                f.name,
            "    (-ONE ... ONE: " + format_shortest(s.center - s.step * static_cast<double>(one(f))) + " ... " +
                format_shortest(s.center + s.step * static_cast<double>(one(f))) + ")"};
}

// The body mirrors fixed_output; change one, change both. V is the value type, U the unsigned
// products', the numbers the shifts.
const char* const kFixedFunctions = R"(
/* Grade of x in triangle k (0 ... 4), 0 ... ONE: a flank's fraction is its distance times the
   flank's reciprocal R = round(ONE * 2^RS / width), shifted; distance * R <= ONE * 2^RS plus
   rounding, within U. The outer sets hold ONE beyond their outer foot. */
static U fuzzytune_grade(const V b[7], const U left[5], const U right[5], V x, int k)
{
    U g = 0;
    if ((k == 0 && x <= b[0]) || (k == 4 && x >= b[6])) {
        return ONE;
    }
    if (x > b[k] && x <= b[k + 1]) {
        g = ((U)((W)x - b[k]) * left[k] + HALF) >> RS;
    } else if (x > b[k + 1] && x < b[k + 2]) {
        g = ((U)((W)b[k + 2] - x) * right[k] + HALF) >> RS;
    }
    return g > ONE ? ONE : g;
}

V fuzzytune_output(V error, V rate)
{
    U grade_e[5];
    U grade_de[5];
    int64_t num = 0;
    int64_t den = 0;
    int64_t q;
    int fired = 0;
    int j;
    int k;
    for (k = 0; k < 5; ++k) {
        grade_e[k] = fuzzytune_grade(fuzzytune_error, fuzzytune_error_left, fuzzytune_error_right, error, k);
        grade_de[k] = fuzzytune_grade(fuzzytune_rate, fuzzytune_rate_left, fuzzytune_rate_right, rate, k);
    }
    /* The first four (error set, rate set) pairs with both grades non-zero, in this order,
       each weighted by the area of its output triangle cut at the rule's strength w:
       (w - w^2 / 2) * width, shifted into 30 bits, so that four peaks times weights fit in
       64 bits. */
    for (j = 0; j < 5; ++j) {
        if (grade_e[j] == 0) {
            continue;
        }
        for (k = 0; k < 5; ++k) {
            if (grade_de[k] == 0 || fired == 4) {
                continue;
            }
            ++fired;
            {
                const U w = grade_e[j] > grade_de[k] ? grade_de[k] : grade_e[j];
                const int o = fuzzytune_rule[j][k];
                const U cut = w - ((w * w) >> CS);
                const int64_t area = (int64_t)((cut * fuzzytune_width[o]) >> AS);
                num += (int64_t)fuzzytune_peak[o] * area;
                den += area;
            }
        }
    }
    /* No rule fires: the middle of the output's range. */
    if (den == 0) {
        return 0;
    }
    /* The weighted average of the peaks, rounded to nearest and saturated. */
    q = (num >= 0 ? num + den / 2 : num - den / 2) / den;
    return (V)(q > ONE ? ONE : q < -ONE ? -ONE : q);
}
)";

bool in_name(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// `text` with every whole word `name` replaced by `value`.
std::string replace_word(const std::string& text, const std::string& name, const std::string& value) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        if (text.compare(i, name.size(), name) == 0 && (i == 0 || !in_name(text[i - 1])) &&
            (i + name.size() == text.size() || !in_name(text[i + name.size()]))) {
            out += value;
            i += name.size();
        } else {
            out += text[i++];
        }
    }
    return out;
}

std::string fixed_functions(const Fixed& f) {
    std::string text = kFixedFunctions;
    const std::pair<std::string, std::string> names[] = {
        {"HALF", unsigned_integer(std::uint64_t{1} << (f.reciprocal - 1), f)},
        {"ONE", f.bits == 15 ? "32767" : "2147483647L"},
        {"RS", std::to_string(f.reciprocal)},
        {"CS", std::to_string(f.cut)},
        {"AS", std::to_string(f.area)},
        {"V", f.value},
        {"U", f.wide},
        {"W", f.bits == 15 ? "int32_t" : "int64_t"},
    };
    for (const auto& [name, value] : names) {
        text = replace_word(text, name, value);
    }
    return text;
}

std::string fixed_source(const ControllerDocument& document, const Fixed& f) {
    const ParameterSet& row = document.row;
    const bool scaled = document.structure->kind().gains >= 0;
    const FixedController c = fixed_controller(row, f, gains_of(document));
    const auto file = [&](double e, double de) { return scaled_output(c, f, e, de); };
    const auto range = [&](int v) {
        const Scale& s = c.said[v];
        return std::pair{s.center - s.step * static_cast<double>(one(f)), s.center + s.step * static_cast<double>(one(f))};
    };
    // scaled: over the breakpoints' ranges in the inputs' own units, against the structure.
    const CDeviation deviation =
        !scaled ? c_deviation(row, file)
                : c_deviation({[&](double e, double de, double) { return document.structure->output(row, e, de); }, {}},
                              {[&](double e, double de, double) { return file(e, de); }, {}}, range(0), range(1), 0);
    const std::string v = f.value;
    std::string text = "/* Fuzzy pendulum controller" + (scaled ? " (" + std::string(document.structure->name()) + ")" : "") +
                       " exported by fuzzytune, in fixed point (" + std::string(f.name) +
                       ").\n *\n * " + export_origin(document) + "\n *\n";
    text += " *     " + v + " fuzzytune_output(" + v + " error, " + v + " rate);\n";
    text += " *     int fuzzytune_self_check(void);\n *\n";
    std::vector<std::string> about = {"No floating point: every input and the output is an integer of -ONE ... ONE",
                                      "(ONE = " + std::to_string(one(f)) + ") on the scales"};
    const char* what[3] = {"error (rad)", "rate (rad/s)", "output"};
    const Scale* scales[3] = {&c.said[0], &c.said[1], &c.said[2]};
    for (int i = 0; i < 3; ++i) {
        const std::vector<std::string> lines = scale_text(what[i], *scales[i], f);
        about.insert(about.end(), lines.begin(), lines.end());
    }
    if (scaled) {
        about.insert(about.end(), {"The gains are folded into these scales: the integers are the breakpoints'",
                                   "controller's, and the output is ku * fuzzy(ge * error, gde * rate)."});
    }
    about.insert(about.end(), {
        "Convert an input to the nearest integer, saturated to -ONE ... ONE. Where no rule fires",
        "(the exact controller gives no number) the output is 0. Integer arithmetic whose every",
        "intermediate fits its type, the output saturated, one division a call; C99 with",
        "<stdint.h>, any compiler and flags. Call fuzzytune_self_check() first on a new",
        "target: it returns 0 when its embedded inputs give their recorded outputs, otherwise",
        "how many do not.",
        "",
    });
    const std::vector<std::string> measured = deviation_lines(deviation);
    about.insert(about.end(), measured.begin(), measured.end());
    about.insert(about.end(), {"  (measured with the inputs rounded to the scales as above)"});
    for (const std::string& line : about) {
        text += line.empty() ? " *\n" : " * " + line + "\n";
    }
    text += " */\n#include <stdint.h>\n\n";
    text += v + " fuzzytune_output(" + v + " error, " + v + " rate);\nint fuzzytune_self_check(void);\n\n";
    text += "/* Breakpoints of the inputs' five triangles, in order, and the reciprocals of their flanks. */\n";
    const auto value = [&](std::int64_t x) { return integer(x, f); };
    const auto product = [&](std::uint64_t x) { return unsigned_integer(x, f); };
    const char* names[2] = {"fuzzytune_error", "fuzzytune_rate"};
    for (int in = 0; in < 2; ++in) {
        text += table(v, names[in], c.b[in], value);
        text += table(f.wide, std::string(names[in]) + "_left", c.left[in], product);
        text += table(f.wide, std::string(names[in]) + "_right", c.right[in], product);
    }
    text += "\n/* The output sets' peaks and widths. */\n";
    text += table(v, "fuzzytune_peak", c.peak, value);
    text += table(f.wide, "fuzzytune_width", c.width, product);
    text += "\n/* Output set fired by (error set, rate set). */\n" + c_rule_table();
    text += fixed_functions(f);

    // The self-check: scattered points of the grid, the ends of the ranges and the middle.
    std::vector<std::array<std::int64_t, 3>> points;
    const std::int64_t u = one(f);
    for (const auto& [e, de] : {std::pair{-u, -u}, {u, u}, {-u, u}, {u, -u}, {0, 0}}) {
        points.push_back({e, de, fixed_output(c, f, e, de)});
    }
    for (int n = 1; n <= 11; ++n) {
        const std::int64_t e = -u + (2 * u) * ((n * 37) % 101) / 100;
        const std::int64_t de = -u + (2 * u) * ((n * 53) % 101) / 100;
        points.push_back({e, de, fixed_output(c, f, e, de)});
    }
    text += "\n/* Inputs (error, rate) and the outputs fuzzytune computed for them. */\n";
    text += "static const " + v + " fuzzytune_check[" + std::to_string(points.size()) + "][3] = {\n";
    for (std::size_t i = 0; i < points.size(); ++i) {
        text += "    {" + value(points[i][0]) + ", " + value(points[i][1]) + ", " + value(points[i][2]) + "}" +
                (i + 1 < points.size() ? ",\n" : "\n");
    }
    text += R"(};

int fuzzytune_self_check(void)
{
    int failed = 0;
    unsigned i;
    for (i = 0; i < sizeof fuzzytune_check / sizeof fuzzytune_check[0]; ++i) {
        if (fuzzytune_output(fuzzytune_check[i][0], fuzzytune_check[i][1]) != fuzzytune_check[i][2]) {
            ++failed;
        }
    }
    return failed;
}
)";
    return text;
}

// scaled folds its gains into the scales, which needs them above 0 and the scales finite.
std::string fixed_fault(const ControllerDocument& document) {
    const std::array<double, 3> gains = gains_of(document);
    const char* names[3] = {"ge", "gde", "ku"};
    const FixedController c = fixed_controller(document.row, kQ31, gains);
    for (int k = 0; k < 3; ++k) {
        if (!(gains[k] > 0) || !std::isfinite(c.said[k].center) || !std::isfinite(c.said[k].step) ||
            !(c.said[k].step > 0)) {
            return std::string("the fixed-point form folds the gains into the scales: gain ") + names[k] + " is " +
                   format_shortest(gains[k]) + ", it needs one above 0 that leaves the scale finite";
        }
    }
    return "";
}

std::string q15_source(const ControllerDocument& document) { return fixed_source(document, kQ15); }
std::string q31_source(const ControllerDocument& document) { return fixed_source(document, kQ31); }
}  // namespace

extern const ExportFormat kCQ15Export = {
    "C", "--export-c", /*exact=*/false, /*checked_first=*/false, "would not compile", q15_source, fixed_fault,
    nullptr, nullptr};
extern const ExportFormat kCQ31Export = {
    "C", "--export-c", /*exact=*/false, /*checked_first=*/false, "would not compile", q31_source, fixed_fault,
    nullptr, nullptr};

}  // namespace fuzzytune
