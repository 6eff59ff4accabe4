#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>

#include "StatedDeviation.hpp"
#include "TempFiles.hpp"
#include "TestRows.hpp"
#include "base/ShortestFormat.hpp"
#include "fuzzy/Membership.hpp"
#include "fuzzy/PreparedController.hpp"
#include "plant/ClosedLoop.hpp"
#include "io/export/ExportFormat.hpp"
#include "io/export/InterchangeForm.hpp"
#include "plant/Model_Pendulum.hpp"

#ifdef FUZZYTUNE_HAVE_FUZZYLITE
#include <fl/Headers.h>
#endif

namespace fuzzytune {
namespace {

using testing::even_row;
using testing::make_row;
using testing::stated;

// A tuned controller (seed 1, 40 rows, 20 generations): uneven sets, an output set of zero
// left flank and rate breakpoints close together at 1.
ParameterSet tuned_row() {
    return make_row({3.7202749535625537, 3.993038291892457, 3.9991603921361776, 4.3718136797490565,
                     4.784380274548711, 4.993038291892457, 5.559007538071841},
                    {-0.5807977538377025, -0.4357161941684928, 0.15168127131845432, 0.5945623314117817,
                     0.9455416471744267, 0.9998254912855408, 0.9999999467425414},
                    {-23.37870418408765, -1.5646242421583345, 24.97747021808525, 43.70190688799665,
                     44.508478862242505, 44.508478862242505, 58.875618295443125});
}

TEST(InterchangeForm, ClosedLoopIsTheTuningRunsSimulation) {
    for (const ParameterSet& row : {tuned_row(), even_row()}) {
        const PreparedController exact(row);
        EXPECT_EQ(closed_loop_cost([&](double e, double de) { return exact.output(e, de); }), Model_Pendulum(row));
    }
}

TEST(InterchangeForm, InputSetsGradeAsTheController) {
    for (const ParameterSet& row : {tuned_row(), even_row()}) {
        const InterchangeForm form = interchange_form(row, kDefaultResolution);
        for (const auto& [sets, g] : {std::pair{&form.error, Group::error}, {&form.rate, Group::rate}}) {
            const auto b = group(row, g);
            // Every breakpoint, either side of it, and a walk over the range beyond both ends.
            std::vector<double> xs;
            for (double v : b) {
                xs.insert(xs.end(), {std::nextafter(v, -INFINITY), v, std::nextafter(v, INFINITY), v + 1e-3});
            }
            const auto range = g == Group::error ? form.error_range : form.rate_range;
            for (int i = 0; i < kDeviationGrid; ++i) {
                xs.push_back(grid_point({range.first - 1, range.second + 1}, i));
            }
            for (double x : xs) {
                for (int k = 0; k < kSetCount; ++k) {
                    const double expected = g == Group::error ? certainty_e(x, k, row) : certainty_de(x, k, row);
                    EXPECT_NEAR(point_grade((*sets)[k], x), expected, 1e-12) << "set " << k << " at " << x;
                }
            }
        }
    }
}

// Symmetric output triangles with sum and centroid are the area-weighted average of the
// peaks: what is left shrinks with the centroid's step.
TEST(InterchangeForm, FineCentroidComesToTheExactOutput) {
    const ParameterSet row = tuned_row();
    const PreparedController exact(row);
    const InterchangeForm coarse = interchange_form(row, 1000);
    const InterchangeForm fine = interchange_form(row, 1000000);
    for (const auto& [e, de] : {std::pair{3.8, -0.5}, {3.9950, 0.3}, {4.5, 0.97}, {5.0, 1.2}, {3.0, -2.0}}) {
        const double target = exact.output(e, de);
        EXPECT_NEAR(interchange_output(fine, e, de), target, 1e-6) << e << ", " << de;
        EXPECT_LT(std::fabs(interchange_output(fine, e, de) - target),
                  std::fabs(interchange_output(coarse, e, de) - target) + 1e-12)
            << e << ", " << de;
    }
}

// A tuned controller with repeated breakpoints in every group: zero-width flanks, which the
// toolkit's triangles cannot have as they are.
ParameterSet repeating_row() {
    return make_row({-3, -2, -2, 0, 1, 2, 2}, {-1, -1, -0.5, 0, 0, 1, 1}, {-30, -20, -10, 0, 10, 10, 30});
}

// The FIS file read and evaluated by the numerical environments' fuzzy-logic toolkit, all
// files in one session (it starts slowly): on the file's own grid and on random inputs, for
// uneven, even and repeating breakpoints, within what the file states for that reader.
TEST(InterchangeToolkit, FisFileReadsAndDeviatesAsItStates) {
    if (std::system("octave-cli --version > /dev/null 2>&1") != 0 ||
        std::system("octave-cli -q --eval 'pkg load fuzzy-logic-toolkit' > /dev/null 2>&1") != 0) {
        GTEST_SKIP() << "octave-cli with the fuzzy-logic toolkit is not installed (Debian octave, "
                        "octave-fuzzy-logic-toolkit): the FIS file is not read by it";
    }
    testing::TempDir dir;
    const std::vector<ParameterSet> rows = {tuned_row(), even_row(), repeating_row()};
    std::vector<std::vector<std::pair<double, double>>> inputs;
    std::vector<std::string> texts;
    std::vector<std::size_t> grid_points;
    std::string script = "pkg load fuzzy-logic-toolkit;\n";
    std::mt19937_64 gen(3);
    std::uniform_real_distribution<double> unit(0, 1);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        ControllerDocument document;
        document.row = rows[r];
        document.row[kCostSlot] = Model_Pendulum(rows[r]);
        texts.push_back(find_export_format("FIS")->text(document));
        const std::string name = dir / ("c" + std::to_string(r));
        testing::write_file(name + ".fis", texts.back());
        const InterchangeForm form = interchange_form(rows[r], kDefaultResolution);
        // The toolkit takes some 30 ms a point: a sixth of the grid's lines, random inputs,
        // and inputs within 1e-6 and 1e-9 of each outer foot, where a reader's tolerance or a
        // shape's edge would show.
        std::vector<std::pair<double, double>> points;
        for (int i = 0; i < kDeviationGrid; i += 20) {
            for (int j = 0; j < kDeviationGrid; j += 20) {
                points.push_back({grid_point(form.error_range, i), grid_point(form.rate_range, j)});
            }
        }
        const std::size_t on_grid = points.size();
        for (int n = 0; n < 30; ++n) {
            const auto [e0, e1] = form.error_range;
            const auto [d0, d1] = form.rate_range;
            points.push_back({e0 + (e1 - e0) * unit(gen), d0 + (d1 - d0) * unit(gen)});
        }
        const auto be = group(rows[r], Group::error);
        const auto br = group(rows[r], Group::rate);
        for (double offset : {-1e-6, -1e-9, 0.0, 1e-9, 1e-6}) {
            points.push_back({be[0] + offset, (br[2] + br[3]) / 2});
            points.push_back({be[6] + offset, br[0] + offset});
            points.push_back({(be[2] + be[3]) / 2, br[6] + offset});
        }
        grid_points.push_back(on_grid);
        std::ostringstream in;
        in.precision(17);
        for (const auto& [e, de] : points) {
            in << e << " " << de << "\n";
        }
        testing::write_file(name + ".in", in.str());
        inputs.push_back(points);
        script += "fis = readfis('" + name + ".fis'); x = load('" + name + ".in'); y = evalfis(x, fis);\n" +
                  "f = fopen('" + name + ".out', 'w'); fprintf(f, '%.17g\\n', y); fclose(f);\n";
    }
    testing::write_file(dir / "fis_check.m", script);
    const std::string command = "cd " + testing::quote(dir.path()) + " && octave-cli -q fis_check.m > log 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << testing::read_file(dir / "log");
    // Nothing said but the interpreter's own note on its exit, which Debian's build prints.
    std::string said = testing::read_file(dir / "log");
    const std::string exit_note = "error: ignoring const execution_exception& while preparing to exit\n";
    if (const std::size_t at = said.find(exit_note); at != std::string::npos) {
        said.erase(at, exit_note.size());
    }
    EXPECT_EQ(said, "");
    for (std::size_t r = 0; r < rows.size(); ++r) {
        SCOPED_TRACE("row " + std::to_string(r));
        const PreparedController exact(rows[r]);
        std::istringstream out(testing::read_file(dir / ("c" + std::to_string(r) + ".out")));
        std::vector<double> differences;
        for (std::size_t n = 0; n < inputs[r].size(); ++n) {
            std::string word;
            ASSERT_TRUE(out >> word) << n;
            const double b = word == "NaN" ? NAN : std::strtod(word.c_str(), nullptr);
            const double a = exact.output(inputs[r][n].first, inputs[r][n].second);
            differences.push_back(std::isnan(a) && std::isnan(b)                   ? 0
                                  : std::isnan(a) || std::isnan(b)                 ? INFINITY
                                                                                   : std::fabs(a - b));
        }
        const std::string section = texts[r].substr(texts[r].find("trapezoid rule"));
        const double stated_grid = stated(section, "over the same grid: ");
        const double stated_sample = stated(section, "random inputs of those ranges: ");
        // On the grid within what the file states for the grid, elsewhere within twice the
        // larger of its figures; never a NaN where the controller gives a number.
        const double elsewhere = 2 * std::max(stated_grid, stated_sample);
        for (std::size_t n = 0; n < differences.size(); ++n) {
            EXPECT_LE(differences[n], n < grid_points[r] ? stated_grid * (1 + 1e-9) + 1e-12 : elsewhere)
                << inputs[r][n].first << ", " << inputs[r][n].second;
        }
        EXPECT_LT(stated_grid, 1.0);
    }
}

// The manual's figures for the tuned controller, as the files state them.
TEST(InterchangeForm, StatedFiguresOfTheTunedControllerAreTheManuals) {
    ControllerDocument document;
    document.row = tuned_row();
    document.row[kCostSlot] = Model_Pendulum(document.row);
    const std::string fis = find_export_format("FIS")->text(document);
    const std::string fcl = find_export_format("FCL")->text(document);
    for (const std::string* text : {&fis, &fcl}) {
        EXPECT_NEAR(stated(*text, "grid of the input ranges: "), 0.30, 0.005);
        EXPECT_NEAR(stated(*text, "cost difference: "), -0.020, 0.0005);
        EXPECT_NEAR(stated(*text, "random inputs of those ranges: "), 0.27, 0.005);
    }
    EXPECT_NEAR(stated(fis, "random inputs by the outer feet: "), 0.25, 0.005);
    const std::string octave = fis.substr(fis.find("trapezoid rule"));
    EXPECT_NEAR(stated(octave, "over the same grid: "), 0.34, 0.005);
    EXPECT_NEAR(stated(octave, "random inputs of those ranges: "), 0.30, 0.005);
    EXPECT_NEAR(stated(octave, "random inputs by the outer feet: "), 0.38, 0.005);
    EXPECT_NE(fis.find("within 1.6e-06 rad of the error's outer feet and 1.2e-06 rad/s of the rate's"),
              std::string::npos);
}

// The FLL file's figures, at its fine centroid, as the manual gives them.
TEST(InterchangeForm, StatedFllFiguresOfTheTunedControllerAreTheManuals) {
    ControllerDocument document;
    document.row = tuned_row();
    document.row[kCostSlot] = Model_Pendulum(document.row);
    const std::string fll = find_export_format("FLL")->text(document);
    EXPECT_NEAR(stated(fll, "grid of the input ranges: "), 3.6e-5, 0.05e-5);
    EXPECT_NEAR(stated(fll, "random inputs of those ranges: "), 3.3e-5, 0.05e-5);
    EXPECT_NEAR(stated(fll, "random inputs by the outer feet: "), 9.1e-4, 0.05e-4);
    EXPECT_NEAR(stated(fll, "cost difference: "), -6.5e-6, 0.05e-6);
    EXPECT_NE(fll.find("1000 random inputs by the outer feet"), std::string::npos);
}

std::string without(std::string text, const std::string& part) {
    const std::size_t at = text.find(part);
    EXPECT_NE(at, std::string::npos) << part;
    return at == std::string::npos ? text : text.erase(at, part.size());
}

// The FCL file keeps to IEC 61131-7: accumulation in the rule block, a numeric default, no
// input ranges. Otherwise it is the fuzzy-logic library's dialect, which that library reads
// (InterchangeLibrary below): the same sets, rules and output, line for line.
TEST(InterchangeFcl, IecFileIsTheLibrarysDialectButForWhatTheStandardSaysOtherwise) {
    for (const ParameterSet& row : {tuned_row(), even_row()}) {
        ControllerDocument document;
        document.row = row;
        const std::string iec = find_export_format("FCL")->text(document);
        const std::string dialect = find_export_format("FCL-fuzzylite")->text(document);
        const std::size_t rules = iec.find("RULEBLOCK rules\n");
        const std::size_t defuzzify = iec.find("DEFUZZIFY output\n");
        ASSERT_NE(rules, std::string::npos);
        ASSERT_NE(defuzzify, std::string::npos);
        EXPECT_GT(iec.find("  ACCU : NSUM;\n"), rules);
        EXPECT_EQ(iec.find("ACCU", defuzzify), iec.find("  ACCU : NSUM;\n") + 2);
        EXPECT_NE(iec.find("  DEFAULT := 0;\n"), std::string::npos);
        EXPECT_EQ(iec.find("RANGE"), iec.rfind("RANGE"));  // the output's alone
        EXPECT_GT(iec.find("RANGE"), defuzzify);

        // Drop the comments, then each difference the file's comment states.
        const auto body = [](const std::string& text) { return text.substr(text.find("FUNCTION_BLOCK")); };
        std::string as_dialect = without(body(iec), "  ACCU : NSUM;\n");
        as_dialect = without(as_dialect, "  DEFAULT := 0;\n");
        std::string expected = without(body(dialect), "  ACCU : UnboundedSum;\n  DEFAULT := nan;\n");
        const InterchangeForm form = interchange_form(row, kDefaultResolution);
        for (const auto& range : {form.error_range, form.rate_range}) {
            expected = without(expected, "  RANGE := (" + format_shortest(range.first) + " .. " +
                                             format_shortest(range.second) + ");\n");
        }
        EXPECT_EQ(as_dialect, expected);
    }
}

#ifdef FUZZYTUNE_HAVE_FUZZYLITE

bool within_factor_2(double stated_value, double measured) {
    const double a = std::fabs(stated_value);
    const double b = std::fabs(measured);
    return (a == 0 && b == 0) || (a > 0 && b > 0 && b <= 2 * a && a <= 2 * b);
}

// Each interchange format with the library's reader of it and the largest output difference
// its stated resolution allows.
struct LibraryReader {
    const char* format;
    fl::Engine* (*import)(const std::string& text);
    double within;
};
const LibraryReader kReaders[] = {
    {"FLL", [](const std::string& text) { return fl::FllImporter().fromString(text); }, 1e-3},
    {"FIS", [](const std::string& text) { return fl::FisImporter().fromString(text); }, 1.0},
    {"FCL-fuzzylite", [](const std::string& text) { return fl::FclImporter().fromString(text); }, 1.0},
};

TEST(InterchangeLibrary, EachFormatReadsCleanlyAndDeviatesAsItStates) {
    fl::fuzzylite::setLogging(true);
    for (const ParameterSet& row : {tuned_row(), even_row()}) {
        ControllerDocument document;
        document.row = row;
        document.row[kCostSlot] = Model_Pendulum(row);
        const PreparedController exact(row);
        const InterchangeForm form = interchange_form(row, kDefaultResolution);
        for (const LibraryReader& reader : kReaders) {
            SCOPED_TRACE(reader.format);
            if (std::string(reader.format) == "FLL" && row == even_row()) {
                continue;  // its fine centroid takes seconds; the tuned row shows it
            }
            const ExportFormat* format = find_export_format(reader.format);
            ASSERT_NE(format, nullptr);
            EXPECT_FALSE(format->exact);
            const std::string text = format->text(document);
            ::testing::internal::CaptureStdout();
            ::testing::internal::CaptureStderr();
            const std::unique_ptr<fl::Engine> engine(reader.import(text));
            std::string status;
            const bool ready = engine->isReady(&status);
            fl::InputVariable* error = engine->getInputVariable("error");
            fl::InputVariable* rate = engine->getInputVariable("rate");
            fl::OutputVariable* output = engine->getOutputVariable("output");
            const auto library = [&](double e, double de) {
                error->setValue(e);
                rate->setValue(de);
                engine->process();
                return output->getValue();
            };
            const double largest =
                testing::largest_grid_difference(row, form.error_range, form.rate_range, library);
            const double cost = closed_loop_cost(library);
            const std::string said = ::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr();
            EXPECT_TRUE(ready) << status;
            EXPECT_EQ(said, "");
            EXPECT_EQ(engine->numberOfRuleBlocks(), 1u);

            const double stated_largest = stated(text, "grid of the input ranges: ");
            const double stated_cost = stated(text, "cost difference: ");
            EXPECT_TRUE(within_factor_2(stated_largest, largest)) << stated_largest << " measured " << largest;
            EXPECT_TRUE(within_factor_2(stated_cost, cost - document.row[kCostSlot]))
                << stated_cost << " measured " << cost - document.row[kCostSlot];
            // The largest differences over random inputs, uniform and by the outer feet, as
            // the file states them, found by the library on a fresh sample of the same size.
            const int count = std::string(reader.format) == "FLL" ? kFllDeviationSample : kDeviationSample;
            const unsigned fresh = kDeviationSeed + 1;
            const double sampled = sampled_difference(row, form.error_range, form.rate_range, library, count,
                                                      ControllerKind::breakpoints, fresh);
            const double stated_sample = stated(text, "random inputs of those ranges: ");
            EXPECT_TRUE(within_factor_2(stated_sample, sampled)) << stated_sample << " measured " << sampled;
            if (std::string(reader.format) != "FCL-fuzzylite") {
                const double by_feet = foot_sampled_difference(row, row, form.error_range, form.rate_range, library,
                                                               count, ControllerKind::breakpoints, fresh);
                const double stated_feet = stated(text, "random inputs by the outer feet: ");
                EXPECT_TRUE(within_factor_2(stated_feet, by_feet)) << stated_feet << " measured " << by_feet;
                EXPECT_NE(text.find("of seed " + std::to_string(kDeviationSeed) + ", 53 bits a draw."), std::string::npos);
            }
            // The stated resolution is the one the library integrates at.
            EXPECT_LT(largest, reader.within);
        }
    }
}

#else

TEST(InterchangeLibrary, EachFormatReadsCleanlyAndDeviatesAsItStates) {
    GTEST_SKIP() << "the fuzzy-logic library was not found when this build was configured: install "
                    "libfuzzylite-dev to check the exported files against it";
}

#endif

}  // namespace
}  // namespace fuzzytune
