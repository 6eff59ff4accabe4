/*
 * Exports linear controllers as C source, compiles that source with the compilers at hand, loads
 * the result and calls it in process beside the library's own structure. A document made from a
 * structure name supplies both sides: its text goes to the compiler, its row to the structure's
 * output function. The exported self-check runs before the value comparison, since its verdict
 * decides whether a build is compared at all. A second test splices one changed constant into
 * otherwise untouched text to show that the self-check can fail.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "AwkwardRows.hpp"
#include "LoadedCFile.hpp"
#include "TempFiles.hpp"
#include "fuzzy/ControllerStructures.hpp"
#include "fuzzy/structures/pd/PdStructure.hpp"
#include "io/controller/ControllerDocument.hpp"
#include "io/export/ExportFormat.hpp"
#include "plant/PendulumStep.hpp"
#include "plant/ScalarValue.hpp"

namespace fuzzytune {
namespace {

using testing::quote;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

using LoadedLinear = testing::LoadedCFile;

bool have(const std::string& tool) { return testing::have_tool(tool); }

// The name must be one that find_structure knows, because the result is dereferenced at once. The
// gains have no exact binary form, so digits lost in writing them to the file would show in a
// bitwise comparison. The force gain stays 0 for a structure without an estimate.
ControllerDocument linear_document(const char* name) {
    ControllerDocument document;
    document.structure = find_structure(name);
    document.row[kPdErrorGainSlot] = 89.03125117;
    document.row[kPdRateGainSlot] = 5.9512345;
    document.row[kPdForceGainSlot] = document.structure->uses_estimate() ? 0.1733 : 0;
    return document;
}

// Gives 89 values: 7 special ones, then 41 steps from -0.7 to 0.704 interleaved with 41 from -60
// to 62.8. Used for both inputs, they make 7921 pairs.
std::vector<double> inputs() {
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> xs = {std::nan(""), inf, -inf, 0, -0.0, 1e300, -1e-300};
    for (int i = 0; i < 41; ++i) {
        xs.push_back(-0.7 + 0.0351 * i);
        xs.push_back(-60 + 3.07 * i);
    }
    return xs;
}

// Built strictly, and where the processor could fuse, the file of pd and of pd:force=own
// passes its self-check and computes the structure's output and the estimate's update (the
// nominal lag of the simulation) bit for bit; under clang's -ffp-contract=fast, which
// overrides the pragma, it is still exact or its self-check says it is not.
TEST(LinearCExport, CompiledFileIsTheStructureBitForBit) {
    const std::string builds[] = {"gcc -std=c99 -Wall -Wextra -pedantic -Werror -O2",
                                  "clang -std=c99 -Wall -Wextra -pedantic -Werror -O2",
                                  "gcc -std=gnu99 -Wall -Werror -O2 -march=native",
                                  "clang -O2 -march=native -ffp-contract=fast"};
    TempDir dir;
    int n = 0;
    for (const char* name : {"pd", "pd:force=own"}) {
        const ControllerDocument document = linear_document(name);
        const std::string text = find_export_format("C")->text(document);
        EXPECT_EQ(text.find("fuzzytune_next_estimate") != std::string::npos, document.structure->uses_estimate());
        for (const std::string& build : builds) {
            SCOPED_TRACE(std::string(name) + " built by " + build);
            if (!have(build.substr(0, build.find(' ')))) {
                continue;
            }
            // The counter runs on across both structures, so no two builds in the shared directory
            // get the same name.
            const LoadedLinear file(dir, text, "c" + std::to_string(n++), build);
            ASSERT_TRUE(file.built) << file.log;
            // The symbol carries no type, so this signature has to match the exported C function;
            // the compiler cannot check it.
            const auto check = reinterpret_cast<int (*)()>(file.symbol("fuzzytune_self_check"));
            ASSERT_NE(check, nullptr);
            const bool liberty = build.find("contract=fast") != std::string::npos;
            if (check() != 0) {
                EXPECT_TRUE(liberty) << "the self-check fails on a build that keeps the arithmetic";
                // A build that reports itself inexact is not held to the bitwise comparison below.
                continue;
            }
            for (double e : inputs()) {
                for (double de : inputs()) {
                    // The exported output function takes two arguments without an estimate and
                    // three with one, so each case needs its own cast.
                    if (!document.structure->uses_estimate()) {
                        const auto output = reinterpret_cast<double (*)(double, double)>(file.symbol("fuzzytune_output"));
                        // Plain == would reject a NaN on both sides and accept 0 for -0.0; both
                        // can arise from these inputs.
                        ASSERT_TRUE(testing::same_bits(output(e, de), document.structure->output(document.row, e, de)))
                            << e << ", " << de;
                        continue;
                    }
                    const auto output =
                        reinterpret_cast<double (*)(double, double, double)>(file.symbol("fuzzytune_output"));
                    const auto next = reinterpret_cast<double (*)(double, double)>(file.symbol("fuzzytune_next_estimate"));
                    ASSERT_NE(next, nullptr);
                    for (double u : {0.0, -37.25, 412.5}) {
                        const double m = output(e, de, u);
                        ASSERT_TRUE(testing::same_bits(m, document.structure->output(document.row, e, de, u)))
                            << e << ", " << de << ", " << u;
                        // The error value, scaled by 1000, doubles as the second argument, which
                        // brings in NaN and the infinities too; 1e300 becomes 1e303, still finite.
                        ASSERT_TRUE(testing::same_bits(next(u, e * 1000), next_force(Scalar(u), Scalar(e * 1000)).v))
                            << u << ", " << e;
                    }
                }
            }
        }
    }
}

// The self-check looks at what the code computes: a gain moved by one unit in the last
// place fails it.
TEST(LinearCExport, ChangedGainFailsTheSelfCheck) {
    if (!have("gcc")) {
        GTEST_SKIP() << "no gcc";
    }
    TempDir dir;
    const ControllerDocument document = linear_document("pd:force=own");
    ControllerDocument moved = document;
    // The gain lies below 100, so this is the next double upwards.
    moved.row[kPdRateGainSlot] = std::nextafter(moved.row[kPdRateGainSlot], 100.0);
    std::string text = find_export_format("C")->text(document);
    const std::string wrong = find_export_format("C")->text(moved);
    const std::string key = "fuzzytune_kde = ";
    const std::size_t at = text.find(key);
    const std::size_t end = text.find(';', at);
    const std::size_t at_wrong = wrong.find(key);
    // Only the text from the key up to its semicolon is swapped; everything else, the self-check
    // included, still belongs to the unmoved gain. Were the key absent, the npos position would
    // make the string calls throw, failing the test.
    text.replace(at, end - at, wrong.substr(at_wrong, wrong.find(';', at_wrong) - at_wrong));
    const LoadedLinear file(dir, text, "moved", "gcc -std=c99 -O2");
    ASSERT_TRUE(file.built) << file.log;
    const auto check = reinterpret_cast<int (*)()>(file.symbol("fuzzytune_self_check"));
    ASSERT_NE(check, nullptr);
    EXPECT_GT(check(), 0);
}

}  // namespace
}  // namespace fuzzytune
