// The C export of the structures built on a fuzzy base (see CStructureExport.hpp). The file
// holds the base's constants and functions (the breakpoints' as their own file has them, or
// the Takagi-Sugeno peaks and table), the gains, kf and the nominal actuator as exact
// constants, and
//     TYPE fuzzytune_output(TYPE error, TYPE rate[, TYPE estimate]);
//     TYPE fuzzytune_next_estimate(TYPE estimate, TYPE output);   (with the estimate)
//     int fuzzytune_self_check(void);
// fuzzytune_output computes, as PreparedController does for the structure's kind,
//     m = base(ge * error, gde * rate); m = ku * m; m = m - kf * estimate
// (each part where the structure has it), once each, in that order.
#include "io/export/CStructureExport.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "fuzzy/ControllerStructures.hpp"
#include "fuzzy/structures/sugeno/SugenoStructure.hpp"
#include "io/export/CDeviation.hpp"
#include "io/export/CFloatingText.hpp"
#include "io/export/CStructureParts.hpp"
#include "io/export/ExportSink.hpp"
#include "io/export/InterchangeForm.hpp"
#include "plant/PendulumStep.hpp"
#include "plant/ScalarValue.hpp"

namespace fuzzytune {

// A const at namespace scope has internal linkage unless declared extern; these name the shared
// format objects, whose addresses floating() and fixed() compare.
extern const ExportFormat kCExport;
extern const ExportFormat kCFloatExport;
extern const ExportFormat kCQ15Export;
extern const ExportFormat kCQ31Export;

namespace {
// The estimates the self-check and the float file's measured deviation take: the steady
// force of an output of +-50 through the nominal lag (gain 500 over damping 100).
constexpr double kEstimateReach = 250;

// A base is recognised by identity with that of the registered structure. A null base stands for
// the breakpoints' controller, so it is ruled out before the comparison.
bool is_sugeno(const ControllerKind& kind) { return kind.base != nullptr && kind.base == find_structure("sugeno")->kind().base; }

// The structures this file writes: a fuzzy base (the breakpoints' controller or sugeno's
// table) other than the plain breakpoints.
bool fuzzy_based(const ControllerStructure& structure) {
    // The plain breakpoints are excluded by address, so the default structure has to be passed as
    // the object itself and not as a copy.
    const ControllerKind kind = structure.kind();
    return &structure != &default_structure() && (kind.base == nullptr || is_sugeno(kind));
}

// What a file computes: the structure's parts and the constants, rounded to T as written.
struct Parts {
    // Borrowed from the document, which must outlive the Parts.
    const ParameterSet* row;
    bool sugeno;
    bool gains;
    bool own;
    // The neutral values let input_ranges divide by ge and gde without asking whether the
    // structure has gains. They stay in double here; file_output rounds them to T where it uses
    // them.
    double ge = 1, gde = 1, ku = 1, kf = 0;
};

// Copies the gains and kf out of the row, so a Parts made before the row changes keeps the old
// values; structure_points relies on making a new one after each change.
Parts parts_of(const ControllerDocument& document) {
    const ControllerKind kind = document.structure->kind();
    Parts p{&document.row, is_sugeno(kind), kind.gains >= 0, kind.uses_estimate()};
    // kind.gains is the row slot of the first gain, with ge, gde and ku in consecutive slots; a
    // negative value means that the structure has none.
    if (p.gains) {
        p.ge = document.row[static_cast<std::size_t>(kind.gains)];
        p.gde = document.row[static_cast<std::size_t>(kind.gains + 1)];
        p.ku = document.row[static_cast<std::size_t>(kind.gains + 2)];
    }
    if (p.own) {
        p.kf = document.row[static_cast<std::size_t>(kind.estimate)];
    }
    return p;
}

// The table lies row by row in the parameters: with five sets, i = 2 and j = 3 give offset 5 * 2 +
// 3 = 13. The result is a parameter number, hence parameter_slot, whereas the peaks' constants
// index the row directly.
double sugeno_constant(const ParameterSet& row, int i, int j) {
    return row[static_cast<std::size_t>(parameter_slot(kSugenoTableIndex + kSugenoSets * i + j))];
}

// The file's sugeno function, operation for operation in T, with `l` taken (double without
// liberties: sugeno_output).
template <typename T>
T sugeno_mirror(const ParameterSet& row, T e, T de, CLiberties l) {
    // The reciprocal form rounds twice, once for 1 / y and once for the product, so it can miss
    // the quotient's last bit: in double 49 * (1 / 49.0) is just below 1.
    const auto divide = [&](T x, T y) { return l.reciprocals ? x * (1 / y) : x / y; };
    struct Cell {
        int set;
        T left, right;
    };
    // Finds the cell and its two grades. The end tests come first, so an infinite x gets grades of
    // exactly 0 and 1 and never reaches the subtraction. A NaN fails both tests and each later
    // comparison, lands in cell 0 and leaves with NaN grades, which carry through to the output.
    const auto cell = [&](T x, int first) -> Cell {
        const auto p = [&](int k) { return static_cast<T>(row[static_cast<std::size_t>(first + k)]); };
        if (x <= p(0)) {
            return {0, 1, 0};
        }
        if (x >= p(kSugenoSets - 1)) {
            return {kSugenoSets - 2, 0, 1};
        }
        // k counts the inner peaks at or below x. With peaks -2, -1, 0, 1, 2 and x = 0.25, past1
        // and past2 hold and past3 does not, so k = 2, right = (0.25 - 0) / (1 - 0) = 0.25 and
        // left = 0.75.
        const bool past1 = p(1) <= x;
        const bool past2 = past1 && p(2) <= x;
        const bool past3 = past2 && p(3) <= x;
        const int k = int{past1} + int{past2} + int{past3};
        const T right = divide(x - p(k), p(k + 1) - p(k));
        return {k, 1 - right, right};
    };
    const Cell a = cell(e, kSugenoErrorIndex);
    const Cell b = cell(de, kSugenoRateIndex);
    // The cast rounds each constant to T before it is multiplied, as the constants written in the
    // file's own type are.
    const auto c = [&](int i, int j) { return static_cast<T>(sugeno_constant(row, i, j)); };
    const T w00 = a.left * b.left;
    const T w01 = a.left * b.right;
    const T w10 = a.right * b.left;
    const T w11 = a.right * b.right;
    T num = 0;
    T den = 0;
    if (l.fused) {
        // Follows the left-to-right sum of the plain form: the first product is rounded by itself,
        // then each further product is fused into the running sum with a single rounding.
        num = std::fma(c(a.set + 1, b.set + 1), w11,
                       std::fma(c(a.set + 1, b.set), w10, std::fma(c(a.set, b.set + 1), w01, c(a.set, b.set) * w00)));
        den = std::fma(a.right, b.right, std::fma(a.right, b.left, std::fma(a.left, b.right, w00)));
    } else {
        // The order of the terms has to stay that of fuzzytune_sugeno in the C text below;
        // regrouping them changes the rounding and with it the recorded bits.
        num = c(a.set, b.set) * w00 + c(a.set, b.set + 1) * w01 + c(a.set + 1, b.set) * w10 + c(a.set + 1, b.set + 1) * w11;
        den = w00 + w01 + w10 + w11;
    }
    // The grades of each input sum to 1, so den is 1 but for rounding. The division still belongs
    // here, because leaving it out could change the last bit against the C function.
    return divide(num, den);
}

// The file's fuzzytune_output in T with `l` taken.
template <typename T>
T file_output(const Parts& p, T e, T de, T u, CLiberties l) {
    // Without gains the inputs pass through untouched, and the file's expression has no
    // multiplication there either.
    const T x = p.gains ? static_cast<T>(p.ge) * e : e;
    const T y = p.gains ? static_cast<T>(p.gde) * de : de;
    T m = p.sugeno ? sugeno_mirror<T>(*p.row, x, y, l) : c_output<T>(*p.row, x, y, l);
    if (p.gains) {
        m = static_cast<T>(p.ku) * m;
    }
    if (!p.own) {
        return m;
    }
    // fma(-kf, u, m) is m - kf * u with one rounding instead of two, which is what a compiler
    // makes of the expression when it contracts it.
    return l.fused ? std::fma(-static_cast<T>(p.kf), u, m) : m - static_cast<T>(p.kf) * u;
}

// What the file gives, widened to double: in double (without liberties) the program's own
// output; in float the file's operations.
struct FileForm {
    // `parts` must come from this same document: output() reads the row through the document on
    // one path and through the parts on the other.
    const ControllerDocument* document;
    Parts parts;
    bool wide;

    double output(double e, double de, double u, CLiberties l = {}) const {
        if (wide) {
            // The reference in double is the program's own controller, not the mirror, so a double
            // file's self-check holds the C text against what the program computes. The mirror
            // serves only to show what a liberty would change.
            if (!l.fused && !l.reciprocals) {
                return parts.own ? document->structure->output(document->row, e, de, u)
                                 : document->structure->output(document->row, e, de);
            }
            return file_output<double>(parts, e, de, u, l);
        }
        // Inputs are rounded to float first and every operation stays in float; widening the
        // result to double on return is exact.
        return file_output<float>(parts, static_cast<float>(e), static_cast<float>(de), static_cast<float>(u), l);
    }
    double next(double u, double m) const {
        if (wide) {
            return next_force(Scalar(u), Scalar(m)).v;
        }
        // Step, gain and damping are rounded to float before the update, so the arithmetic works
        // on float constants throughout instead of rounding a double result at the end.
        return c_next_estimate<float>(static_cast<float>(u), static_cast<float>(m), static_cast<float>(kStep),
                                      static_cast<float>(kActuatorGain), static_cast<float>(kActuatorDamping));
    }
    double input(double x) const { return wide ? x : static_cast<double>(static_cast<float>(x)); }
};

// A span with a quarter of it on either side (or +-1 round a point).
std::pair<double, double> widened(double lo, double hi) {
    // widened(-1, 1) has a margin of 0.5 and gives (-1.5, 1.5). A single point such as (2, 2)
    // would have a margin of 0 and a grid without width, so it becomes (1, 3).
    const double margin = hi > lo ? (hi - lo) / 4 : 1;
    return {lo - margin, hi + margin};
}

// An input range as the base sees it, in the inputs' own units (divided by the gain).
std::pair<double, double> unscaled(std::pair<double, double> range, double gain) {
    // A zero gain makes the input irrelevant to the base, and a tiny one can overflow the
    // quotient; in both cases the range is returned undivided. A NaN gain passes the first test
    // but is caught by isfinite, as its quotients are NaN.
    if (!(gain != 0) || !std::isfinite(range.first / gain) || !std::isfinite(range.second / gain)) {
        return range;
    }
    // A negative gain swaps the ends: (-1, 3) over -2 gives 0.5 and -1.5, returned as (-1.5, 0.5),
    // so that the first is still the lower.
    const double a = range.first / gain;
    const double b = range.second / gain;
    return {std::min(a, b), std::max(a, b)};
}

// The ranges of error and rate the file's grid spans: the base's (its breakpoints', or its
// peaks', with a quarter on either side), through the gains.
std::pair<std::pair<double, double>, std::pair<double, double>> input_ranges(const Parts& p) {
    std::pair<double, double> e;
    std::pair<double, double> r;
    if (p.sugeno) {
        const ParameterSet& row = *p.row;
        e = widened(row[kSugenoErrorIndex], row[kSugenoErrorIndex + kSugenoSets - 1]);
        r = widened(row[kSugenoRateIndex], row[kSugenoRateIndex + kSugenoSets - 1]);
    } else {
        const InterchangeForm form = interchange_form(*p.row, 1);
        e = form.error_range;
        r = form.rate_range;
    }
    // The base sees ge * error, so dividing its range by ge gives the errors that cover it. With
    // ge = 1 the range stays as it is.
    return {unscaled(e, p.ge), unscaled(r, p.gde)};
}

// Bitwise but for NaNs, so a change that only flips the sign of a zero output still counts as a
// change.
bool same(double a, double b) { return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0; }

// The self-check's inputs: grid points where a fused multiply-add or a reciprocal changes the
// file's output, spread points, one beyond the ranges and a NaN; with the estimate, each at
// an estimate of the reach's grid.
std::vector<CStructurePoint> structure_points(const FileForm& file) {
    const auto [error_range, rate_range] = input_ranges(file.parts);
    std::vector<CStructurePoint> points;
    // Inputs are rounded to the file's type before the duplicate test and the evaluation, so the
    // recorded output belongs to exactly the bits that are written out. Without an estimate u is
    // forced to 0, and points that differ only in u count as one. The next estimate is computed
    // from the output just found, the order in which a caller uses the two functions.
    const auto add = [&](double e, double de, double u) {
        e = file.input(e);
        de = file.input(de);
        u = file.parts.own ? file.input(u) : 0;
        for (const CStructurePoint& p : points) {
            if (same(p.error, e) && same(p.rate, de) && same(p.estimate, u)) {
                return false;
            }
        }
        const double out = file.output(e, de, u);
        points.push_back({e, de, u, out, file.parts.own ? file.next(u, out) : 0});
        return true;
    };
    // Steps through 101 estimates 5 apart in a scattered order: n = 0 gives -250, n = 1 gives -250
    // + 500 * 53 / 100 = 15, and n = 2 gives -225, since 106 % 101 = 5. As 101 is prime, 101
    // successive n reach each value once, both ends included.
    const auto estimate_at = [](int n) { return -kEstimateReach + 2 * kEstimateReach * ((n * 53) % 101) / 100; };
    constexpr int kCount = kDeviationGrid * kDeviationGrid;
    // Up to three new points for each choice of liberties. A choice that changes nothing on the
    // grid adds none, and the search simply ends.
    for (const CLiberties l : {CLiberties{true, false}, CLiberties{false, true}, CLiberties{true, true}}) {
        int found = 0;
        for (int n = 0; n < kCount && found < 3; ++n) {
            const int at = static_cast<int>((static_cast<long>(n) * 37) % kCount);
            const double e = file.input(grid_point(error_range, at / kDeviationGrid));
            const double de = file.input(grid_point(rate_range, at % kDeviationGrid));
            const double u = file.parts.own ? file.input(estimate_at(n)) : 0;
            // The liberty is tested before add, so only inputs that show it are stored; a point
            // already held does not raise `found`, and the scan continues.
            if (!same(file.output(e, de, u, l), file.output(e, de, u)) && add(e, de, u)) {
                ++found;
            }
        }
    }
    const struct {
        int i, j;
        double u;
    } spread[] = {{50, 50, 0}, {25, 75, 12.5}, {75, 25, -60}, {37, 63, 100}, {63, 37, -200}};
    // These go in whether or not a liberty shows on them. Their estimates matter only to
    // structures that have one, since add sets the others to 0.
    for (const auto& s : spread) {
        add(grid_point(error_range, s.i), grid_point(rate_range, s.j), s.u);
    }
    add(error_range.second, rate_range.first, 40);
    // The infinities exercise the end comparisons: with the Takagi-Sugeno base and a positive ge,
    // an infinite error must give the outer set a grade of exactly 1, where reaching the
    // subtraction would give no finite grade.
    add(INFINITY, grid_point(rate_range, 50), 0);
    add(-INFINITY, grid_point(rate_range, 40), 0);
    add(std::nan(""), 0, 0);

    // Each parameter moved by one unit in the last place of the file's type changes the
    // output of some embedded input: the first scattered grid point that shows it, unless
    // one does already.
    const ControllerStructure& structure = *file.document->structure;
    for (int k = 0; k < structure.parameter_count(); ++k) {
        // A copy for each parameter, so that only one value differs from the document at a time.
        ControllerDocument moved = *file.document;
        double& v = moved.row[static_cast<std::size_t>(parameter_slot(k))];
        // The step is taken in the file's own type. In float, 1 moves to about 1.00000012; a step
        // of one double unit would vanish when the value is rounded to float, and no input could
        // show it.
        v = file.wide ? std::nextafter(v, INFINITY) : std::nextafter(static_cast<float>(v), HUGE_VALF);
        // Has to come after v is changed, because parts_of copies the gains. `changed` points into
        // `moved`, and both end with this pass of the loop.
        const FileForm changed{&moved, parts_of(moved), file.wide};
        const auto shows = [&](double e, double de, double u) { return !same(changed.output(e, de, u), file.output(e, de, u)); };
        // Points kept for earlier parameters count as well, so one input can cover several
        // parameters and the table stays short.
        if (std::any_of(points.begin(), points.end(),
                        [&](const CStructurePoint& p) { return shows(p.error, p.rate, p.estimate); })) {
            continue;
        }
        // Scans the same scattered order and stops at the first input whose output differs. A
        // parameter whose step shows nowhere on the grid leaves the points as they are.
        for (int n = 0; n < kCount; ++n) {
            const int at = static_cast<int>((static_cast<long>(n) * 37) % kCount);
            const double e = file.input(grid_point(error_range, at / kDeviationGrid));
            const double de = file.input(grid_point(rate_range, at % kDeviationGrid));
            const double u = file.parts.own ? file.input(estimate_at(n)) : 0;
            if (shows(e, de, u) && add(e, de, u)) {
                break;
            }
        }
    }
    return points;
}

// The float file's measured deviation from the exact structure, each form keeping its own
// estimate in the closed loop.
CDeviation structure_deviation(const FileForm& exact, const FileForm& file) {
    // The closures hold references to the two FileForms, which outlive the call to c_deviation
    // below. `next` stays empty when the structure has no estimate to carry.
    const auto form = [](const FileForm& f) {
        CForm c{[&f](double e, double de, double u) { return f.output(e, de, u); }, {}};
        if (f.parts.own) {
            c.next = [&f](double u, double m) { return f.next(u, m); };
        }
        return c;
    };
    // Both forms are compared over the same ranges. A reach of 0 goes with structures without an
    // estimate.
    const auto [error_range, rate_range] = input_ranges(file.parts);
    return c_deviation(form(exact), form(file), error_range, rate_range, file.parts.own ? kEstimateReach : 0);
}

// The Takagi-Sugeno base in C: written for double, put in the file's type by replacing the
// word (as the breakpoints' functions are).
const char* const kSugenoFunctions = R"(
/* Where x lies among five ascending peaks p: the cell k (sets k and k + 1 fire) and their
   grades, which sum to 1. At or below the first peak set 0 alone, at or beyond the last set 4
   alone. Finite peaks leave p[k] <= x < p[k + 1] inside, so no width is 0; a NaN gives NaN
   grades. */
static int fuzzytune_cell(const double p[5], double x, double* left, double* right)
{
    int past1, past2, past3, k;
    if (x <= p[0]) {
        *left = 1;
        *right = 0;
        return 0;
    }
    if (x >= p[4]) {
        *left = 0;
        *right = 1;
        return 3;
    }
    past1 = p[1] <= x;
    past2 = past1 && p[2] <= x;
    past3 = past2 && p[3] <= x;
    k = past1 + past2 + past3;
    *right = (x - p[k]) / (p[k + 1] - p[k]);
    *left = 1 - *right;
    return k;
}

/* The grade-weighted mean of the four rule constants of the fired cell, product for and:
   the bilinear interpolation of the table. */
static double fuzzytune_sugeno(double error, double rate)
{
    double le, re, lr, rr;
    const int i = fuzzytune_cell(fuzzytune_error, error, &le, &re);
    const int j = fuzzytune_cell(fuzzytune_rate, rate, &lr, &rr);
    const double w00 = le * lr;
    const double w01 = le * rr;
    const double w10 = re * lr;
    const double w11 = re * rr;
    const double num = fuzzytune_table[i][j] * w00 + fuzzytune_table[i][j + 1] * w01 +
                       fuzzytune_table[i + 1][j] * w10 + fuzzytune_table[i + 1][j + 1] * w11;
    const double den = w00 + w01 + w10 + w11;
    return num / den;
}
)";

// The tables come before the functions in the text, because fuzzytune_cell and fuzzytune_sugeno
// use them by name and C needs the declarations first.
std::string sugeno_tables(const ParameterSet& row, const CFloating& type) {
    const std::string name = type.name;
    std::string text = "/* The peaks of the five sets of each input, in order. */\n";
    for (const auto& [what, first] : {std::pair{"fuzzytune_error", kSugenoErrorIndex}, {"fuzzytune_rate", kSugenoRateIndex}}) {
        text += "static const " + name + " " + what + "[5] = {";
        for (int k = 0; k < kSugenoSets; ++k) {
            text += (k == 0 ? "" : ", ") + c_constant(row[static_cast<std::size_t>(first + k)], type);
        }
        text += "};\n";
    }
    text += "\n/* The rule constants: row i for error set i, column j for rate set j. */\n";
    text += "static const " + name + " fuzzytune_table[5][5] = {\n";
    for (int i = 0; i < kSugenoSets; ++i) {
        text += "    {";
        for (int j = 0; j < kSugenoSets; ++j) {
            text += (j == 0 ? "" : ", ") + c_constant(sugeno_constant(row, i, j), type);
        }
        text += i + 1 < kSugenoSets ? "},\n" : "}\n";
    }
    text += "};\n";
    std::string functions = kSugenoFunctions;
    // In the text above the word double occurs only as a type, so plain replacement suffices, and
    // its literals are integers that do not lift float arithmetic to double. A comment there
    // containing the word would be rewritten too. The search resumes at the replaced spot and ends
    // because the new name does not contain the old one.
    if (type.bits != 64) {
        for (std::size_t at = functions.find("double"); at != std::string::npos; at = functions.find("double", at)) {
            functions.replace(at, 6, type.name);
        }
    }
    return text + functions;
}

// The formula of fuzzytune_output in the top comment, and its body's expression.
std::string formula(const Parts& p) {
    const std::string base = p.sugeno ? "sugeno" : "fuzzy";
    std::string m = p.gains ? "ku * " + base + "(ge * error, gde * rate)" : base + "(error, rate)";
    return p.own ? m + " - kf * estimate" : m;
}

// C evaluates this as (ku * base) - (kf * estimate), the same steps as file_output. Changing one
// means changing the other and formula() too: otherwise the recorded outputs or the top comment no
// longer describe the function.
std::string body(const Parts& p) {
    const std::string base = p.sugeno ? "fuzzytune_sugeno" : "fuzzytune_fuzzy";
    std::string m = p.gains ? "fuzzytune_ku * " + base + "(fuzzytune_ge * error, fuzzytune_gde * rate)"
                            : base + "(error, rate)";
    return "    return " + (p.own ? m + " - fuzzytune_kf * estimate" : m) + ";\n";
}
}  // namespace

// Builds the file from top to bottom in the order C needs: comment, preamble, prototypes, base
// tables and functions, gains, the estimate's update, fuzzytune_output and last the self-check
// that calls them. `p` refers into `file`, so the double and float files go through the same text
// with only the type's name and the constants' form changing.
std::string c_structure_source(const ControllerDocument& document, const CFloating& type) {
    const std::string name = type.name;
    // The yardstick for the float file's deviation and always in double; for a double file both
    // forms compute the same.
    const FileForm exact{&document, parts_of(document), true};
    const FileForm file{&document, exact.parts, type.bits == 64};
    const Parts& p = file.parts;
    const std::string inputs = name + " error, " + name + " rate" + (p.own ? ", " + name + " estimate" : "");
    std::string text = std::string("/* Pendulum controller (") + document.structure->name() + ") exported by fuzzytune" +
                       (file.wide ? "" : ", in single precision") + ".\n";
    text += " *\n * " + export_origin(document) + "\n *\n";
    text += " *     " + name + " fuzzytune_output(" + inputs + ");\n";
    text += p.own ? " *     " + name + " fuzzytune_next_estimate(" + name + " estimate, " + name + " output);\n" : "";
    text += " *     int fuzzytune_self_check(void);\n *\n";
    text += " * fuzzytune_output returns " + formula(p) + ",\n * where " +
            (p.sugeno ? "sugeno is the zero-order Takagi-Sugeno controller: five triangles an input\n"
                        " * meeting at their peaks, product for and, the grade-weighted mean of the 25 rule\n"
                        " * constants"
                      : "fuzzy is the breakpoints' controller: five triangles an input, the fixed 5 x 5\n"
                        " * rules, the area-weighted mean of the clipped output triangles") +
            (p.gains ? ", and ge, gde, ku are the gains" : "") + ".\n";
    if (file.wide) {
        text += " * It computes bit for bit what fuzzytune does, when built as C99 (or later) with IEEE 754\n"
                " * double arithmetic, round to nearest, and no contraction of a * b + c into a fused\n"
                " * multiply-add:\n";
    } else {
        text += " * Every operation is done in IEEE 754 single precision (float), for processors whose\n"
                " * floating-point unit is single precision and 8-bit AVR, whose double is a float.\n"
                " * Build it as C99 with round to nearest and no contraction of a * b + c into a fused\n"
                " * multiply-add:\n";
    }
    text += " *\n *     cc -std=c99 -O2 -ffp-contract=off -c fuzzytune_controller.c\n *\n";
    if (p.own) {
        text += " * The estimate is the controller's own outputs through the nominal actuator lag\n"
                " * from rest; fuzzytune_next_estimate moves it on by one step (see there).\n *\n";
    }
    // Only the float file departs from the program's arithmetic, so only it has a deviation to
    // measure. This runs the comparison while the comment is being written, so the figures belong
    // to this document's parameters.
    if (!file.wide) {
        std::vector<std::string> lines = deviation_lines(structure_deviation(exact, file));
        if (p.own) {
            const std::string reach = std::to_string(static_cast<int>(kEstimateReach));
            lines.insert(lines.end(), {"  (the grid at an estimate of 0, the random inputs with estimates in [-" + reach +
                                           ", " + reach + "],",
                                       "  the nominal runs with the estimate each form keeps)"});
        }
        for (const std::string& line : lines) {
            text += " * " + line + "\n";
        }
        text += " *\n * Where float arithmetic is exact as IEEE 754 has it, the self-check passes: the\n"
                " * recorded outputs are those of this file's float operations.\n *\n";
    }
    text += c_structure_preamble(type);
    text += name + " fuzzytune_output(" + inputs + ");\n";
    text += p.own ? name + " fuzzytune_next_estimate(" + name + " estimate, " + name + " output);\n" : "";
    text += "int fuzzytune_self_check(void);\n\n";
    text += p.sugeno ? sugeno_tables(document.row, type)
                     : c_fuzzy_tables(document.row, type) + c_fuzzy_functions(type, true);
    text += "\n";
    if (p.gains) {
        text += "/* The gains on the error, its rate and the output. */\n";
        text += "static const " + name + " fuzzytune_ge = " + c_constant(p.ge, type) + ";\n";
        text += "static const " + name + " fuzzytune_gde = " + c_constant(p.gde, type) + ";\n";
        text += "static const " + name + " fuzzytune_ku = " + c_constant(p.ku, type) + ";\n\n";
    }
    // fuzzytune_kf has to be defined before fuzzytune_output, whose body names it only when p.own
    // holds; the condition here and in body() must agree.
    if (p.own) {
        text += "/* The gain on the force estimate. */\n";
        text += "static const " + name + " fuzzytune_kf = " + c_constant(p.kf, type) + ";\n\n";
        text += c_estimate_update(type);
    }
    text += "\n" + name + " fuzzytune_output(" + inputs + ")\n{\n" + body(p) + "}\n";
    return text + c_structure_check(structure_points(file), type, p.own);
}

double c_structure_output(const ControllerDocument& document, const CFloating& type, double error, double rate,
                          double estimate) {
    // For float the arguments are rounded by FileForm::output. An estimate passed for a structure
    // without one is replaced by 0.
    const FileForm file{&document, parts_of(document), type.bits == 64};
    return file.output(error, rate, file.parts.own ? estimate : 0);
}

// The update uses only the plant's constants and the two arguments. The document is needed just to
// build the form, and none of its parameters affect the result.
double c_structure_next_estimate(const ControllerDocument& document, const CFloating& type, double estimate,
                                 double output) {
    return FileForm{&document, parts_of(document), type.bits == 64}.next(estimate, output);
}

namespace {
// Formats are told apart by address, so a copy of a format object would match neither this test
// nor the next.
bool floating(const ExportFormat& format) { return &format == &kCExport || &format == &kCFloatExport; }
bool fixed(const ExportFormat& format) { return &format == &kCQ15Export || &format == &kCQ31Export; }

// scaled in fixed point: the breakpoints' integers, the gains folded into the stated scales.
bool scaled_breakpoints(const ControllerStructure& structure) {
    const ControllerKind kind = structure.kind();
    return kind.base == nullptr && kind.gains >= 0 && !kind.uses_estimate();
}
}  // namespace

// Double and float take every fuzzy-based structure. Q15 and Q31 take only a breakpoints' base
// with gains and no estimate, because there the gains can go into the scales.
bool c_writes_structure(const ExportFormat& format, const ControllerStructure& structure) {
    return fuzzy_based(structure) && (floating(format) || (fixed(format) && scaled_breakpoints(structure)));
}

// An empty string means that there is nothing to refuse here: the format is not fixed point, the
// structure is not fuzzy based, or the file can be written.
std::string c_structure_refusal(const ExportFormat& format, const ControllerStructure& structure) {
    if (!fixed(format) || !fuzzy_based(structure) || c_writes_structure(format, structure)) {
        return "";
    }
    // Tested first, so a Takagi-Sugeno structure that also has an estimate gets the estimate as
    // its reason.
    if (structure.uses_estimate()) {
        return "its estimate is a state the file would carry from call to call through the actuator lag, "
               "and fixed point has no stated range or rounding bound for it yet; use --c-type double or float";
    }
    return "its fixed-point form (the 5 x 5 table's bilinear interpolation in integers) is not written yet; use "
           "--c-type double or float";
}

// Reports the first parameter that is too large, or an empty string. The comparison is made in
// double, before any rounding: 1e39 and the infinities are caught, while a NaN compares false and
// is not reported.
std::string c_float_fault(const ControllerDocument& document) {
    const ControllerStructure& structure = *document.structure;
    for (int k = 0; k < structure.parameter_count(); ++k) {
        if (std::fabs(document.row[static_cast<std::size_t>(parameter_slot(k))]) > std::numeric_limits<float>::max()) {
            // The default structure's parameters are named by their number, the others by the name
            // their structure gives them.
            return &structure == &default_structure()
                       ? "breakpoint " + std::to_string(k) + " is beyond the largest float"
                       : "parameter " + structure.parameter_name(k) + " is beyond the largest float";
        }
    }
    return "";
}

}  // namespace fuzzytune
