/*
 * Exports controller structures as C source, compiles that source, calls it and compares the
 * results with the program's own arithmetic, bit for bit in the floating-point types.
 * structure_document supplies the row, StructureFile wraps the loaded build, and want_output and
 * want_next supply the expected values. The self-check is consulted before the grid comparison,
 * since some compiler flags may change the arithmetic. Files for ARM and AVR cannot be loaded
 * here, so a generated main prints bit patterns that are parsed and compared afterwards. With an
 * estimate, results depend on the order of calls, so both sides start at 0 and take the same
 * inputs in the same order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "AwkwardRows.hpp"
#include "LoadedCFile.hpp"
#include "StatedDeviation.hpp"
#include "TargetOutput.hpp"
#include "TempFiles.hpp"
#include "base/ShortestFormat.hpp"
#include "fuzzy/ControllerStructures.hpp"
#include "fuzzy/structures/sugeno/SugenoStructure.hpp"
#include "io/controller/ControllerDocument.hpp"
#include "io/export/CStructureExport.hpp"
#include "io/export/ExportFormat.hpp"
#include "io/export/ExportSink.hpp"
#include "io/export/InterchangeForm.hpp"
#include "plant/ClosedLoop.hpp"
#include "plant/Model_Pendulum.hpp"
#include "plant/PendulumStep.hpp"
#include "plant/ScalarValue.hpp"

namespace fuzzytune {
namespace {

using testing::have_tool;
using testing::LoadedCFile;
using testing::same_bits;
using testing::stated;
using testing::TempDir;
using testing::words_of;

constexpr double kInf = std::numeric_limits<double>::infinity();

// The structures this export writes beside the breakpoints and the linear references.
const char* const kStructures[] = {"breakpoints:force=own", "scaled", "scaled:force=own", "sugeno", "sugeno:force=own"};

// A row of `name` near what tuning finds: the breakpoints of a tuned controller, or peaks and
// a table whose surface is a bent plane; gains off 1, kf inside its draw range.
ControllerDocument structure_document(const std::string& name) {
    // The row is filled in stages: parameters according to the kind's base, then gains, then the
    // estimate's slot, and the cost last, because the cost is computed from the others.
    ControllerDocument document;
    document.structure = find_structure(name);
    const ControllerKind kind = document.structure->kind();
    ParameterSet& row = document.row;
    if (kind.base == nullptr) {
        // The middle values are 0.001, 0.003 and 0.5 rather than 0, and inner values differ in
        // size from their opposites, so a file that mirrored a list would give other outputs.
        row = testing::make_row({-0.1, -0.045, -0.02, 0.001, 0.021, 0.044, 0.1}, {-0.8, -0.41, -0.2, 0.003, 0.19, 0.4, 0.8},
                                {-60, -41.5, -20.25, 0.5, 19.75, 40.5, 61});
    } else {
        const double pe[kSugenoSets] = {-0.31, -0.12, 0.01, 0.13, 0.33};
        const double pr[kSugenoSets] = {-2.1, -0.7, 0.05, 0.8, 2.3};
        for (int i = 0; i < kSugenoSets; ++i) {
            row[static_cast<std::size_t>(kSugenoErrorIndex + i)] = pe[i];
            row[static_cast<std::size_t>(kSugenoRateIndex + i)] = pr[i];
            for (int j = 0; j < kSugenoSets; ++j) {
                // The table is stored row by row, error index first, and its place in the row
                // comes from parameter_slot, not from the parameter number directly. The 1.7 * i *
                // j term bends the plane. For i = j = 0 the value is 26.443 + 12.81 - 3.1 =
                // 36.153; for i = j = 2 it is -1.158 + 6.8 - 3.1 = 2.542.
                row[static_cast<std::size_t>(parameter_slot(kSugenoTableIndex + kSugenoSets * i + j))] =
                    -(85.3 * pe[i] + 6.1 * pr[j]) + 1.7 * i * j - 3.1;
            }
        }
    }
    // A negative index means the kind has no gains. Otherwise three slots in a row hold the error
    // gain, the rate gain and the output gain, in the order the fixed-point test below reads them
    // back.
    if (kind.gains >= 0) {
        row[static_cast<std::size_t>(kind.gains)] = 1.37;
        row[static_cast<std::size_t>(kind.gains + 1)] = 0.83;
        row[static_cast<std::size_t>(kind.gains + 2)] = 1.91;
    }
    if (kind.uses_estimate()) {
        row[static_cast<std::size_t>(kind.estimate)] = 0.1733;
    }
    // Must stay after the writes above: the float file's stated exact cost is compared with this
    // slot, and a later change to a parameter would leave the cost belonging to another row.
    row[kCostSlot] = Model_Pendulum(row, nullptr, kind);
    return document;
}

// Inputs with NaN, +-inf, +-0 and extremes, and the ranges the controllers see.
std::vector<double> inputs() {
    // Nine special values and 41 from each of two ranges, about -0.7 to 0.704 and -6 to 6.28, make
    // 91. The caller uses the list for both error and rate, which gives 8281 pairs, or 24843 calls
    // with the three estimates.
    std::vector<double> xs = {std::nan(""), kInf, -kInf, 0, -0.0, 1e300, -1e300, 1e-300, -1e-300};
    for (int i = 0; i < 41; ++i) {
        xs.push_back(-0.7 + 0.0351 * i);
        xs.push_back(-6 + 0.307 * i);
    }
    return xs;
}

// A structure's file in one number type, built with `command` and loaded: the output at an
// estimate (ignored without one) and the next estimate.
struct StructureFile {
    // own and wide must describe the text passed in. They pick the function type that the
    // looked-up addresses are cast to, and calling a C function through a type that does not match
    // it is undefined behaviour.
    StructureFile(const TempDir& dir, const std::string& text, const std::string& name, const std::string& command,
                  bool own, bool wide)
        : file(dir, text, name, command), own(own), wide(wide) {}

    // self_check, output and next call the looked-up address without testing it, so they need the
    // symbol to exist. The estimate's step is asked for just when own is set, since a file without
    // an estimate does not define it.
    bool ready() const {
        return file.symbol("fuzzytune_output") != nullptr && file.symbol("fuzzytune_self_check") != nullptr &&
               (!own || file.symbol("fuzzytune_next_estimate") != nullptr);
    }
    int self_check() const { return reinterpret_cast<int (*)()>(file.symbol("fuzzytune_self_check"))(); }
    double output(double e, double de, double u) const {
        void* f = file.symbol("fuzzytune_output");
        if (wide) {
            return own ? reinterpret_cast<double (*)(double, double, double)>(f)(e, de, u)
                       : reinterpret_cast<double (*)(double, double)>(f)(e, de);
        }
        // The rounding to float happens here, before the call, so the file sees the nearest float
        // to the grid value, not the double itself.
        const auto x = static_cast<float>(e);
        const auto y = static_cast<float>(de);
        return own ? reinterpret_cast<float (*)(float, float, float)>(f)(x, y, static_cast<float>(u))
                   : reinterpret_cast<float (*)(float, float)>(f)(x, y);
    }
    double next(double u, double m) const {
        void* f = file.symbol("fuzzytune_next_estimate");
        return wide ? reinterpret_cast<double (*)(double, double)>(f)(u, m)
                    : reinterpret_cast<float (*)(float, float)>(f)(static_cast<float>(u), static_cast<float>(m));
    }

    LoadedCFile file;
    bool own;
    bool wide;
};

// What the program computes for the file: in double the structure itself and the
// simulation's estimate; in float the file's operations as this program performs them.
double want_output(const ControllerDocument& d, const std::string& type, double e, double de, double u) {
    // For double the reference is the structure's own code, independent of the exporter. A
    // structure without an estimate has to go through the overload with two inputs, and u is then
    // unused.
    if (type == "double") {
        return d.structure->uses_estimate() ? d.structure->output(d.row, e, de, u) : d.structure->output(d.row, e, de);
    }
    return c_structure_output(d, kCFloat, e, de, u);
}
double want_next(const ControllerDocument& d, const std::string& type, double u, double m) {
    // The double branch uses the simulation's own next_force, so the file's estimate is held to
    // the one the plant model keeps, not to a second copy of the formula.
    return type == "double" ? next_force(Scalar(u), Scalar(m)).v : c_structure_next_estimate(d, kCFloat, u, m);
}

// Everything the file gives on the inputs' grid (with the estimate at 0, +-37.25 and 412.5)
// is what the program computes, and with the estimate, a run of 200 calls moves it on
// as the program does from rest.
void expect_file_is_the_program(const StructureFile& f, const ControllerDocument& d, const std::string& type) {
    const std::vector<double> xs = inputs();
    for (double e : xs) {
        for (double de : xs) {
            for (double u : {0.0, -37.25, 412.5}) {
                // A failed ASSERT leaves this function alone, not the test that called it, so the
                // caller carries on with its next build or structure.
                ASSERT_TRUE(same_bits(f.output(e, de, u), want_output(d, type, e, de, u))) << e << ", " << de << ", " << u;
                // Without an estimate u does not reach the file, so the first value is enough and
                // the other two would repeat the same call.
                if (!f.own) {
                    break;
                }
            }
        }
    }
    if (!f.own) {
        return;
    }
    // Two estimates are kept, one stepped by the file and one by the program. Both are fed the
    // same m, which has just been shown equal to the program's output, so a difference found after
    // next comes from the estimate's step. The inputs turn 0.13 rad per call, about four full
    // waves in 200 calls, starting from error 0 and rate 0.9.
    double file_u = 0;
    double want_u = 0;
    for (int k = 0; k < 200; ++k) {
        const double e = 0.09 * std::sin(0.13 * k);
        const double de = 0.9 * std::cos(0.13 * k);
        const double m = f.output(e, de, file_u);
        ASSERT_TRUE(same_bits(m, want_output(d, type, e, de, want_u))) << "call " << k;
        file_u = f.next(file_u, m);
        want_u = want_next(d, type, want_u, m);
        ASSERT_TRUE(same_bits(file_u, want_u)) << "estimate after call " << k;
    }
}

class StructureCExport : public ::testing::TestWithParam<const char*> {};
INSTANTIATE_TEST_SUITE_P(Structures, StructureCExport, ::testing::ValuesIn(kStructures),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             // GoogleTest accepts just letters, digits and underscores in a
                             // parameter's name, so "scaled:force=own" becomes "scaled_force_own".
                             // The results must also stay distinct, which a new entry in
                             // kStructures has to respect. The cast to unsigned char is needed
                             // because isalnum is undefined for negative values.
                             std::string name = info.param;
                             for (char& c : name) {
                                 c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

// Built strictly with gcc and clang, and where the processor could fuse, the double file is
// the structure bit for bit and the float file its own float arithmetic, each self-check
// passing; under clang's -ffp-contract=fast, which overrides the pragma, it is still so or
// its self-check says it is not.
TEST_P(StructureCExport, CompiledFileIsTheProgramBitForBit) {
    const std::string builds[] = {"gcc -std=c99 -Wall -Wextra -pedantic -Werror -O2",
                                  "clang -std=c99 -Wall -Wextra -pedantic -Werror -O2",
                                  "gcc -std=gnu99 -Wall -Werror -O2 -march=native",
                                  "clang -O2 -march=native -ffp-contract=fast"};
    const ControllerDocument document = structure_document(GetParam());
    const bool own = document.structure->uses_estimate();
    TempDir dir;
    int n = 0;
    for (const std::string type : {"double", "float"}) {
        const std::string text = find_c_export(type)->text(document);
        // The step function is part of the export exactly when the structure keeps an estimate;
        // ready() and the drivers rely on the same rule.
        EXPECT_EQ(text.find("fuzzytune_next_estimate") != std::string::npos, own);
        for (const std::string& build : builds) {
            SCOPED_TRACE(type + " built by " + build);
            // The compiler is the command's first word. When it is not installed its builds are
            // passed over and the others still run.
            if (!have_tool(build.substr(0, build.find(' ')))) {
                continue;
            }
            // n runs on across types and builds, so the files made in the shared directory get
            // different names, c0, c1 and so on.
            const StructureFile file(dir, text, "c" + std::to_string(n++), build, own, type == "double");
            ASSERT_TRUE(file.file.built) << file.file.log;
            ASSERT_TRUE(file.ready());
            // A nonzero count is accepted from the contract=fast build alone. Exactness is then
            // not expected, so the grid comparison is skipped; a build that passes its self-check
            // must go through it.
            if (file.self_check() != 0) {
                EXPECT_NE(build.find("contract=fast"), std::string::npos)
                    << "the self-check fails on a build that keeps the arithmetic";
                continue;
            }
            expect_file_is_the_program(file, document, type);
        }
    }
}

// The self-check looks at what the code computes: any one parameter moved by one unit in the
// last place of the file's type (the file's constants from the moved row, its recorded
// outputs from the first) fails it.
TEST_P(StructureCExport, ParameterMovedOneUnitInTheLastPlaceFailsTheSelfCheck) {
    if (!have_tool("gcc")) {
        GTEST_SKIP() << "no gcc";
    }
    const ControllerDocument document = structure_document(GetParam());
    const ControllerStructure& structure = *document.structure;
    // This comment opens the recorded inputs and outputs in the exported text. The test cuts both
    // texts here: what stands before it holds the constants, what follows holds the expected
    // outputs.
    const char* const table = "\n/* Inputs (error, rate, estimate)";
    TempDir dir;
    for (const std::string type : {"double", "float"}) {
        const std::string text = find_c_export(type)->text(document);
        ASSERT_NE(text.find(table), std::string::npos);
        const std::string recorded = text.substr(text.find(table));
        for (int k = 0; k < structure.parameter_count(); ++k) {
            SCOPED_TRACE(type + ", parameter " + structure.parameter_name(k));
            ControllerDocument moved = document;
            double& v = moved.row[static_cast<std::size_t>(parameter_slot(k))];
            // The step is taken in the file's own type. Near 1.37 neighbouring doubles are about
            // 2.2e-16 apart and neighbouring floats about 1.2e-7, so a parameter moved by one
            // double step would usually round to the same float and leave the float file
            // unchanged. HUGE_VALF is a float, which selects the float overload of nextafter.
            v = type == "double" ? std::nextafter(v, kInf) : std::nextafter(static_cast<float>(v), HUGE_VALF);
            const std::string changed = find_c_export(type)->text(moved);
            // Constants from the moved row are joined to the outputs recorded for the first row.
            // Exporting the moved row whole would record matching outputs, and the self-check
            // would have nothing to find.
            const StructureFile file(dir, changed.substr(0, changed.find(table)) + recorded, "m" + std::to_string(k),
                                     "gcc -std=c99 -O0", document.structure->uses_estimate(), type == "double");
            ASSERT_TRUE(file.file.built) << file.file.log;
            EXPECT_GT(file.self_check(), 0);
        }
    }
}

// The float file's stated deviation is what the built file gives: the grid's largest
// difference from the structure (at an estimate of 0) and the nominal run's cost under the
// file, with the estimate it keeps; the exact cost is the program's.
TEST_P(StructureCExport, FloatFileDeviatesAsStated) {
    if (!have_tool("gcc")) {
        GTEST_SKIP() << "no gcc";
    }
    const ControllerDocument document = structure_document(GetParam());
    const bool own = document.structure->uses_estimate();
    const std::string text = find_c_export("float")->text(document);
    TempDir dir;
    const StructureFile file(dir, text, "f", "gcc -std=c99 -O2", own, false);
    ASSERT_TRUE(file.file.built) << file.file.log;
    const double e0 = stated(text, "(error [");
    // stated reads the number that follows a given piece of text, so the upper end is found by
    // writing the lower end back into the search text: a lower end of -0.1 gives "(error [-0.1, ".
    // This depends on format_shortest producing the same digits as the export did.
    const double e1 = stated(text, "(error [" + format_shortest(e0) + ", ");
    const double r0 = stated(text, "rate [");
    const double r1 = stated(text, "rate [" + format_shortest(r0) + ", ");
    double largest = 0;
    for (int i = 0; i < kDeviationGrid; ++i) {
        for (int j = 0; j < kDeviationGrid; ++j) {
            const double e = grid_point({e0, e1}, i);
            const double de = grid_point({r0, r1}, j);
            // The result is compared for equality, not closeness, so the points and the difference
            // measure must be the exporter's own: kDeviationGrid, grid_point and
            // output_difference. Any other spacing could miss the point where the largest
            // difference lies.
            largest = std::max(largest, output_difference(want_output(document, "double", e, de, 0), file.output(e, de, 0)));
        }
    }
    EXPECT_EQ(stated(text, "grid of the input ranges: "), largest);
    // A deviation of exactly 0 would mean the file or the comparison is not really working in
    // float; the upper bound keeps the rounding loss small.
    EXPECT_GT(largest, 0);
    EXPECT_LT(largest, 1e-3);
    double u = 0;
    // The lambda carries the estimate between calls. The output is computed with the old u and u
    // is stepped afterwards; swapping the two would shift the estimate by one call and change the
    // cost. Without an estimate u stays 0.
    const double cost = closed_loop_cost([&](double e, double de) {
        const double m = file.output(e, de, u);
        u = own ? file.next(u, m) : 0;
        return m;
    });
    EXPECT_EQ(stated(text, "cost of the nominal run: exact "), document.row[kCostSlot]);
    EXPECT_EQ(stated(text, ", this file "), cost);
}

// A build of the files with flags a user might try.
struct Liberty {
    const char* name;
    const char* command;
};
// GoogleTest finds this by the type's namespace when it prints a parameter; without it the struct
// would be shown as raw bytes.
void PrintTo(const Liberty& l, std::ostream* os) { *os << l.name; }

class StructureCExportLiberty : public ::testing::TestWithParam<Liberty> {};
INSTANTIATE_TEST_SUITE_P(
    Flags, StructureCExportLiberty,
    ::testing::Values(Liberty{"GccO0", "gcc -std=c99 -O0"}, Liberty{"ClangO0", "clang -std=c99 -O0"},
                      Liberty{"GccNative", "gcc -std=c99 -O3 -march=native"},
                      Liberty{"ClangNative", "clang -std=c99 -O3 -march=native"},
                      Liberty{"GccContractFast", "gcc -O2 -march=native -ffp-contract=fast"},
                      Liberty{"ClangContractFast", "clang -O2 -march=native -ffp-contract=fast"},
                      Liberty{"ClangContractOn", "clang -O2 -march=native -ffp-contract=on"},
                      Liberty{"GccUnsafeMath", "gcc -O2 -march=native -funsafe-math-optimizations"},
                      Liberty{"ClangUnsafeMath", "clang -O2 -march=native -funsafe-math-optimizations"},
                      Liberty{"GccReciprocal", "gcc -O2 -freciprocal-math"},
                      Liberty{"ClangReciprocal", "clang -O2 -freciprocal-math"},
                      Liberty{"ClangAssociative", "clang -O2 -fassociative-math -fno-signed-zeros -fno-trapping-math"},
                      Liberty{"GccNoSignedZeros", "gcc -O2 -fno-signed-zeros"},
                      Liberty{"ClangNoSignedZeros", "clang -O2 -fno-signed-zeros"},
                      Liberty{"GccFiniteMath", "gcc -O2 -ffinite-math-only"},
                      Liberty{"ClangFiniteMath", "clang -O2 -ffinite-math-only"},
                      Liberty{"ClangNoNans", "clang -O2 -fno-honor-nans"}, Liberty{"GccFastMath", "gcc -O2 -ffast-math"},
                      Liberty{"ClangOfast", "clang -Ofast"}, Liberty{"GccRoundingMath", "gcc -O2 -frounding-math"},
                      Liberty{"Gcc32Bit", "gcc -O2 -m32"}),
    [](const ::testing::TestParamInfo<Liberty>& info) { return info.param.name; });

// Under each flag every structure's file, double and float, refuses to build (by its own
// #error), or fails its self-check, or computes what the program does on the whole grid.
TEST_P(StructureCExportLiberty, RefusesOrFailsItsSelfCheckOrStaysExact) {
    const Liberty& build = GetParam();
    const std::string command = build.command;
    if (!have_tool(command.substr(0, command.find(' ')))) {
        GTEST_SKIP() << "no " << command.substr(0, command.find(' '));
    }
    TempDir dir;
    // The three counters together name the next file. One of them grows after each finished file,
    // so their sum runs from 0 to 9 over five structures and two types.
    int refused = 0;
    int caught = 0;
    int exact = 0;
    for (const char* name : kStructures) {
        const ControllerDocument document = structure_document(name);
        for (const std::string type : {"double", "float"}) {
            SCOPED_TRACE(std::string(name) + " in " + type);
            const StructureFile file(dir, find_c_export(type)->text(document), "c" + std::to_string(exact + caught + refused),
                                     command, document.structure->uses_estimate(), type == "double");
            if (!file.file.built) {
                // A refusal counts just when the compiler's log shows an #error directive. A build
                // that breaks for another reason, such as a flag the compiler does not know, fails
                // the test here.
                EXPECT_NE(file.file.log.find("#error"), std::string::npos) << file.file.log;
                ++refused;
                continue;
            }
            ASSERT_TRUE(file.ready());
            if (file.self_check() != 0) {
                ++caught;
                continue;
            }
            expect_file_is_the_program(file, document, type);
            ++exact;
        }
    }
    // The test does not fix which of the three outcomes a flag must give, because that can differ
    // between compilers and processors. The printed counts show which one happened.
    std::printf("%s: %d refused, %d self-checks failed, %d exact\n", build.name, refused, caught, exact);
}

// A program for a small target: it prints, through `put`, the self-check's count, then for
// each input the output's bit pattern and, with the estimate, the estimate after it, moved on
// from rest from call to call; `setup`, `start` and `finish` are the target's own lines
// before, at the start of and at the end of main.
std::string sequence_driver(bool wide, bool own, const std::vector<std::pair<double, double>>& inputs,
                            const std::string& put, const std::string& setup = "", const std::string& start = "",
                            const std::string& finish = "") {
    const std::string v = wide ? "double" : "float";
    // The integer type must be as wide as the number type, since the driver copies one onto the
    // other with memcpy. uint32_t is named outright because int has 16 bits on AVR. Four bits make
    // one hex digit, hence 16 digits for double and 8 for float.
    const std::string b = wide ? "unsigned long long" : "uint32_t";
    const std::string digits = wide ? "16" : "8";
    std::string text = "#include <stdint.h>\n#include <string.h>\n" + setup + "int fuzzytune_self_check(void);\n" + v +
                       " fuzzytune_output(" + v + ", " + v + (own ? ", " + v : "") + ");\n" +
                       (own ? v + " fuzzytune_next_estimate(" + v + ", " + v + ");\n" : "") + "static const " + b +
                       " inputs[][2] = {\n";
    // Inputs are written as bit patterns, not decimal constants, so NaN, the infinities and -0 can
    // stand in a static table and no value depends on how the target's compiler reads decimals.
    for (const auto& [e, de] : inputs) {
        text += "{" + c_bit_pattern(e, wide ? kCDouble : kCFloat) + ", " + c_bit_pattern(de, wide ? kCDouble : kCFloat) +
                "},\n";
    }
    // hex prints the highest digit first and pads with zeros: the value 0x2a with 4 digits comes
    // out as 002a. FUZZYTUNE_CALL drops u for a file without an estimate, so the loop reads the
    // same in both forms. u is set to 0 once, ahead of the loop, and then carried from input to
    // input; resetting it inside the loop would no longer match expect_target_words.
    text += "};\n" + put + R"(
static void hex(unsigned long long v, int digits)
{
    while (digits-- > 0) {
        put("0123456789abcdef"[(v >> (4 * digits)) & 15]);
    }
    put('\n');
}

#define FUZZYTUNE_CALL(e, de, u) )" + std::string(own ? "fuzzytune_output(e, de, u)" : "fuzzytune_output(e, de)") +
            R"(

int main(void)
{
    unsigned i;
    )" + v + " e, de, y, u = 0;\n    " + b + R"( p;
    )" + start + R"(
    hex((unsigned long long)fuzzytune_self_check(), 4);
    for (i = 0; i < sizeof inputs / sizeof inputs[0]; ++i) {
        memcpy(&e, &inputs[i][0], sizeof e);
        memcpy(&de, &inputs[i][1], sizeof de);
        y = FUZZYTUNE_CALL(e, de, u);
        memcpy(&p, &y, sizeof p);
        hex(p, )" + digits + ");\n" +
            (own ? "        u = fuzzytune_next_estimate(u, y);\n        memcpy(&p, &u, sizeof p);\n        hex(p, " + digits +
                       ");\n"
                 : "") +
            "    }\n    (void)u;\n" + finish + "    return 0;\n}\n";
    return text;
}

// The inputs a target runs: an 11 x 11 grid over the angles and rates the controllers see,
// then the non-finite ones.
std::vector<std::pair<double, double>> target_inputs() {
    // 121 grid points, from -0.3 to 0.3 and from -3 to 3, and five special pairs make 126 inputs.
    // The special ones stand last because an estimate they upset is carried into the calls after
    // them. The AVR timing loop also relies on the grid coming first.
    std::vector<std::pair<double, double>> xs;
    for (int i = 0; i <= 10; ++i) {
        for (int j = 0; j <= 10; ++j) {
            xs.push_back({-0.3 + 0.06 * i, -3 + 0.6 * j});
        }
    }
    xs.insert(xs.end(), {{std::nan(""), 0}, {kInf, 0.1}, {-kInf, -0.1}, {0.01, kInf}, {-0.0, -0.0}});
    return xs;
}

// What the target printed against what the program computes for the file, the estimate
// moved on from rest as the target did.
void expect_target_words(const std::vector<std::string>& words, const ControllerDocument& d, const std::string& type,
                         const std::vector<std::pair<double, double>>& inputs) {
    const bool own = d.structure->uses_estimate();
    // The count guards the indexing below: one word for the self-check, then one per input, or two
    // with an estimate. For the 126 target inputs that is 127 or 253 words.
    ASSERT_EQ(words.size(), 1 + inputs.size() * (own ? 2 : 1)) << ::testing::PrintToString(words);
    EXPECT_EQ(std::strtoull(words[0].c_str(), nullptr, 16), 0u) << "self-check";
    // Turns a printed word back into a number by copying its bits. For float the 64-bit value is
    // first narrowed to 32 bits, so that memcpy takes the right four bytes on a host of either
    // byte order; widening the float to double afterwards is exact.
    const auto value = [&](const std::string& word) {
        const unsigned long long got = std::strtoull(word.c_str(), nullptr, 16);
        if (type == "double") {
            double v = 0;
            std::memcpy(&v, &got, sizeof v);
            return v;
        }
        const auto b = static_cast<std::uint32_t>(got);
        float v = 0;
        std::memcpy(&v, &b, sizeof v);
        return static_cast<double>(v);
    };
    double u = 0;
    std::size_t at = 1;
    for (const auto& [e0, de0] : inputs) {
        // The driver's table held the inputs already rounded to the file's type, so the float case
        // must round them here too. Otherwise the program would be asked about slightly different
        // points.
        const double e = type == "double" ? e0 : static_cast<float>(e0);
        const double de = type == "double" ? de0 : static_cast<float>(de0);
        // u is advanced from the program's own outputs and not from the printed ones, so a wrong
        // word from the target does not leak into the expected values after it.
        const double m = want_output(d, type, e, de, u);
        EXPECT_TRUE(same_bits(value(words[at++]), m)) << e << ", " << de << ", " << u;
        if (own) {
            u = want_next(d, type, u, m);
            EXPECT_TRUE(same_bits(value(words[at++]), u)) << "estimate after " << e << ", " << de;
        }
    }
}

// 32-bit ARM with hardware floating point, under qemu-user: each structure's double file is
// the program bit for bit, its float file the program's float arithmetic, estimates included.
TEST(StructureSmallTargets, ArmhfUnderQemuComputesWhatThisProgramDoes) {
    if (!have_tool("arm-linux-gnueabihf-gcc") || !have_tool("qemu-arm")) {
        GTEST_SKIP() << "arm-linux-gnueabihf-gcc or qemu-arm is not installed (Debian gcc-arm-linux-gnueabihf, "
                        "qemu-user): the structures' exports are not run on 32-bit ARM";
    }
    TempDir dir;
    const std::vector<std::pair<double, double>> inputs = target_inputs();
    for (const char* name : kStructures) {
        const ControllerDocument document = structure_document(name);
        for (const std::string type : {"double", "float"}) {
            SCOPED_TRACE(std::string(name) + " in " + type);
            // The file names are reused for each structure and type, which works because each pass
            // writes, builds, runs and compares before the next one overwrites them.
            testing::write_file(dir / "c.c", find_c_export(type)->text(document));
            testing::write_file(dir / "main.c", sequence_driver(type == "double", document.structure->uses_estimate(), inputs,
                                                                "#include <stdio.h>\nstatic void put(char c) { putchar(c); }\n"));
            // -static puts the C library into the program, so qemu-arm needs no ARM shared
            // libraries on the host. VFPv3 has no fused multiply-add instruction, so products and
            // sums are rounded separately in hardware here.
            const std::string build = "arm-linux-gnueabihf-gcc -std=c99 -Wall -Wextra -pedantic -Werror -O2 "
                                      "-mfpu=vfpv3-d16 -mfloat-abi=hard -static -o " +
                                      testing::quote(dir / "t") + " " + testing::quote(dir / "main.c") + " " +
                                      testing::quote(dir / "c.c") + " 2>" + testing::quote(dir / "log");
            ASSERT_EQ(std::system(build.c_str()), 0) << testing::read_file(dir / "log");
            // timeout ends a hung program after 120 seconds with a nonzero status, which fails
            // this assertion before any output is compared.
            ASSERT_EQ(std::system(("timeout 120 qemu-arm " + testing::quote(dir / "t") + " > " + testing::quote(dir / "out")).c_str()), 0);
            expect_target_words(words_of(testing::read_file(dir / "out")), document, type, inputs);
        }
    }
}

// An 8-bit AVR (ATmega328P at 16 MHz) under simavr: each structure's float file computes
// what the program's float arithmetic does; the code size and the cycles of a call (with
// the estimate, of the output and the estimate's step) are printed.
TEST(StructureSmallTargets, AvrUnderSimavrComputesWhatThisProgramDoes) {
    if (!have_tool("avr-gcc") || !have_tool("simavr")) {
        GTEST_SKIP() << "avr-gcc or simavr is not installed (Debian gcc-avr, avr-libc, simavr): the structures' "
                        "float exports are not run on an 8-bit AVR";
    }
    TempDir dir;
    const std::vector<std::pair<double, double>> inputs = target_inputs();
    for (const char* name : kStructures) {
        SCOPED_TRACE(name);
        const ControllerDocument document = structure_document(name);
        const bool own = document.structure->uses_estimate();
        // By default avr-gcc makes double 32 bits wide, so 64-bit patterns would not fit it and
        // just the float file is run.
        testing::write_file(dir / "c.c", find_c_export("float")->text(document));
        // Timer 1 counts 16 bits, so the interrupt counts its overflows to extend it. sink is
        // volatile, which keeps the compiler from removing the timed calls as unused.
        const std::string setup = "#include <avr/io.h>\n#include <avr/interrupt.h>\n#include <avr/sleep.h>\n"
                                  "static volatile uint16_t overflows;\nISR(TIMER1_OVF_vect) { ++overflows; }\n"
                                  "volatile float sink;\n";
        // Waits until the serial data register is empty before writing to it; a character written
        // sooner could be lost.
        const std::string put = "static void put(char c) { while (!(UCSR0A & (1 << UDRE0))) {} UDR0 = c; }\n";
        // TCCR1B = 1 runs the timer without a prescaler, one count per processor cycle. The 16
        // timed inputs are numbers 0, 7, up to 105, which lie inside the 121 grid points and so
        // are finite. Interrupts go off before the two-byte overflow count is read, so it cannot
        // change halfway. Two overflows and a timer value of 5 give 2 * 65536 + 5 = 131077 cycles.
        // Sleeping with interrupts off ends the simavr run.
        const std::string finish = std::string(R"(    TCCR1A = 0; TCCR1B = 1; TIMSK1 = 1; overflows = 0; TCNT1 = 0; sei();
    for (i = 0; i < 16; ++i) {
        memcpy(&e, &inputs[i * 7][0], sizeof e);
        memcpy(&de, &inputs[i * 7][1], sizeof de);
        y = FUZZYTUNE_CALL(e, de, u);
)") + (own ? "        u = fuzzytune_next_estimate(u, y);\n" : "") + R"(        sink = y;
    }
    cli();
    hex(((unsigned long long)overflows << 16) | TCNT1, 8);
    sleep_cpu();
)";
        testing::write_file(dir / "main.c", sequence_driver(false, own, inputs, put, setup, "UCSR0B = (1 << TXEN0);", finish));
        const std::string flags = " -std=gnu99 -Wall -Werror -mmcu=atmega328p -Os ";
        // The export is compiled twice: once linked with the driver to be run, and once as an
        // object alone, so that avr-size does not count the driver.
        const std::string build = "avr-gcc" + flags + "-o " + testing::quote(dir / "t.elf") + " " +
                                  testing::quote(dir / "main.c") + " " + testing::quote(dir / "c.c") + " 2>" +
                                  testing::quote(dir / "log") + " && avr-gcc" + flags + "-c -o " +
                                  testing::quote(dir / "c.o") + " " + testing::quote(dir / "c.c") + " && avr-size " +
                                  testing::quote(dir / "c.o") + " > " + testing::quote(dir / "size");
        ASSERT_EQ(std::system(build.c_str()), 0) << testing::read_file(dir / "log");
        const std::string run = "timeout 120 simavr -m atmega328p -f 16000000 " + testing::quote(dir / "t.elf") + " > " +
                                testing::quote(dir / "out") + " 2>&1";
        ASSERT_EQ(std::system(run.c_str()), 0) << testing::read_file(dir / "out");
        std::vector<std::string> words = words_of(testing::read_file(dir / "out"));
        ASSERT_FALSE(words.empty()) << testing::read_file(dir / "out");
        // The cycle count is the last word printed. It must be taken off before the comparison,
        // which expects the same word count as on ARM.
        const unsigned long long cycles = std::strtoull(words.back().c_str(), nullptr, 16);
        words.pop_back();
        expect_target_words(words, document, "float", inputs);
        // Sixteen calls were timed, loop and copying included. Fewer than 200 cycles per call
        // would suggest that the calls or the timer did not run; 200000 cycles are 12.5 ms at 16
        // MHz.
        EXPECT_GT(cycles / 16, 200u);
        EXPECT_LT(cycles / 16, 200000u);
        const unsigned long text_bytes = testing::object_size(testing::read_file(dir / "size"));
        std::printf("AVR ATmega328P, avr-gcc -Os, %s in float: the export's object %lu bytes of code and constants; "
                    "%llu cycles per call (16 calls)\n",
                    name, text_bytes, cycles / 16);
    }
}

// scaled in fixed point is the breakpoints' file on other scales: built with gcc and clang it
// gives the breakpoints' integers for the same integers, its scales are theirs with the gains
// folded in, and its stated grid deviation from the structure is what its integers give.
TEST(StructureCExportTypes, ScaledFixedPointIsTheBreakpointsIntegersOnTheGainsScales) {
    const ControllerDocument scaled = structure_document("scaled");
    // The same row read by the default structure gives the reference: equal breakpoints, with the
    // gains left out of the scales.
    ControllerDocument plain = scaled;
    plain.structure = &default_structure();
    const int gains = scaled.structure->kind().gains;
    const double ge = scaled.row[static_cast<std::size_t>(gains)];
    const double gde = scaled.row[static_cast<std::size_t>(gains + 1)];
    const double ku = scaled.row[static_cast<std::size_t>(gains + 2)];
    TempDir dir;
    int n = 0;
    for (const std::string type : {"q15", "q31"}) {
        SCOPED_TRACE(type);
        const bool narrow = type == "q15";
        const std::string text = find_c_export(type)->text(scaled);
        const std::string plain_text = find_c_export(type)->text(plain);
        // A center and step in the plain file are divided by the gain: with ge = 1.37 the error
        // step becomes step / 1.37. The output passes 1 / ku, so its center and step are in effect
        // multiplied by 1.91.
        for (const auto& [what, gain] : {std::pair{"error (rad)", ge}, {"rate (rad/s)", gde}, {"output", 1 / ku}}) {
            const testing::FixedScale a = testing::fixed_scale(text, what);
            const testing::FixedScale b = testing::fixed_scale(plain_text, what);
            EXPECT_NEAR(a.center, b.center / gain, 1e-12 * (1 + std::fabs(a.center))) << what;
            EXPECT_NEAR(a.step, b.step / gain, 1e-12 * a.step) << what;
        }
        // Below the top comment the files are the same: the small-target runs of the breakpoints'
        // files run this code.
        EXPECT_EQ(text.substr(text.find(" */\n")), plain_text.substr(plain_text.find(" */\n")));
        // The largest integer of the type. The grid below runs from -one to one, so the type's
        // lowest value, one further down, is not passed; for q15 and i = 1 the input is 32767 / 20
        // = 1638.35, rounded to 1638.
        const double one = narrow ? 32767 : 2147483647;
        const auto call = [&](const LoadedCFile& file, double e, double de) {
            void* f = file.symbol("fuzzytune_output");
            return narrow ? static_cast<double>(reinterpret_cast<std::int16_t (*)(std::int16_t, std::int16_t)>(f)(
                                static_cast<std::int16_t>(e), static_cast<std::int16_t>(de)))
                          : static_cast<double>(reinterpret_cast<std::int32_t (*)(std::int32_t, std::int32_t)>(f)(
                                static_cast<std::int32_t>(e), static_cast<std::int32_t>(de)));
        };
        // One gcc build of the plain file serves as the reference for both compilers, so a
        // difference between gcc and clang would show up as well.
        const LoadedCFile reference(dir, plain_text, "p" + std::to_string(n++), "gcc -std=c99 -O2");
        ASSERT_TRUE(reference.built) << reference.log;
        for (const char* compiler : {"gcc", "clang"}) {
            if (!have_tool(compiler)) {
                continue;
            }
            SCOPED_TRACE(compiler);
            const LoadedCFile file(dir, text, "q" + std::to_string(n++),
                                   std::string(compiler) + " -std=c99 -Wall -Wextra -pedantic -Werror -O2");
            ASSERT_TRUE(file.built) << file.log;
            EXPECT_EQ(reinterpret_cast<int (*)()>(file.symbol("fuzzytune_self_check"))(), 0);
            for (int i = -20; i <= 20; ++i) {
                for (int j = -20; j <= 20; ++j) {
                    const double e = std::nearbyint(one * i / 20);
                    const double de = std::nearbyint(one * j / 20);
                    ASSERT_EQ(call(file, e, de), call(reference, e, de)) << e << ", " << de;
                }
            }
            const testing::FixedScale se = testing::fixed_scale(text, "error (rad)");
            const testing::FixedScale sr = testing::fixed_scale(text, "rate (rad/s)");
            const testing::FixedScale so = testing::fixed_scale(text, "output");
            const double e0 = stated(text, "(error [");
            const double e1 = stated(text, "(error [" + format_shortest(e0) + ", ");
            const double r0 = stated(text, "rate [");
            const double r1 = stated(text, "rate [" + format_shortest(r0) + ", ");
            // Turns a physical value into the file's integer: distance from the center in steps,
            // rounded, then held within plus or minus one. Without the clamp, a grid point at the
            // edge could round past the range and not fit the integer cast in call.
            const auto q = [&](double x, const testing::FixedScale& sc) {
                return std::clamp(std::nearbyint((x - sc.center) / sc.step), -one, one);
            };
            double largest = 0;
            for (int i = 0; i < kDeviationGrid; ++i) {
                for (int j = 0; j < kDeviationGrid; ++j) {
                    const double e = grid_point({e0, e1}, i);
                    const double de = grid_point({r0, r1}, j);
                    // The integer result is brought back to physical units with the output scale
                    // before it is compared, so the difference includes rounding of both inputs
                    // and of the output.
                    const double got = so.center + so.step * call(file, q(e, se), q(de, sr));
                    largest = std::max(largest, std::fabs(got - scaled.structure->output(scaled.row, e, de)));
                }
            }
            const double said = stated(text, "grid of the input ranges: ");
            EXPECT_NEAR(largest, said, 1e-12 * (1 + said));
            EXPECT_LT(said, narrow ? 0.2 : 1e-4);
        }
    }
    ControllerDocument reversed = scaled;
    // This is the rate gain. Folding divides the rate step by it, so -0.5 would make the step
    // negative and reverse the axis. The message must name the gain and its value.
    reversed.row[static_cast<std::size_t>(gains + 1)] = -0.5;
    EXPECT_EQ(export_fault(*find_c_export("q15"), reversed),
              "the fixed-point form folds the gains into the scales: gain gde is -0.5, it needs one above 0 that "
              "leaves the scale finite");
    EXPECT_EQ(export_fault(*find_c_export("float"), reversed), "");
}

// The fixed-point types refuse the other structures with the reason; double and float write
// them all.
TEST(StructureCExportTypes, FixedPointRefusesWithTheReason) {
    for (const char* name : kStructures) {
        SCOPED_TRACE(name);
        const ControllerDocument document = structure_document(name);
        EXPECT_EQ(export_fault(*find_c_export("double"), document), "");
        EXPECT_EQ(export_fault(*find_c_export("float"), document), "");
        if (std::string(name) == "scaled") {
            continue;
        }
        for (const char* type : {"q15", "q31"}) {
            const std::string fault = export_fault(*find_c_export(type), document);
            // rfind with position 0 can match just at the start, so this tests that the message
            // begins with the given words and leaves the rest free.
            EXPECT_EQ(fault.rfind(std::string("the C export cannot write structure ") + name + " in fixed point: ", 0), 0u)
                << fault;
            // The expected reason depends on the structure: one that keeps an estimate is refused
            // for the estimate, the remaining one because its fixed-point form is not written yet.
            EXPECT_NE(fault.find(document.structure->uses_estimate() ? "estimate" : "not written yet"), std::string::npos)
                << fault;
        }
    }
    ControllerDocument huge = structure_document("sugeno:force=own");
    // 1e39 is above the largest float, about 3.4e38, yet an ordinary double, so the two types must
    // answer differently. With five sets, entry 12 is error set 2 and rate set 2, since 5 * 2 + 2
    // = 12.
    huge.row[static_cast<std::size_t>(parameter_slot(kSugenoTableIndex + 12))] = 1e39;
    EXPECT_EQ(export_fault(*find_c_export("float"), huge), "parameter table[12] is beyond the largest float");
    EXPECT_EQ(export_fault(*find_c_export("double"), huge), "");
}

}  // namespace
}  // namespace fuzzytune
