/*
 * Checks the SVG picture of a run, from the drawing function up to the finished program. The first
 * tests fill a RunPicture by hand, render it and count points or read tick labels out of the text.
 * The later ones run the binary with and without a plot path, or drive a PictureSink generation by
 * generation to see when it rewrites its file. Small text-searching helpers stand in for an SVG
 * reader, so they rely on the exact class names and attribute order of the output.
 */
#include <gtest/gtest.h>

#include <dirent.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "RunBinary.hpp"
#include "TestRows.hpp"
#include "io/picture/PictureSink.hpp"
#include "io/picture/RunPicture.hpp"

namespace fuzzytune {
namespace {

using testing::quote;
using testing::read_file;
using testing::run_binary;
using testing::TempDir;

// Coordinate pairs of every polyline of the given class.
std::size_t points_of(const std::string& svg, const std::string& css_class) {
    // Counts commas, since each pair is written "x,y": the list "3,4 5,6" has two commas and two
    // points. Several polylines of one class are added up.
    std::size_t points = 0;
    const std::string open = "<polyline class=\"" + css_class + "\" points=\"";
    for (std::size_t at = svg.find(open); at != std::string::npos; at = svg.find(open, at + 1)) {
        const std::size_t begin = at + open.size();
        const std::string list = svg.substr(begin, svg.find('"', begin) - begin);
        points += static_cast<std::size_t>(std::count(list.begin(), list.end(), ',')) ;
    }
    return points;
}

// Checks well-formedness with a real XML parser; empty when it parses.
std::string xml_errors(const std::string& path) {
    // Uses xmllint when the shell finds it and otherwise Python's own XML parser; either one exits
    // with a nonzero status on malformed input.
    const std::string checker =
        std::system("command -v xmllint >/dev/null 2>&1") == 0
            ? "xmllint --noout " + quote(path)
            : "python3 -c 'import sys, xml.dom.minidom; xml.dom.minidom.parse(sys.argv[1])' " + quote(path);
    // The parser's output goes to a file next to the picture so it can be quoted in the result.
    // The fixed prefix keeps the result from being empty when a parser fails without a word.
    const std::string out = path + ".check";
    const int status = std::system((checker + " > " + quote(out) + " 2>&1").c_str());
    return status == 0 ? "" : "parser failed: " + read_file(out);
}

// No coordinate or tick label is "nan" or "inf" (the notes, which say so in words, aside).
bool finite_text(const std::string& svg) {
    // Notes are dropped line by line, so this works only while a note does not share its line with
    // coordinates.
    std::string numbers;
    for (const std::string& line : testing::lines_of(svg)) {
        if (line.find("class=\"note\"") == std::string::npos) {
            numbers += line;
        }
    }
    return numbers.find("nan") == std::string::npos && numbers.find("inf") == std::string::npos;
}

TEST(RunPicture, LeavesNonFiniteValuesOutAndSaysSo) {
    RunPicture picture;
    picture.settings = Settings{10, 1, 1, 4};
    picture.seed = 3;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Two of the four costs are finite, and below 150 of the 200 angles are. The points drawn and
    // the counts in the notes must both follow from that.
    picture.best_costs = {nan, 310, inf, 305};
    picture.best = testing::even_row();
    for (int i = 0; i < kSteps; ++i) {
        picture.angles[i] = i < 150 ? -0.01 * i : nan;
    }
    const std::string svg = render_run_picture(picture);
    EXPECT_EQ(points_of(svg, "cost"), 2u);
    EXPECT_EQ(points_of(svg, "angle"), 150u);
    EXPECT_NE(svg.find("2 of 4 values not finite"), std::string::npos);
    EXPECT_NE(svg.find("50 of 200 values not finite"), std::string::npos);
    EXPECT_NE(svg.find("seed 3"), std::string::npos);
    EXPECT_TRUE(finite_text(svg));
    // Five sets per chart; the inputs' outer sets run on at grade 1 past their outer foot.
    for (int k = 0; k < 5; ++k) {
        // Error and rate charts, output chart, and two points for the legend swatch.
        EXPECT_EQ(points_of(svg, "set set" + std::to_string(k)), (k == 0 || k == 4 ? 5u + 5 + 3 : 3u * 3) + 2)
            << "set " << k;
    }
}

// The y tick labels and the curve's y coordinates of the cost chart, the picture's first.
struct CostChart {
    std::vector<std::string> ticks;
    std::vector<double> ys;
};
CostChart cost_chart(const std::string& svg) {
    CostChart chart;
    // The cost chart is the first group, so its closing tag bounds the tick search. A search that
    // finds nothing returns the largest size_t value, which also ends the loop.
    const std::size_t end = svg.find("</g>");
    const std::string open = "class=\"ytick\">";
    for (std::size_t at = svg.find(open); at < end; at = svg.find(open, at + 1)) {
        const std::size_t begin = at + open.size();
        chart.ticks.push_back(svg.substr(begin, svg.find('<', begin) - begin));
    }
    const std::string line = "<polyline class=\"cost\" points=\"";
    std::size_t at = svg.find(line) + line.size();
    const std::size_t stop = svg.find('"', at);
    // Walks through pairs such as "10,20 30,40": strtod reads the number after the comma and stops
    // at the space or quote, and the position then moves past that separator. After the last pair
    // it lies beyond the closing quote, which ends the loop.
    while (at < stop) {
        const std::size_t comma = svg.find(',', at);
        chart.ys.push_back(std::strtod(svg.c_str() + comma + 1, nullptr));
        at = svg.find_first_of(" \"", comma) + 1;
    }
    return chart;
}

TEST(RunPicture, CostAxisTurnsLogarithmicBeyondAFactorOfTen) {
    struct Case {
        std::vector<double> costs;
        std::vector<std::string> ticks;  // of the y axis
        bool logarithmic;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The scale depends on the largest finite cost divided by the smallest. 300 / 3 = 100 turns it
    // logarithmic, 300 / 31 is about 9.7 and stays linear, and 20 / 2 = 10 shows that the limit
    // itself is still linear.
    const Case cases[] = {
        {{300, 30, 3}, {"10", "100"}, true},
        {{300, 120, 2}, {"10", "100"}, true},
        {{nan, 2000, 150, 1.5}, {"10", "100", "1000"}, true},  // only the finite costs count
        {{300, 31}, {"100", "200", "300"}, false},
        {{20, 2}, {"5", "10", "15", "20"}, false},  // exactly ten
        {{5, 0, 3}, {"0", "2", "4"}, false},  // a zero cost has no logarithm
    };
    for (const Case& c : cases) {
        RunPicture picture;
        picture.settings = Settings{10, 1, 1, 5};
        picture.best_costs = c.costs;
        const std::string svg = render_run_picture(picture);
        const CostChart chart = cost_chart(svg);
        EXPECT_EQ(chart.ticks, c.ticks) << c.costs.size() << " costs from " << c.costs.back();
        EXPECT_EQ(svg.find("best cost (logarithmic)") != std::string::npos, c.logarithmic);
        EXPECT_TRUE(finite_text(svg));
    }
    // Equal ratios, equal steps.
    RunPicture picture;
    picture.settings = Settings{10, 1, 1, 3};
    // Both steps are a factor of ten, so on a logarithmic axis they cover the same height. The
    // tolerance allows for rounding in the printed coordinates.
    picture.best_costs = {300, 30, 3};
    const auto ys = cost_chart(render_run_picture(picture)).ys;
    ASSERT_EQ(ys.size(), 3u);
    EXPECT_NEAR(ys[1] - ys[0], ys[2] - ys[1], 0.02);
}

// With no costs there is no smallest or largest value to scale by, yet the axes must still get
// finite numbers.
TEST(RunPicture, EmptyRunStillRendersFiniteAxes) {
    RunPicture picture;
    picture.settings = Settings{10, 1, 1, 0};
    const std::string svg = render_run_picture(picture);
    EXPECT_NE(svg.find("no generation finished yet"), std::string::npos);
    EXPECT_TRUE(finite_text(svg));
}

TEST(Picture, RunWritesAWellFormedPictureOnlyWhenAsked) {
    TempDir dir;
    // The text is the program's standard input; its fourth number, 25, is the count of generations
    // and so of cost points.
    const auto r = run_binary(dir, "40\n4\n4\n25\n.\n",
                              "--seed 3 --trace x1.txt --plot " + quote(dir / "run.svg"));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string svg = read_file(dir / "run.svg");
    EXPECT_EQ(xml_errors(dir / "run.svg"), "");
    EXPECT_EQ(points_of(svg, "cost"), 25u);
    EXPECT_EQ(points_of(svg, "angle"), 200u);
    EXPECT_TRUE(finite_text(svg));

    // Costs that are not numbers appear in this run; the axes stay finite.
    TempDir nan_dir;
    const auto with_nan = run_binary(nan_dir, "2\n0\n2\n30\n.\n", "--seed 2 --trace x1.txt --plot run.svg");
    ASSERT_EQ(with_nan.status, 0);
    // Makes sure the run really produced such costs; without them the checks on the picture would
    // prove nothing.
    EXPECT_NE(with_nan.out.find("nan"), std::string::npos);
    const std::string nan_svg = read_file(nan_dir / "run.svg");
    EXPECT_EQ(xml_errors(nan_dir / "run.svg"), "");
    EXPECT_TRUE(finite_text(nan_svg));
    EXPECT_NE(nan_svg.find("values not finite"), std::string::npos);

    // A fresh folder, because the two used above already hold pictures.
    TempDir plain;
    ASSERT_EQ(run_binary(plain, "40\n4\n4\n5\n.\n", "--seed 3 --trace x1.txt").status, 0);
    DIR* folder = ::opendir(plain.path().c_str());
    for (dirent* entry = ::readdir(folder); entry != nullptr; entry = ::readdir(folder)) {
        EXPECT_EQ(std::string(entry->d_name).find(".svg"), std::string::npos) << entry->d_name;
    }
    ::closedir(folder);
}

TEST(Picture, RewritesAtMostOnceASecondUntilTheEnd) {
    TempDir dir;
    PictureSink sink(dir / "run.svg", Settings{10, 1, 1, 3}, 1, stderr);
    const ParameterSet row = testing::even_row();
    const Trajectory angles{};
    // The lambda refers to this vector, so each cost pushed later is seen by the next record.
    std::vector<double> best{300};
    const auto finish = [&](int generation) {
        sink.generation_done(GenerationRecord{generation, row, row, 0, 0, angles, best});
    };
    finish(0);  // the first generation is written at once
    EXPECT_EQ(points_of(read_file(dir / "run.svg"), "cost"), 1u);
    best.push_back(290);
    finish(1);  // too soon after the last write
    // Still one point: the second generation was not drawn, which holds as long as the test gets
    // here within a second of the first write.
    EXPECT_EQ(points_of(read_file(dir / "run.svg"), "cost"), 1u);
    best.push_back(280);
    finish(2);
    // Ending the run writes regardless of the time passed, so the costs of the generations skipped
    // before are in the final picture.
    sink.run_ended(RunEnd{best});  // the end of the run
    EXPECT_EQ(points_of(read_file(dir / "run.svg"), "cost"), 3u);
}

TEST(Picture, UnwritablePictureWarnsAndTheRunGoesOn) {
    TempDir dir;
    const auto r = run_binary(dir, "20\n2\n2\n3\n.\n", "--seed 3 --trace x1.txt --plot no/such/run.svg");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err.rfind("fuzzytune: warning: plot file: cannot create 'no/such/run.svg'", 0), 0u) << r.err;
    // The run has three generations, so a single line shows that the warning is not repeated for
    // each of them.
    EXPECT_EQ(testing::lines_of(r.err).size(), 1u);
}

}  // namespace
}  // namespace fuzzytune
