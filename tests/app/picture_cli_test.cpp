#include <gtest/gtest.h>

#include <dirent.h>

#include <cstdlib>
#include <string>

#include "PictureText.hpp"
#include "RunBinary.hpp"

namespace fuzzytune {
namespace {

using testing::kLogName;
using testing::lines_of;
using testing::finite_text;
using testing::points_of;
using testing::quote;
using testing::read_file;
using testing::run_binary;
using testing::TempDir;

// The document's height in px.
double picture_height(const std::string& svg) {
    const std::size_t at = svg.find("height=\"", svg.find("<svg "));
    return std::strtod(svg.c_str() + at + 8, nullptr);
}

// Checks well-formedness with a real XML parser; empty when it parses.
std::string xml_errors(const std::string& path) {
    const std::string checker =
        std::system("command -v xmllint >/dev/null 2>&1") == 0
            ? "xmllint --noout " + quote(path)
            : "python3 -c 'import sys, xml.dom.minidom; xml.dom.minidom.parse(sys.argv[1])' " + quote(path);
    const std::string out = path + ".check";
    const int status = std::system((checker + " > " + quote(out) + " 2>&1").c_str());
    return status == 0 ? "" : "parser failed: " + read_file(out);
}

TEST(Picture, RunWritesAWellFormedPictureOnlyWhenAsked) {
    TempDir dir;
    const auto r = run_binary(dir, "40\n4\n4\n25\n.\n",
                              "--seed 3 --trace x1.txt --plot " + quote(dir / "run.svg"));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string svg = read_file(dir / "run.svg");
    EXPECT_EQ(xml_errors(dir / "run.svg"), "");
    EXPECT_EQ(points_of(svg, "cost"), 25u);
    EXPECT_EQ(points_of(svg, "angle"), 200u);
    EXPECT_EQ(points_of(svg, "force"), 200u);
    EXPECT_TRUE(finite_text(svg));
    // The title gives the final best cost as the log's last line does, with its unit, and the
    // verdict on the best controller as stderr does.
    const std::vector<std::string> log = lines_of(read_file(dir / kLogName));
    ASSERT_EQ(log.size(), 25u);
    const std::string said = "fuzzytune: best controller: ";
    const std::size_t verdict = r.err.rfind(said);
    ASSERT_NE(verdict, std::string::npos) << r.err;
    EXPECT_NE(svg.find("best cost " + log.back() + " rad</text>"), std::string::npos);
    EXPECT_NE(svg.find("class=\"verdict\">best controller " +
                       r.err.substr(verdict + said.size(), r.err.size() - verdict - said.size() - 1) + "</text>"),
              std::string::npos)
        << r.err;
    EXPECT_LE(picture_height(svg), 1000) << "fits a window 1000 px tall";
    for (const char* label : {"time (s)", "angle (rad)", "force (N)", "error (rad)", "error rate (rad/s)"}) {
        EXPECT_NE(svg.find(label), std::string::npos) << label;
    }
    EXPECT_NE(svg.find("fuzzytune: population 40, mutants 4, new 4, generations 25 of 25"), std::string::npos);
    // A library method's run is titled by the method, without the GA's mutants and immigrants.
    const auto method = run_binary(dir, "", "--seed 3 --method pso --population 20 --generations 2 --folder . "
                                            "--trace x1.txt --plot method.svg --quiet");
    ASSERT_EQ(method.status, 0) << method.err;
    EXPECT_NE(read_file(dir / "method.svg").find("fuzzytune: method pso, population 20, generations 2 of 2"),
              std::string::npos);

    // Costs that are not numbers appear in this run; the axes stay finite.
    TempDir nan_dir;
    const auto with_nan = run_binary(nan_dir, "2\n0\n2\n30\n.\n", "--seed 2 --trace x1.txt --plot run.svg");
    ASSERT_EQ(with_nan.status, 0);
    EXPECT_NE(with_nan.out.find("nan"), std::string::npos);
    const std::string nan_svg = read_file(nan_dir / "run.svg");
    EXPECT_EQ(xml_errors(nan_dir / "run.svg"), "");
    EXPECT_TRUE(finite_text(nan_svg));
    EXPECT_NE(nan_svg.find("values not finite"), std::string::npos);

    TempDir plain;
    ASSERT_EQ(run_binary(plain, "40\n4\n4\n5\n.\n", "--seed 3 --trace x1.txt").status, 0);
    DIR* folder = ::opendir(plain.path().c_str());
    for (dirent* entry = ::readdir(folder); entry != nullptr; entry = ::readdir(folder)) {
        EXPECT_EQ(std::string(entry->d_name).find(".svg"), std::string::npos) << entry->d_name;
    }
    ::closedir(folder);
}

TEST(Picture, UnwritablePictureWarnsAndTheRunGoesOn) {
    TempDir dir;
    const auto r = run_binary(dir, "20\n2\n2\n3\n.\n", "--seed 3 --trace x1.txt --plot no/such/run.svg");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err.rfind("fuzzytune: warning: plot file: cannot create 'no/such/run.svg'", 0), 0u) << r.err;
    EXPECT_EQ(testing::lines_of(fuzzytune::testing::without_verdict(r.err)).size(), 1u);
}

}  // namespace
}  // namespace fuzzytune

namespace fuzzytune {
namespace {

std::size_t count_of(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

// Beyond a few hundred scenarios the charts draw the spread, a sample and, numbered as the
// report numbers them, the runs that fell or did not settle, so that a picture of any set stays
// a few megabytes and its failures can be found.
TEST(Picture, ManyScenariosDrawTheirSpreadASampleAndTheFailuresNumbered) {
    TempDir dir;
    std::string set = "{\"scenarios\": [";
    for (int i = 0; i < 300; ++i) {
        // Every 10th starts too far over to be caught; every 40th from the 8th sees too much
        // noise to settle.
        const double angle = i % 10 == 9 ? 1.5 : 0.001 * (i % 50);
        set += std::string(i == 0 ? "" : ", ") + "{\"start_angle\": " + std::to_string(angle) +
               (i % 40 == 7 ? ", \"sensor_noise\": 0.05}" : "}");
    }
    testing::write_file(dir / "set.json", set + "]}");
    const std::string controller = std::string(FUZZYTUNE_GOLDEN_DIR) + "/../../examples/robust-controller.json";
    const auto r = run_binary(dir, "", "--evaluate " + quote(controller) + " --scenarios set.json --plot a.svg");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string svg = read_file(dir / "a.svg");
    EXPECT_EQ(xml_errors(dir / "a.svg"), "");
    EXPECT_TRUE(finite_text(svg));
    EXPECT_EQ(count_of(svg, "<polygon class=\"spread\""), 2u);  // angle and force
    EXPECT_EQ(count_of(svg, "class=\"median\""), 2u);
    EXPECT_EQ(count_of(svg, "300 scenarios: median and 5-95 % of 300 (blue), 100 drawn; nominal (red)"), 2u)
        << svg.substr(0, 3000);
    EXPECT_LE(count_of(svg, "<polyline class=\"run\""), 2u * 100 + 20);  // a curve broken by non-numbers counts twice
    // 30 fell, 8 did not settle: all of these and the first 12 of those (20 in all) are drawn
    // and numbered, in the angle and the force chart.
    EXPECT_GE(count_of(svg, "<polyline class=\"fell\""), 2u * 12);
    EXPECT_GE(count_of(svg, "<polyline class=\"unsettled\""), 2u * 8);
    EXPECT_EQ(count_of(svg, ">30 fell (the first 12: 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120), dark red"), 2u);
    EXPECT_EQ(count_of(svg, ">8 not settled (8, 48, 88, 128, 168, 208, 248, 288), orange<"), 2u);
    EXPECT_EQ(count_of(svg, "class=\"mark mark-fell\">120</text>"), 2u);
    EXPECT_EQ(count_of(svg, "class=\"mark mark-fell\">130</text>"), 0u);
    EXPECT_EQ(count_of(svg, "class=\"mark mark-unsettled\">288</text>"), 2u);
    EXPECT_LE(picture_height(svg), 1000);
    // The report's scenario of that number is the one that fell.
    ASSERT_EQ(run_binary(dir, "", "--evaluate " + quote(controller) + " --scenarios set.json --report r.json").status, 0);
    const std::string report = read_file(dir / "r.json");
    const std::size_t row = report.find("\"name\": \"scenario 120\"");
    ASSERT_NE(row, std::string::npos) << report.substr(0, 400);
    EXPECT_EQ(report.compare(report.find("\"fell\": ", row), 12, "\"fell\": true"), 0);

    // A tuning run's picture over a large set, and a picture of 10,000 scenarios, stay small.
    const auto run = run_binary(dir, "", "--seed 1 --population 4 --mutants 0 --immigrants 2 --generations 1 "
                                         "--folder . --trace x1.txt --scenarios robust:250 --plot run.svg");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string run_svg = read_file(dir / "run.svg");
    EXPECT_EQ(xml_errors(dir / "run.svg"), "");
    EXPECT_EQ(count_of(run_svg, "250 scenarios: median and 5-95 % of 250 (blue), 84 drawn"), 1u);
    EXPECT_LE(picture_height(run_svg), 1000);
    const auto big = run_binary(dir, "", "--evaluate " + quote(controller) + " --scenarios robust:10000 --plot b.svg");
    ASSERT_EQ(big.status, 0) << big.err;
    EXPECT_LT(read_file(dir / "b.svg").size(), 4u << 20);
}

}  // namespace
}  // namespace fuzzytune

namespace fuzzytune {
namespace {

// A set with a force limit shows it as a line at plus and minus the limit on the force chart.
TEST(Picture, TheForceLimitIsDrawnWhereTheSetHasOne) {
    TempDir dir;
    const std::string controller = std::string(FUZZYTUNE_GOLDEN_DIR) + "/../../examples/robust-controller.json";
    for (const auto& [options, lines] : {std::pair<std::string, std::size_t>{"", 0}, {" --force-limit 60", 2}}) {
        const auto r = run_binary(dir, "", "--evaluate " + quote(controller) + " --scenarios kicks --plot a.svg" + options);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string svg = read_file(dir / "a.svg");
        EXPECT_EQ(xml_errors(dir / "a.svg"), "");
        EXPECT_EQ(count_of(svg, "<line class=\"limit\""), lines) << options;
        EXPECT_EQ(svg.find("force limit 60 N") != std::string::npos, lines > 0) << options;
    }
}

}  // namespace
}  // namespace fuzzytune

namespace fuzzytune {
namespace {

// A named set of a few scenarios draws each in its own colour and names it in a legend; a set
// too large for that does not.
TEST(Picture, AFewScenariosAreNamedInALegend) {
    TempDir dir;
    const std::string controller = std::string(FUZZYTUNE_GOLDEN_DIR) + "/../../examples/robust-controller.json";
    const auto kicks = run_binary(dir, "", "--evaluate " + quote(controller) + " --scenarios kicks --plot k.svg");
    ASSERT_EQ(kicks.status, 0) << kicks.err;
    const std::string svg = read_file(dir / "k.svg");
    EXPECT_EQ(xml_errors(dir / "k.svg"), "");
    for (const char* name : {">kick -200</text>", ">kick 200</text>", ">kick -50</text>"}) {
        EXPECT_NE(svg.find(name), std::string::npos) << name;
    }
    // Angle, force and the legend's swatch for each of the eight.
    EXPECT_EQ(count_of(svg, "class=\"run named named7\""), 3u);
    // The nominal run stays within a few hundredths of a radian of the error breakpoints'
    // -11.8 to 8.73: the surface shows where it goes, and an inset the whole range with the
    // part shown outlined in it.
    EXPECT_NE(svg.find(">error -11.8 to 8.73</text>"), std::string::npos);
    EXPECT_NE(svg.find(">-0.06</text>"), std::string::npos);
    EXPECT_EQ(count_of(svg, "class=\"inset-range\""), 1u);
    EXPECT_EQ(count_of(svg, "class=\"inset-zoom\""), 1u);
    const auto many = run_binary(dir, "", "--evaluate " + quote(controller) + " --scenarios robust:20 --plot r.svg");
    ASSERT_EQ(many.status, 0) << many.err;
    EXPECT_EQ(count_of(read_file(dir / "r.svg"), "run named"), 0u);
}

}  // namespace
}  // namespace fuzzytune
