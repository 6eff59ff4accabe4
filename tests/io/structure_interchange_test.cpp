/*
 * Exports fuzzy controllers to the interchange formats and checks the text, then has the fuzzylite
 * library and Octave's fuzzy toolkit read files back and compares their outputs with the exact
 * controller. Sample controllers come from document_of, which fills a row for the named structure
 * and stores the cost of its nominal run last. The reader tests take inputs from points_of and
 * read the accuracy figures out of the exported text with stated, so a file is held to what it
 * says of itself. The library tests depend on a build with fuzzylite, and the toolkit test skips
 * itself where Octave or the toolkit is absent.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "StatedDeviation.hpp"
#include "TempFiles.hpp"
#include "TestRows.hpp"
#include "base/ShortestFormat.hpp"
#include "fuzzy/ControllerStructures.hpp"
#include "fuzzy/PreparedController.hpp"
#include "fuzzy/structures/pd/PdStructure.hpp"
#include "fuzzy/structures/scaled/ScaledStructure.hpp"
#include "fuzzy/structures/sugeno/SugenoStructure.hpp"
#include "io/export/ExportFormat.hpp"
#include "io/export/ExportSink.hpp"
#include "io/export/InterchangeStructure.hpp"
#include "io/export/InterchangeSugeno.hpp"
#include "plant/ClosedLoop.hpp"
#include "plant/Model_Pendulum.hpp"

#ifdef FUZZYTUNE_HAVE_FUZZYLITE
#include <fl/Headers.h>
#endif

namespace fuzzytune {
namespace {

using testing::stated;

// The index counts tunable parameters, not row slots; parameter_slot does the mapping. Values that
// have a slot of their own, such as the cost and the estimate's gain, are written to the row
// directly and must not pass through here.
void put(ControllerDocument& document, int index, double v) {
    document.row[static_cast<std::size_t>(parameter_slot(index))] = v;
}

// A document of `name` with uneven parameters: peaks close together and far apart, a table
// that bends, gains as tuned ones are. Its cost is its nominal run's.
ControllerDocument document_of(const std::string& name, bool repeated_peaks = false) {
    ControllerDocument document;
    document.structure = find_structure(name);
    const ControllerStructure& s = *document.structure;
    // rfind with position 0 is a prefix test, so "sugeno:force=own" is filled like "sugeno" and
    // "pd:force=own" like "pd". The last branch takes both the breakpoints and the scaled
    // structures.
    if (name.rfind("sugeno", 0) == 0) {
        // With repeated_peaks the second and third error peaks coincide at -0.12, and the third
        // and fourth rate peaks at 0.1. Otherwise the close error pair is 1e-4 apart. The flag has
        // no effect outside this branch.
        const double pe[] = {-0.31, -0.12, repeated_peaks ? -0.12 : -0.1199, 0.05, 0.4};
        const double pr[] = {-2.5, -0.4, 0.1, repeated_peaks ? 0.1 : 0.9, 3.1};
        for (int k = 0; k < kSugenoSets; ++k) {
            put(document, kSugenoErrorIndex + k, pe[k]);
            put(document, kSugenoRateIndex + k, pr[k]);
            for (int j = 0; j < kSugenoSets; ++j) {
                // Row k belongs to an error peak and column j to a rate peak. The first two terms
                // alone would lie on a plane; the 7.25 on the diagonal bends it. At k = j = 0 the
                // entry is 18.6 + 12.5 + 7.25 = 38.35, and at k = 0, j = 1 it is 18.6 + 2 = 20.6.
                put(document, kSugenoTableIndex + kSugenoSets * k + j, -60.0 * pe[k] - 5.0 * pr[j] + (k == j ? 7.25 : 0));
            }
        }
    } else if (name.rfind("pd", 0) == 0) {
        put(document, 0, 89.03125117);
        put(document, 1, 5.9512345);
    } else {
        // The assignment replaces the whole row, so the gains have to be put after it or they
        // would be lost.
        document.row = testing::make_row({-0.4, -0.25, -0.1, 0, 0.1, 0.25, 0.4}, {-3, -1.5, -0.5, 0, 0.5, 1.5, 3},
                                         {-60, -40, -20, 0, 20, 40, 60});
        put(document, kScaledGainIndex, 1.7);
        put(document, kScaledGainIndex + 1, 0.35);
        put(document, kScaledGainIndex + 2, 2.5);
    }
    // The structure's kind says which slot holds the gain on the estimate, so this works for each
    // structure that takes one, whatever its other parameters are.
    if (s.uses_estimate()) {
        document.row[static_cast<std::size_t>(s.kind().estimate)] = 0.1733;
    }
    // The cost is computed from the finished row, so it must come last. A test that changes a
    // parameter afterwards has to compute it again if the stored cost is to match the row.
    document.row[kCostSlot] = Model_Pendulum(document.row, nullptr, s.kind());
    return document;
}

// Which structures each interchange format writes, and why it refuses the others: a Mamdani
// centroid takes no linear term, and FCL has no linear outputs.
TEST(StructureInterchange, FormatsWriteTheStructuresTheyCanSayAndRefuseTheRestWithTheReason) {
    const std::string centroid = "its output is a centroid of fuzzy sets, to which no rule of the format can add";
    const std::string linear = "FCL states outputs as membership functions or singletons, not as linear functions";
    const struct {
        const char* structure;
        std::string fll_fis;  // "" where written
        std::string fcl;
    } cases[] = {
        {"breakpoints", "", ""},         {"breakpoints:force=own", centroid, centroid},
        {"scaled", "", ""},              {"scaled:force=own", centroid, centroid},
        {"sugeno", "", ""},              {"sugeno:force=own", "", linear},
        {"pd", "", linear},              {"pd:force=own", "", linear},
    };
    for (const auto& c : cases) {
        const ControllerStructure& s = *find_structure(c.structure);
        for (const char* name : {"FLL", "FIS", "FCL", "FCL-fuzzylite"}) {
            SCOPED_TRACE(std::string(c.structure) + " in " + name);
            const ExportFormat& format = *find_export_format(name);
            // The second letter tells the formats apart: 'L' in FLL and 'I' in FIS share one
            // expected reason, while 'C' in FCL and FCL-fuzzylite selects the other.
            const std::string& reason = name[1] == 'C' ? c.fcl : c.fll_fis;
            EXPECT_EQ(writes_structure(format, s), reason.empty());
            if (!reason.empty()) {
                // Only the start of the message is compared, so it may go on after the reason. For
                // pd in FCL it must begin "the FCL export cannot write structure pd: FCL states
                // outputs as".
                EXPECT_EQ(structure_refusal(format, s).rfind(std::string("the ") + name + " export cannot write structure " +
                                                                 c.structure + ": " + reason,
                                                             0),
                          0u)
                    << structure_refusal(format, s);
            } else {
                const ControllerDocument document = document_of(c.structure);
                EXPECT_EQ(export_fault(format, document), "");
                // The structures left out here are known by a first parameter group of kGroupSize
                // values. They have already passed the export_fault check; only the checks on the
                // text are skipped.
                if (name == std::string("FLL") && !document.structure->groups().empty() &&
                    document.structure->groups()[0].count == kGroupSize) {
                    continue;  // its Mamdani file's fine centroid takes long; the tests above read it
                }
                const std::string text = format.text(document);
                EXPECT_NE(text.find("largest output difference over a 101 x 101 grid of the input ranges: "),
                          std::string::npos);
                // A breakpoints file need only contain "cost ", since its structure goes unnamed
                // in this check. Other files must carry their full structure name in parentheses,
                // for example "(pd:force=own)".
                EXPECT_NE(text.find(c.structure == std::string("breakpoints") ? "cost " : std::string("(") + c.structure + ")"),
                          std::string::npos);
            }
        }
    }
    // The ranges the manual gives for the linear references and the estimate.
    const std::string own_pd = find_export_format("FIS")->text(document_of("pd:force=own"));
    // The line break inside each string ties the range to its variable: the Range line has to
    // follow the Name line directly, so a right range under the wrong input does not match.
    for (const char* range : {"Name='error'\nRange=[-1 1]", "Name='rate'\nRange=[-10 10]", "Name='estimate'\nRange=[-500 500]"}) {
        EXPECT_NE(own_pd.find(range), std::string::npos) << range;
    }
    // A scaled controller's gain not above 0 would turn its folded sets around.
    ControllerDocument turned = document_of("scaled");
    // Only the second gain changes, from 0.35 to -0.5. The stored cost is still the one of the
    // earlier gains, and the message must begin with the gain all the same.
    put(turned, kScaledGainIndex + 1, -0.5);
    EXPECT_EQ(export_fault(*find_export_format("FIS"), turned).rfind("its gain gains[1] is not above 0", 0), 0u)
        << export_fault(*find_export_format("FIS"), turned);
}

// Gains of 1 fold into nothing: the scaled file is the breakpoints' file of the same
// breakpoints, but for its title and the note on the folding.
TEST(StructureInterchange, ScaledAtUnitGainsIsTheBreakpointsFile) {
    ControllerDocument scaled = document_of("scaled");
    for (int g = 0; g < kScaledGainCount; ++g) {
        put(scaled, kScaledGainIndex + g, 1.0);
    }
    // document_of computed the cost with its own gains, so it is renewed for the unit gains before
    // the row is copied to the plain document.
    scaled.row[kCostSlot] = Model_Pendulum(scaled.row, nullptr, scaled.structure->kind());
    ControllerDocument plain;
    // The plain document keeps ControllerDocument's default structure and takes the breakpoints
    // and the cost from the scaled row. The slots after the cost are cleared, so that nothing
    // particular to the scaled structure remains in it.
    plain.row = scaled.row;
    for (int k = kCostSlot + 1; k < static_cast<int>(plain.row.size()); ++k) {
        plain.row[static_cast<std::size_t>(k)] = 0;
    }
    for (const char* name : {"FIS", "FCL"}) {
        std::string text = find_export_format(name)->text(scaled);
        const std::string note_start = "Its gains are folded";
        // Both positions step back two characters, so the cut takes the note with the two
        // characters that lead into it and leaves those before "Inference:" in place. If a phrase
        // were absent, the position would lie past the end and erase or replace would throw, which
        // fails the test.
        const std::size_t from = text.find(note_start) - 2;
        const std::size_t to = text.find("Inference:") - 2;
        text.erase(from, to - from);
        // The 9 is the length of " (scaled)" with its leading space; with the note and this gone,
        // the two texts must agree character for character.
        text.replace(text.find(" (scaled)"), 9, "");
        EXPECT_EQ(text, find_export_format(name)->text(plain)) << name;
    }
}

// Removes the first occurrence only. A missing part is reported as a non-fatal failure and the
// text comes back unchanged, so the caller still reaches its final comparison and shows the whole
// difference.
std::string without(std::string text, const std::string& part) {
    const std::size_t at = text.find(part);
    EXPECT_NE(at, std::string::npos) << part;
    return at == std::string::npos ? text : text.erase(at, part.size());
}

// sugeno's FCL keeps to IEC 61131-7 (singletons, COGS, AND PROD, the accumulation in the
// rule block, a numeric default, ranges for the output only) and is otherwise the library's
// dialect, which the library reads (above), line for line.
TEST(StructureInterchange, SugenoFclIsTheStandardsAndTheLibrarysDialectButForWhatTheStandardSaysOtherwise) {
    const ControllerDocument document = document_of("sugeno");
    const std::string iec = find_export_format("FCL")->text(document);
    const std::string dialect = find_export_format("FCL-fuzzylite")->text(document);
    const std::size_t rules = iec.find("RULEBLOCK rules\n");
    ASSERT_NE(rules, std::string::npos);
    EXPECT_GT(iec.find("  ACT : PROD;\n  ACCU : MAX;\n"), rules);
    EXPECT_NE(iec.find("  METHOD : COGS;\n  DEFAULT := 0;\n"), std::string::npos);
    EXPECT_NE(iec.find("  TERM c24 := "), std::string::npos);
    // Equal first and last positions mean that the word does not occur twice. That the one left is
    // the output's follows from the final comparison, where the two input ranges are taken out of
    // the dialect's text.
    EXPECT_EQ(iec.find("RANGE"), iec.rfind("RANGE"));
    // The comparison starts at FUNCTION_BLOCK, which keeps the text ahead of it, where the two
    // files may differ, out of the check.
    const auto body = [](const std::string& text) { return text.substr(text.find("FUNCTION_BLOCK")); };
    // Each side loses only the lines the other lacks: the IEC text its activation, accumulation
    // and numeric default, the dialect its nan default and input ranges. Everything left,
    // including the order of lines and the digits of each number, has to be identical.
    std::string as_dialect = without(body(iec), "  ACT : PROD;\n  ACCU : MAX;\n");
    as_dialect = without(as_dialect, "  DEFAULT := 0;\n");
    std::string expected = without(body(dialect), "  DEFAULT := nan;\n");
    const SugenoForm form = sugeno_form(document, false);
    for (int v = 0; v < 2; ++v) {
        // The line is rebuilt from the form's range with format_shortest, so its digits must come
        // out as the exporter wrote them; otherwise without reports the line as missing.
        expected = without(expected, "  RANGE := (" + format_shortest(form.inputs[static_cast<std::size_t>(v)].range.first) +
                                         " .. " + format_shortest(form.inputs[static_cast<std::size_t>(v)].range.second) +
                                         ");\n");
    }
    EXPECT_EQ(as_dialect, expected);
}

// The exact controller's output, with the estimate where the structure takes one.
double exact_output(const ControllerDocument& document, double e, double de, double u) {
    const ControllerStructure& s = *document.structure;
    // For a structure without an estimate u is ignored, so callers can pass a point's u without
    // asking which kind they hold.
    return s.uses_estimate() ? s.output(document.row, e, de, u) : s.output(document.row, e, de);
}

// One input to a controller: error, rate and estimate. The estimate is 0 where the form has only
// two inputs.
struct Point {
    double e, de, u;
};

// Inputs of a form's ranges: part of its grid (at its estimates), random ones, and ones
// about each set's corners, within and past a reader's tolerance.
std::vector<Point> points_of(const SugenoForm& form, int step, int random, std::vector<std::size_t>* grid_count = nullptr) {
    std::vector<Point> points;
    const bool own = form.inputs.size() > 2;
    // A third input is the estimate, and the grid is then repeated at its lowest value, at 0 and
    // at its highest. On the 101 x 101 grid named in the files, a step of 10 gives 11 x 11 = 121
    // points, or 363 with an estimate.
    const std::vector<double> us = own ? std::vector<double>{form.inputs[2].range.first, 0, form.inputs[2].range.second}
                                       : std::vector<double>{0};
    for (double u : us) {
        for (int i = 0; i < kDeviationGrid; i += step) {
            for (int j = 0; j < kDeviationGrid; j += step) {
                points.push_back({grid_point(form.inputs[0].range, i), grid_point(form.inputs[1].range, j), u});
            }
        }
    }
    if (grid_count != nullptr) {
        grid_count->push_back(points.size());
    }
    // The fixed seed gives the same inputs on each run with the same standard library, so a
    // failure can be repeated. The draws inside braces are evaluated from left to right, which
    // keeps their order fixed too.
    std::mt19937_64 gen(5);
    std::uniform_real_distribution<double> unit(0, 1);
    const auto draw = [&](std::pair<double, double> r) { return r.first + (r.second - r.first) * unit(gen); };
    for (int n = 0; n < random; ++n) {
        points.push_back({draw(form.inputs[0].range), draw(form.inputs[1].range), own ? draw(form.inputs[2].range) : 0});
    }
    // A form with a single set per input has no peaks to probe. The loop uses k for both inputs,
    // so the rate must have at least as many sets as the error.
    if (form.inputs[0].sets.size() > 1) {
        for (std::size_t k = 0; k < form.inputs[0].sets.size(); ++k) {
            // A falling set has its full grade at a; the other shapes met here have it at b.
            const double pe = form.inputs[0].sets[k].shape == SugenoForm::Set::Shape::falling ? form.inputs[0].sets[k].a
                                                                                               : form.inputs[0].sets[k].b;
            const double pr = form.inputs[1].sets[k].shape == SugenoForm::Set::Shape::falling ? form.inputs[1].sets[k].a
                                                                                               : form.inputs[1].sets[k].b;
            // The offsets lie on both sides of 1e-6, fuzzylite's default tolerance: 3e-7 and 9e-7
            // within it, 1.5e-6 beyond. All are below the 2e-6 of near_peak, so these points count
            // for the bit-for-bit check but not for the bound away from peaks. At the outermost
            // peaks an offset may leave the input range.
            for (double d : {-1.5e-6, -9e-7, -3e-7, 0.0, 3e-7, 9e-7, 1.5e-6}) {
                points.push_back({pe + d, draw(form.inputs[1].range), 0});
                points.push_back({draw(form.inputs[0].range), pr + d, 0});
                points.push_back({pe + d, pr - d, 0});
            }
        }
        // Where a set's grade is 5e-4 on both inputs, away from the peaks: a rule of a degree
        // below the library's tolerance.
        const auto thin = [](const SugenoForm::Input& input) {
            std::vector<double> xs;
            for (const SugenoForm::Set& s : input.sets) {
                if (s.shape == SugenoForm::Set::Shape::falling) {
                    xs.push_back(s.b - 5e-4 * (s.b - s.a));
                } else if (s.shape == SugenoForm::Set::Shape::triangle) {
                    xs.push_back(s.c - 5e-4 * (s.c - s.b));
                }
            }
            return xs;
        };
        for (double e : thin(form.inputs[0])) {
            for (double de : thin(form.inputs[1])) {
                points.push_back({e, de, 0});
            }
        }
    }
    return points;
}

// Whether an input lies within 2e-6 of a peak of its sets.
bool near_peak(const SugenoForm& form, const Point& p) {
    const double x[2] = {p.e, p.de};
    for (int v = 0; v < 2; ++v) {
        for (const SugenoForm::Set& s : form.inputs[static_cast<std::size_t>(v)].sets) {
            for (double corner : {s.a, s.b, s.c}) {
                if (s.shape != SugenoForm::Set::Shape::all && std::fabs(x[v] - corner) <= 2e-6) {
                    return true;
                }
            }
        }
    }
    return false;
}

#ifdef FUZZYTUNE_HAVE_FUZZYLITE

// Each Takagi-Sugeno file read by the library's importer of its format: ready, silent, and at
// every input the output the form's evaluation with the library's tolerance gives, bit for
// bit; within the stated figures of the exact controller on the grid, and the nominal run's
// cost as stated.
TEST(StructureInterchangeLibrary, TakagiSugenoFilesReadAndComputeAsStated) {
    // Logging is switched on so that whatever the importers have to say is written out and
    // captured; the check that they are silent would otherwise show little.
    fl::fuzzylite::setLogging(true);
    // Each row pairs an importer with the settings that make the form match its file: strict is
    // passed to sugeno_form, and points is copied to the form before it is evaluated.
    const struct {
        const char* format;
        fl::Engine* (*import)(const std::string& text);
        bool strict;
        bool points;
    } readers[] = {
        {"FLL", [](const std::string& text) { return fl::FllImporter().fromString(text); }, false, false},
        {"FIS", [](const std::string& text) { return fl::FisImporter().fromString(text); }, true, false},
        {"FCL-fuzzylite", [](const std::string& text) { return fl::FclImporter().fromString(text); }, false, true},
    };
    for (const char* structure : {"sugeno", "sugeno:force=own", "pd", "pd:force=own"}) {
        for (bool repeated : {false, true}) {
            const ControllerDocument document = document_of(structure, repeated);
            // Repeated peaks are tried for plain sugeno only. For pd the flag changes nothing, so
            // the second pass would test the same file again.
            if (repeated && std::string(structure) != "sugeno") {
                continue;
            }
            for (const auto& reader : readers) {
                SCOPED_TRACE(std::string(structure) + (repeated ? " (repeated peaks)" : "") + " in " + reader.format);
                const ExportFormat& format = *find_export_format(reader.format);
                // Skips the linear structures in FCL-fuzzylite, whose refusal the first test
                // checks. That leaves 12 files: three each for sugeno with and without repeated
                // peaks, and two for each of the other structures.
                if (!writes_structure(format, *document.structure)) {
                    continue;
                }
                const std::string text = format.text(document);
                SugenoForm form = sugeno_form(document, reader.strict);
                form.points = reader.points;
                ::testing::internal::CaptureStdout();
                ::testing::internal::CaptureStderr();
                // The unique_ptr owns the engine, and the variable pointers fetched below belong
                // to it, so they are valid only while it lives. Capture began just before the
                // import and goes on through the cost run, which is why results are collected
                // first and asserted once it has ended.
                const std::unique_ptr<fl::Engine> engine(reader.import(text));
                std::string status;
                const bool ready = engine->isReady(&status);
                const bool own = document.structure->uses_estimate();
                fl::InputVariable* error = engine->getInputVariable("error");
                fl::InputVariable* rate = engine->getInputVariable("rate");
                fl::InputVariable* estimate = own ? engine->getInputVariable("estimate") : nullptr;
                fl::OutputVariable* output = engine->getOutputVariable("output");
                const auto library = [&](double e, double de, double u) {
                    error->setValue(e);
                    rate->setValue(de);
                    if (estimate != nullptr) {
                        estimate->setValue(u);
                    }
                    engine->process();
                    return output->getValue();
                };
                std::vector<std::size_t> grid;
                const std::vector<Point> points = points_of(form, 10, 300, &grid);
                double on_grid = 0;
                double away = 0;  // the largest difference farther than 2e-6 from every peak
                std::string mismatch;  // the first input where the library and the form differ
                for (std::size_t n = 0; n < points.size(); ++n) {
                    const Point& p = points[n];
                    const double got = library(p.e, p.de, p.u);
                    const double model = sugeno_form_output(form, p.e, p.de, p.u, kReaderTolerance);
                    // Two NaNs count as equal whatever their bits, and == also accepts 0 against
                    // -0. Only the first mismatch is kept, so that one broken file does not flood
                    // the log.
                    if (!(same_bits(got, model) || (std::isnan(got) && std::isnan(model)) || got == model) &&
                        mismatch.empty()) {
                        std::ostringstream m;
                        m.precision(17);
                        m << p.e << ", " << p.de << ", " << p.u << ": " << got << " vs " << model;
                        mismatch = m.str();
                    }
                    const double off = output_difference(exact_output(document, p.e, p.de, p.u), got);
                    // Indices below grid[0] are the grid points. They are a part of the grid the
                    // file's figure was taken over, so their largest difference may fall short of
                    // that figure but must not exceed it.
                    if (n < grid[0]) {
                        on_grid = std::max(on_grid, off);
                    }
                    if (!near_peak(form, p)) {
                        away = std::max(away, off);
                    }
                }
                // The estimate lives outside the controller and is carried from call to call,
                // starting at 0. The engine is evaluated with the present value first and
                // next_force advances it afterwards; the other order would feed each output into
                // its own input.
                Scalar u(0.0);
                const double cost = closed_loop_cost([&](double e, double de) {
                    const double m = library(e, de, u.v);
                    u = next_force(u, Scalar(m));
                    return m;
                });
                const std::string said =
                    ::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr();
                EXPECT_TRUE(ready) << status;
                EXPECT_EQ(said, "");
                EXPECT_EQ(mismatch, "");
                EXPECT_LE(on_grid, stated(text, "grid of the input ranges: "));
                // The costs are compared exactly, so the figure in the file has to be written with
                // enough digits to read back as the same double.
                EXPECT_EQ(cost, stated(text, ", this file "));
                // Where the file says it computes the exact controller's arithmetic, it does: the
                // one rule of the linear references.
                const bool claimed = text.find("it gives the exact controller's output bit for bit") != std::string::npos;
                // The claim must be present for a form of one rule and absent for one of several;
                // where it is made, the difference on the grid must be exactly 0.
                EXPECT_EQ(claimed, form.rules.size() == 1);
                if (claimed) {
                    EXPECT_EQ(on_grid, 0);
                }
                if (form.rules.size() > 1) {
                    // Away from the peaks within the bound on the rules the library leaves out
                    // (and a rounding's worth).
                    EXPECT_LE(away, stated(text, "constants' spread (largest less smallest): ") + 1e-12);
                }
            }
        }
    }
}

// The scaled structure's Mamdani files, read by the library, deviate from the exact scaled
// controller (gains and all) as they state.
TEST(StructureInterchangeLibrary, ScaledFilesDeviateFromTheScaledControllerAsStated) {
    fl::fuzzylite::setLogging(true);
    const ControllerDocument document = document_of("scaled");
    // Built from the unfolded row with its gains, so the comparison also covers the folding of the
    // gains into the file's sets.
    const PreparedController exact(document.row, document.structure->kind());
    for (const char* name : {"FIS", "FCL-fuzzylite"}) {
        SCOPED_TRACE(name);
        const std::string text = find_export_format(name)->text(document);
        const std::unique_ptr<fl::Engine> engine(name[1] == 'I' ? fl::FisImporter().fromString(text)
                                                                : fl::FclImporter().fromString(text));
        const auto library = [&](double e, double de) {
            engine->getInputVariable("error")->setValue(e);
            engine->getInputVariable("rate")->setValue(de);
            engine->process();
            return engine->getOutputVariable("output")->getValue();
        };
        const InterchangeForm form = interchange_form(mamdani_row(document), 1);
        double largest = 0;
        for (int i = 0; i < kDeviationGrid; ++i) {
            for (int j = 0; j < kDeviationGrid; ++j) {
                const double e = grid_point(form.error_range, i);
                const double de = grid_point(form.rate_range, j);
                largest = std::max(largest, output_difference(exact.output(e, de), library(e, de)));
            }
        }
        const double claimed = stated(text, "grid of the input ranges: ");
        // The figure is checked from both sides, within a factor of 2, because the library
        // integrates its centroid numerically. A stated 0.02 would need a measured value between
        // 0.01 and 0.04, so an overly cautious figure fails as well.
        EXPECT_GT(largest, claimed / 2);
        EXPECT_LT(largest, claimed * 2);
        const double cost = closed_loop_cost(library) - document.row[kCostSlot];
        const double claimed_cost = stated(text, "cost difference: ");
        // Only the size of the cost difference is limited, not its sign. The 1e-12 leaves room for
        // rounding when the stated difference is 0 or nearly so.
        EXPECT_LE(std::fabs(cost), 2 * std::fabs(claimed_cost) + 1e-12) << cost << " vs " << claimed_cost;
    }
}

#else

// Takes the name of the first library test, so that a build without the library reports a skipped
// test with its reason instead of silently having none.
TEST(StructureInterchangeLibrary, TakagiSugenoFilesReadAndComputeAsStated) {
    GTEST_SKIP() << "the fuzzy-logic library was not found when this build was configured: install "
                    "libfuzzylite-dev to check the exported files against it";
}

#endif

// The Takagi-Sugeno FIS files read and evaluated by the numerical environments' fuzzy-logic
// toolkit in one session: each output within the stated bound of the exact controller's.
TEST(StructureInterchangeToolkit, TakagiSugenoFisFilesAreWithinTheStatedBound) {
    // The first command asks whether Octave can be run and the second whether the toolkit loads.
    // The second is tried only if the first succeeds.
    if (std::system("octave-cli --version > /dev/null 2>&1") != 0 ||
        std::system("octave-cli -q --eval 'pkg load fuzzy-logic-toolkit' > /dev/null 2>&1") != 0) {
        GTEST_SKIP() << "octave-cli with the fuzzy-logic toolkit is not installed (Debian octave, "
                        "octave-fuzzy-logic-toolkit): the FIS files are not read by it";
    }
    testing::TempDir dir;
    std::vector<ControllerDocument> documents;
    for (const char* structure : {"sugeno", "sugeno:force=own", "pd", "pd:force=own"}) {
        documents.push_back(document_of(structure));
    }
    // This document must stay at index 4, because the final loop recognizes the repeated peaks by
    // that number.
    documents.push_back(document_of("sugeno", true));
    std::vector<std::vector<Point>> inputs;
    std::string script = "pkg load fuzzy-logic-toolkit;\n";
    for (std::size_t d = 0; d < documents.size(); ++d) {
        // Document d uses the files c0 to c4 in the temporary directory: .fis for the controller,
        // .in for its inputs and .out for the toolkit's answers.
        const std::string name = dir / ("c" + std::to_string(d));
        testing::write_file(name + ".fis", find_export_format("FIS")->text(documents[d]));
        // The toolkit takes some 10 ms a point: fewer of the grid and the random inputs.
        std::vector<Point> points = points_of(sugeno_form(documents[d], true), 20, 30);
        // The toolkit takes inputs only within the ranges.
        const SugenoForm form = sugeno_form(documents[d], true);
        std::vector<Point> inside;
        // Drops the points that lie just outside the outermost peaks. The filtered list is what
        // gets stored, so the outputs can later be matched to it by position.
        for (const Point& p : points) {
            if (p.e >= form.inputs[0].range.first && p.e <= form.inputs[0].range.second &&
                p.de >= form.inputs[1].range.first && p.de <= form.inputs[1].range.second) {
                inside.push_back(p);
            }
        }
        std::ostringstream in;
        // With 17 significant digits Octave loads the very doubles held here; fewer would move the
        // inputs and use up a bound this narrow.
        in.precision(17);
        for (const Point& p : inside) {
            in << p.e << " " << p.de;
            if (form.inputs.size() > 2) {
                in << " " << p.u;
            }
            in << "\n";
        }
        testing::write_file(name + ".in", in.str());
        inputs.push_back(inside);
        // The double backslash leaves \n for Octave's fprintf to interpret. It repeats the format
        // for each element of y, which gives one output per line in the order of the inputs.
        script += "fis = readfis('" + name + ".fis'); x = load('" + name + ".in'); y = evalfis(x, fis);\n" +
                  "f = fopen('" + name + ".out', 'w'); fprintf(f, '%.17g\\n', y); fclose(f);\n";
    }
    testing::write_file(dir / "fis_check.m", script);
    const std::string command = "cd " + testing::quote(dir.path()) + " && octave-cli -q fis_check.m > log 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << testing::read_file(dir / "log");
    for (std::size_t d = 0; d < documents.size(); ++d) {
        const ControllerDocument& document = documents[d];
        SCOPED_TRACE(std::string(document.structure->name()) + " file " + std::to_string(d));
        const std::string text = find_export_format("FIS")->text(document);
        // Structure names beginning with 'p' are the pd ones. The exponent is both looked up in
        // the file's text and used for the bound below, so a change to the stated bound has to be
        // made here as well.
        const int exponent = document.structure->name()[0] == 'p' ? -48 : -46;
        EXPECT_NE(text.find("at most 2^" + std::to_string(exponent) + " times"), std::string::npos);
        const bool linear = document.structure->name()[0] == 'p';
        const bool own = document.structure->uses_estimate();
        // With kf at 0 the estimate's term drops out of the scale for structures that do not take
        // one.
        const double kf = own ? document.row[static_cast<std::size_t>(document.structure->kind().estimate)] : 0;
        double largest_constant = 0;
        for (int k = 0; !linear && k < kSugenoSets * kSugenoSets; ++k) {
            largest_constant = std::max(largest_constant, std::fabs(document.row[static_cast<std::size_t>(
                                                              parameter_slot(kSugenoTableIndex + k))]));
        }
        std::istringstream out(testing::read_file(dir / ("c" + std::to_string(d) + ".out")));
        for (const Point& p : inputs[d]) {
            std::string word;
            // Stops the test if the toolkit wrote fewer values than there were inputs. Words are
            // converted by strtod because it accepts NaN and Inf, which stream extraction into a
            // double does not; a NaN then fails the comparison below.
            ASSERT_TRUE(out >> word);
            const double got = std::strtod(word.c_str(), nullptr);
            // The scale adds the sizes of the terms instead of taking the size of the output, so
            // the allowance does not shrink where the terms cancel. For pd a scale of 100 allows
            // 100 * 2^-48, about 3.6e-13.
            const double scale = linear ? std::fabs(document.row[kPdErrorGainSlot] * p.e) +
                                              std::fabs(document.row[kPdRateGainSlot] * p.de) + std::fabs(kf * p.u)
                                        : largest_constant + std::fabs(kf * p.u);
            // Single points at a repeated peak, which the file moves by a double's step, aside.
            const bool at_repeated = d == 4 && (p.e == -0.12 || p.de == 0.1);
            // The values -0.12 and 0.1 repeat those set in document_of and must change with them.
            // The comparison is exact, so points a small offset away from those peaks are still
            // checked.
            if (!at_repeated) {
                EXPECT_LE(std::fabs(got - exact_output(document, p.e, p.de, p.u)), std::ldexp(scale, exponent))
                    << p.e << ", " << p.de << ", " << p.u;
            }
        }
    }
}

}  // namespace
}  // namespace fuzzytune
