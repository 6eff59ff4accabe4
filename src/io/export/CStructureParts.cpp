/*
 * Builds, as text, the pieces of C source that the structure exports put together: the end of the
 * top comment with the includes, the estimate's update and the self-check. The C functions are
 * kept as templates written for double, and in_type turns them into the file's type by plain word
 * replacement, so one text serves both types. The generated self-check calls fuzzytune_output and,
 * with an estimate, fuzzytune_next_estimate, so the caller must place those pieces before it.
 * Nothing is written to disk here and no state is kept between calls.
 */
#include "io/export/CStructureParts.hpp"

#include "io/export/CFloatingText.hpp"
#include "plant/Model_Pendulum.hpp"

namespace fuzzytune {

namespace {
// The update written in the file, operation for operation as next_force with the nominal
// constants (and c_next_estimate). Written for double; `in_type` gives it in the file's type.
const char* const kEstimate = R"(
/* The estimate of the actuator force from this controller's own outputs: start it at 0
   (the actuator at rest) and after each call move it on with the output just returned,
       estimate = fuzzytune_next_estimate(estimate, output);
   one step (0.01 s) of the nominal actuator lag, force' = gain * output + damping * force,
   by the program's three-stage scheme. No sensor is read: it is an estimate. */
static double fuzzytune_slope(double drive, double v) { return (drive + v * fuzzytune_damping) * fuzzytune_step; }

double fuzzytune_next_estimate(double estimate, double output)
{
    const double drive = fuzzytune_gain * output;
    const double k1 = fuzzytune_slope(drive, estimate);
    const double k2 = fuzzytune_slope(drive, k1 / 2 + estimate);
    const double k3 = fuzzytune_slope(drive, k2 + k2 + estimate - k1);
    return (4 * k2 + k1 + k3) / 6 + estimate;
}
)";

// Stops inside the body of the open for loop: kOwnCheck or kPlainCheck continues that body and
// c_structure_check closes loop and function, so the braces balance only over all three. Values
// are compared as bit patterns, which makes 0.0 and -0.0 differ. A recorded NaN, whose magnitude
// lies above infinity's, is matched by any NaN.
const char* const kCheckFunctions = R"(
static double fuzzytune_value(unsigned long long b)
{
    double v;
    memcpy(&v, &b, sizeof v);
    return v;
}

/* Any NaN stands for any NaN: processors differ in the sign and payload of their NaNs. */
static int fuzzytune_differs(double v, unsigned long long want)
{
    const unsigned long long magnitude = 0x7fffffffffffffffULL;
    const unsigned long long infinity = 0x7ff0000000000000ULL;
    unsigned long long got;
    memcpy(&got, &v, sizeof got);
    return (want & magnitude) > infinity ? (got & magnitude) <= infinity : got != want;
}

int fuzzytune_self_check(void)
{
    int failed = 0;
    unsigned i;
    for (i = 0; i < sizeof fuzzytune_check / sizeof fuzzytune_check[0]; ++i) {
        const double e = fuzzytune_value(fuzzytune_check[i][0]);
        const double de = fuzzytune_value(fuzzytune_check[i][1]);
)";

// The estimate moves on with v, the output just computed, not the recorded one. Both comparisons
// share one condition, so an input with a wrong output and a wrong next estimate still counts
// once.
const char* const kOwnCheck = R"(        const double u = fuzzytune_value(fuzzytune_check[i][2]);
        const double v = fuzzytune_output(e, de, u);
        if (fuzzytune_differs(v, fuzzytune_check[i][3]) ||
            fuzzytune_differs(fuzzytune_next_estimate(u, v), fuzzytune_check[i][4])) {
            ++failed;
        }
)";

// Without an estimate columns 2 and 4 of the table are left unread; the output stays in column 3
// for both forms.
const char* const kPlainCheck = R"(        if (fuzzytune_differs(fuzzytune_output(e, de), fuzzytune_check[i][3])) {
            ++failed;
        }
)";

// Searches on after the inserted text, so a `to` that contains `from` is not replaced again.
// `from` must not be empty: it would be found at each position and the loop would not end.
void replace_all(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// The double text in the file's type: its value and bits types, the masks of its patterns.
std::string in_type(std::string text, const CFloating& type) {
    if (type.bits == 64) {
        return text;
    }
    // Replaces in the whole text, comments and longer words included, so a template must not use
    // these words for anything else.
    replace_all(text, "unsigned long long", type.bits_type);
    // The templates write their factors as integers (4 * k2, k1 / 2), which C converts to the
    // other operand's type. A 4.0 would keep that product in double in a float file and break the
    // match with c_next_estimate.
    replace_all(text, "double", type.name);
    replace_all(text, "0x7fffffffffffffffULL", "0x7fffffffUL");
    replace_all(text, "0x7ff0000000000000ULL", "0x7f800000UL");
    return text;
}
}  // namespace

std::string c_structure_preamble(const CFloating& type) {
    const std::string name = type.name;
    std::string text = " * On a new target, or with new flags, call fuzzytune_self_check() first: it returns 0\n"
                       " * when its embedded inputs give their recorded outputs bit for bit, otherwise how many\n"
                       " * do not, and then this build does not compute what fuzzytune does.\n";
    text += c_build_notes();
    text += " */\n";
    text += c_guards(type);
    text += type.bits == 64 ? "" : "#include <stdint.h>\n";
    text += "#include <string.h>\n\n";
    text += "/* The self-check reads " + name + "s as " + std::to_string(type.bits) + "-bit patterns. */\n";
    // A compile-time check that works in old C: in a double file the typedef
    // fuzzytune_double_is_64_bits has array size 1 where the widths agree and -1, which no
    // compiler may accept, where they do not.
    return text + "typedef char fuzzytune_" + name + "_is_" + std::to_string(type.bits) + "_bits[sizeof(" + name +
           ") == sizeof(" + type.bits_type + ") ? 1 : -1];\n\n";
}

std::string c_estimate_update(const CFloating& type) {
    const std::string name = type.name;
    std::string text = "/* The nominal actuator: step, gain on the output, damping on the force. */\n";
    // The names of these three constants are spelled out again in kEstimate, and C needs them
    // declared before the functions that use them.
    text += "static const " + name + " fuzzytune_step = " + c_constant(kStep, type) + ";\n";
    text += "static const " + name + " fuzzytune_gain = " + c_constant(kActuatorGain, type) + ";\n";
    text += "static const " + name + " fuzzytune_damping = " + c_constant(kActuatorDamping, type) + ";\n";
    return text + in_type(kEstimate, type);
}

std::string c_structure_check(const std::vector<CStructurePoint>& points, const CFloating& type, bool own) {
    std::string text = "\n/* Inputs (error, rate, estimate), the output fuzzytune computed for them and the estimate\n"
                       "   after it, as IEEE 754 bit patterns. */\n";
    // `points` must hold at least one entry, since standard C has no array of size 0.
    text += std::string("static const ") + type.bits_type + " fuzzytune_check[" + std::to_string(points.size()) +
            "][5] = {\n";
    for (std::size_t i = 0; i < points.size(); ++i) {
        const CStructurePoint& p = points[i];
        // The column order is what the check functions index by: error 0, rate 1, estimate 2,
        // output 3, next estimate 4.
        text += "    {" + c_bit_pattern(p.error, type) + ", " + c_bit_pattern(p.rate, type) + ", " +
                c_bit_pattern(p.estimate, type) + ", " + c_bit_pattern(p.output, type) + ", " +
                c_bit_pattern(p.next, type) + "}" + (i + 1 < points.size() ? ",\n" : "\n");
    }
    text += "};\n";
    text += in_type(kCheckFunctions, type);
    text += in_type(own ? kOwnCheck : kPlainCheck, type);
    return text + "    }\n    return failed;\n}\n";
}

}  // namespace fuzzytune
