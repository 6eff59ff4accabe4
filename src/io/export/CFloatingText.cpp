/*
 * Builds the text of a C file holding the breakpoint controller in the floating type a CFloating
 * describes. c_floating_source joins the parts in the order C needs: top comment, guards,
 * includes, prototypes, tables, functions, self-check. The C functions are kept once, as text
 * written for double, and reach another type by replacing that word. The parts are tied together
 * only by the names inside their strings, so a table renamed here must be renamed in kFunctions
 * too. Apart from constant strings there is no shared state.
 */
#include "io/export/CFloatingText.hpp"

#include <cstdio>
#include <cstring>

#include "fuzzy/RuleBase.hpp"
#include "io/export/ExportSink.hpp"

namespace fuzzytune {

// Hexadecimal floating constants are exact; "%a" of a finite double is one, and of a
// double rounded to float, with the suffix f, a float one.
std::string c_constant(double v, const CFloating& type) {
    // The longest double in this form, such as -0x1.fffffffffffffp+1023, takes 24 characters, so
    // the suffix and the terminator fit easily. v must be finite: an infinity or a NaN prints as a
    // word that C does not read as a constant.
    char buffer[64];
    if (type.bits == 64) {
        std::snprintf(buffer, sizeof buffer, "%a", v);
    } else {
        // The inner cast does the rounding; the outer one is exact and gives "%a" the double it
        // expects. 0.1 becomes 0x1.99999ap-4f. Without the f the constant would be a double in C
        // and draw the arithmetic around it into double.
        std::snprintf(buffer, sizeof buffer, "%af", static_cast<double>(static_cast<float>(v)));
    }
    return buffer;
}

namespace {
// The emitted size is a literal 7, so kGroupSize has to be 7 as well: more values would not
// compile, and fewer would leave zeros as the last breakpoints. Neighbouring triangles share
// breakpoints: triangle k spans entries k to k + 2, so triangle 4 ends at entry 6.
std::string breakpoint_table(const char* name, const ParameterSet& row, Group g, const CFloating& type) {
    std::string text = std::string("static const ") + type.name + " " + name + "[7] = {";
    const auto b = group(row, g);
    for (int i = 0; i < kGroupSize; ++i) {
        text += (i == 0 ? "" : ", ") + c_constant(b[i], type);
    }
    return text + "};\n";
}


// What the compiler announces that would change a result: the type's own lines, then those
// of every type.
const char* const kDoubleRefusals = R"C(#if !defined(FLT_EVAL_METHOD) || FLT_EVAL_METHOD != 0
#error "double expressions must be evaluated in double precision (FLT_EVAL_METHOD 0)"
#endif
#if DBL_MANT_DIG != 53 || DBL_MAX_EXP != 1024
#error "double must be IEEE 754 binary64"
#endif
)C";
// These tests read macros of <float.h>, so they have to follow its #include. FLT_EVAL_METHOD came
// with C99; a compiler that leaves it undefined is refused rather than assumed to be 0.
const char* const kFloatRefusals = R"C(#if !defined(FLT_EVAL_METHOD) || FLT_EVAL_METHOD != 0
#error "float expressions must be evaluated in single precision (FLT_EVAL_METHOD 0)"
#endif
#if FLT_MANT_DIG != 24 || FLT_MAX_EXP != 128
#error "float must be IEEE 754 binary32"
#endif
)C";
// GCC defines __FINITE_MATH_ONLY__ as 0 in an ordinary build, so its value is tested and not just
// its presence. The other macros here exist only when their option is on.
const char* const kRefusals = R"C(#ifdef __FAST_MATH__
#error "fast-math changes the results; build without it"
#endif
#if defined(__FINITE_MATH_ONLY__) && __FINITE_MATH_ONLY__
#error "finite-math-only changes the results (a NaN input gives a number); build without it"
#endif
#if defined(__ASSOCIATIVE_MATH__) || defined(__RECIPROCAL_MATH__)
#error "reassociation or reciprocals (unsafe-math-optimizations) change the results; build without them"
#endif
#ifdef __NO_SIGNED_ZEROS__
#error "no-signed-zeros changes the sign of zero results; build without it"
#endif
)C";

// The body mirrors the program's controller operation for operation (and c_output in
// CMirror.hpp mirrors it); change one, change all. Written for double; `functions` gives it in
// the file's type.
const char* const kFunctions = R"(
/* Anything outside 0 ... 1 becomes 0. A NaN fails both comparisons: min keeps its first
   operand, max its second, and the clamp lets a NaN through. */
static double fuzzytune_clamp(double r) { return (r > 1 || r < 0) ? 0 : r; }
static double fuzzytune_min(double a, double b) { return fuzzytune_clamp(a > b ? b : a); }
static double fuzzytune_max(double a, double b) { return fuzzytune_clamp(a > b ? a : b); }

/* Grade of x in triangle k (0 ... 4) of seven breakpoints. The outer sets of an input hold
   grade 1 beyond their outer foot. */
static double fuzzytune_grade(const double b[7], double x, int k)
{
    if ((k == 0 && x <= b[0]) || (k == 4 && x >= b[6])) {
        return 1;
    }
    return fuzzytune_max(fuzzytune_min((x - b[k]) / (b[k + 1] - b[k]),
                                       (b[k + 2] - x) / (b[k + 2] - b[k + 1])),
                         0);
}

double fuzzytune_output(double error, double rate)
{
    double grade_e[5];
    double grade_de[5];
    double num = 0;
    double den = 0;
    int fired = 0;
    int j;
    int k;
    for (k = 0; k < 5; ++k) {
        grade_e[k] = fuzzytune_grade(fuzzytune_error, error, k);
        grade_de[k] = fuzzytune_grade(fuzzytune_rate, rate, k);
    }
    /* The first four (error set, rate set) pairs with both grades non-zero, in this order,
       each weighted by the area of its output triangle cut at the rule's strength. */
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
                const double w = fuzzytune_min(grade_e[j], grade_de[k]);
                const int o = fuzzytune_rule[j][k];
                if (w != 0) {
                    const double width = fuzzytune_out[o + 2] - fuzzytune_out[o];
                    const double area = (w - w * w / 2) * width;
                    num = fuzzytune_out[o + 1] * area + num;
                    den = den + area;
                }
            }
        }
    }
    /* 0 / 0, not a number, when no rule fires. */
    return num / den;
}
)";

// The signature kFunctions defines the output by.
const char* const kOutputSignature = "\ndouble fuzzytune_output(double error, double rate)\n";
}  // namespace

// The two edits depend on their order. kOutputSignature is spelled with double, so it must be
// found before the type is replaced; afterwards find would return npos and replace would throw
// std::out_of_range. The numbers in kFunctions are integers for the same reason of type: they
// convert to the type of the other operand, whereas 2.0 would turn a float expression into a
// double one.
std::string c_fuzzy_functions(const CFloating& type, bool as_base) {
    std::string text = kFunctions;
    // The signature must match kFunctions character for character, line breaks included. Made
    // static under another name, the function leaves fuzzytune_output free for the structure that
    // calls it.
    if (as_base) {
        text.replace(text.find(kOutputSignature), std::strlen(kOutputSignature),
                     "\nstatic double fuzzytune_fuzzy(double error, double rate)\n");
    }
    if (type.bits != 64) {
        // The search resumes at the name just inserted, so it ends only because that name does not
        // itself contain "double". Every occurrence changes, also inside comments and identifiers.
        for (std::size_t at = text.find("double"); at != std::string::npos; at = text.find("double", at)) {
            text.replace(at, 6, type.name);
        }
    }
    return text;
}

namespace {
// How the file defends itself, in the top comment after the type's own lines.
const char* const kBuildNotes[] = {
    "",
    "The pragmas below ask for no contraction (GCC takes its own, other compilers the",
    "standard one). The file refuses to build where the compiler announces a liberty",
    "that changes results: -ffast-math, -Ofast, -ffinite-math-only, -funsafe-math-",
    "optimizations, -fassociative-math, -freciprocal-math, -fno-signed-zeros, and",
    "extended precision (FLT_EVAL_METHOD not 0: on 32-bit x86 add -msse2 -mfpmath=sse).",
    "Compilers that do not announce them (clang with -funsafe-math-optimizations,",
    "-fassociative-math or -freciprocal-math) and clang's -ffp-contract=fast, which",
    "overrides the pragma, are caught by the self-check, not here: never build with them.",
    "No allocation, no mutable state, nothing beyond the C standard library; the",
    "functions are reentrant.",
};
}  // namespace

std::string c_build_notes() {
    std::string text;
    for (const char* line : kBuildNotes) {
        // An empty entry gives a bare " *", with no trailing blank. The lines land inside a
        // comment the caller has opened and must close, so none may contain the closing mark.
        text += *line == '\0' ? " *\n" : std::string(" * ") + line + "\n";
    }
    return text;
}

std::string c_guards(const CFloating& type) {
    std::string text;
    text += "#if defined(__GNUC__) && !defined(__clang__)\n";
    text += "#pragma GCC optimize(\"fp-contract=off\")\n";
    text += "#else\n";
    text += "#pragma STDC FP_CONTRACT OFF\n";
    text += "#endif\n";
    text += "\n";
    text += "#include <float.h>\n";
    text += "\n";
    text += type.bits == 64 ? kDoubleRefusals : kFloatRefusals;
    text += kRefusals;
    text += "\n";
    return text;
}

std::string c_rule_table() {
    std::string text = "static const int fuzzytune_rule[5][5] = {\n";
    for (int e = 0; e < kSetCount; ++e) {
        text += "    {";
        for (int de = 0; de < kSetCount; ++de) {
            // Rows are error sets and columns rate sets, the order in which kFunctions indexes the
            // table. An entry o selects output breakpoints o to o + 2 out of seven, so it must lie
            // in 0 to 4.
            text += (de == 0 ? "" : ", ") + std::to_string(Rule[e][de]);
        }
        text += e + 1 < kSetCount ? "},\n" : "}\n";
    }
    return text + "};\n";
}

std::string c_fuzzy_tables(const ParameterSet& row, const CFloating& type) {
    std::string text = "/* Breakpoints of the five triangles of each variable, in order. */\n";
    text += breakpoint_table("fuzzytune_error", row, Group::error, type);
    text += breakpoint_table("fuzzytune_rate", row, Group::rate, type);
    text += breakpoint_table("fuzzytune_out", row, Group::output, type);
    text += "\n";
    text += "/* Output set fired by (error set, rate set). */\n";
    return text + c_rule_table();
}

std::string c_floating_source(const ControllerDocument& document, const CFloating& type,
                              const std::vector<std::string>& about, const std::vector<CheckPoint>& points) {
    const std::string name = type.name;
    std::string text;
    text += "/* Fuzzy pendulum controller exported by fuzzytune.\n";
    text += " *\n";
    text += " * " + export_origin(document) + "\n";
    text += " *\n";
    text += " *     " + name + " fuzzytune_output(" + name + " error, " + name + " rate);\n";
    text += " *     int fuzzytune_self_check(void);\n";
    text += " *\n";
    for (const std::string& line : about) {
        text += line.empty() ? " *\n" : " * " + line + "\n";
    }
    text += c_build_notes();
    text += " */\n";
    text += c_guards(type);
    text += type.bits == 64 ? "" : "#include <stdint.h>\n";
    text += "#include <string.h>\n";
    text += "\n";
    text += std::string("/* The self-check reads ") + type.name + "s as " + std::to_string(type.bits) +
            "-bit patterns. */\n";
    // A compile-time check that works in C99, which has no _Static_assert: when the sizes differ
    // the array gets size -1 and the compiler rejects it. When they agree, the typedef costs no
    // storage.
    text += std::string("typedef char fuzzytune_") + type.name + "_is_" + std::to_string(type.bits) + "_bits[sizeof(" +
            type.name + ") == sizeof(" + type.bits_type + ") ? 1 : -1];\n";
    text += "\n";
    text += name + " fuzzytune_output(" + name + " error, " + name + " rate);\n";
    text += "int fuzzytune_self_check(void);\n";
    text += "\n";
    text += c_fuzzy_tables(document.row, type);
    // With false the function keeps external linkage and the name declared in the prototype above.
    // The tables come first because C needs them declared before the functions use them.
    text += c_fuzzy_functions(type, false);
    text += "\n";
    text += self_check_source(points, type);
    return text;
}

}  // namespace fuzzytune
