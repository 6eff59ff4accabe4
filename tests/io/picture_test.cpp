#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "PictureText.hpp"
#include "TempFiles.hpp"
#include "TestRows.hpp"
#include "io/picture/PictureSink.hpp"
#include "io/picture/RunPicture.hpp"
#include "plant/ScenarioSets.hpp"

namespace fuzzytune {
namespace {

using testing::finite_text;
using testing::points_of;
using testing::read_file;
using testing::TempDir;

TEST(RunPicture, LeavesNonFiniteValuesOutAndSaysSo) {
    RunPicture picture;
    picture.settings = Settings{10, 1, 1, 4};
    picture.seed = 3;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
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
    // The legend calls the sets as the exports do.
    for (const char* name : {">NB (most negative)<", ">NS<", ">Z<", ">PS<", ">PB (most positive)<"}) {
        EXPECT_NE(svg.find(name), std::string::npos) << name;
    }
}

// Over a set: the best row's angle in every scenario, each curve of its own, and the aggregate
// named in the title; without a set none of it.
TEST(RunPicture, OverASetDrawsTheBestRowInEveryScenario) {
    RunPicture picture;
    picture.settings = Settings{10, 1, 1, 4};
    picture.best_costs = {3.5, 2.25};
    picture.best = testing::even_row();
    const std::vector<Scenario> set = robust_scenarios(7, 2);
    const std::string plain = render_run_picture(picture);
    picture.set = "robust:7:2 <a&b>";
    picture.aggregate = "cvar:0.5";
    picture.scenarios = &set;
    picture.band = 0.02;
    const std::string svg = render_run_picture(picture);
    std::size_t runs = 0;
    for (std::size_t at = svg.find("<polyline class=\"run\""); at != std::string::npos;
         at = svg.find("<polyline class=\"run\"", at + 1)) {
        ++runs;
    }
    EXPECT_EQ(runs, set.size());
    EXPECT_EQ(points_of(svg, "nominal"), 200u);
    EXPECT_NE(svg.find("best cost 2.250000 (cvar:0.5 over robust:7:2 &lt;a&amp;b&gt;)"), std::string::npos);
    EXPECT_NE(svg.find("7 scenarios (blue)"), std::string::npos);
    EXPECT_EQ(plain.find("scenarios (blue)"), std::string::npos);
    EXPECT_TRUE(finite_text(svg));
}

// The scored scenarios' force limit is a dashed line at plus and minus on the force chart
// where its range reaches it, and a note always; the verdict has a line of its own.
TEST(RunPicture, DrawsTheForceLimitWithinTheForceChartsRange) {
    RunPicture picture;
    picture.settings = Settings{10, 1, 1, 4};
    picture.best_costs = {3.5};
    picture.best = testing::even_row();
    picture.verdict = "best controller fell at 0.14 s on the nominal run";
    for (int i = 0; i < kSteps; ++i) {
        picture.forces[i] = i % 2 == 0 ? 100 : -100;
    }
    const auto lines = [](const std::string& svg) {
        std::size_t n = 0;
        for (std::size_t at = svg.find("<line class=\"limit\""); at != std::string::npos; at = svg.find("<line class=\"limit\"", at + 1)) {
            ++n;
        }
        return n;
    };
    EXPECT_EQ(lines(render_run_picture(picture)), 0u);
    picture.force_limit = 80;
    const std::string svg = render_run_picture(picture);
    EXPECT_EQ(lines(svg), 2u);
    EXPECT_NE(svg.find("dashed: the scenarios' force limit 80 N"), std::string::npos);
    picture.force_limit = 150;
    EXPECT_EQ(lines(render_run_picture(picture)), 0u);
    EXPECT_NE(svg.find("class=\"verdict\">best controller fell at 0.14 s on the nominal run</text>"), std::string::npos);
}

// The y tick labels and the curve's y coordinates of the cost chart, the picture's first.
struct CostChart {
    std::vector<std::string> ticks;
    std::vector<double> ys;
};
CostChart cost_chart(const std::string& svg) {
    CostChart chart;
    const std::size_t end = svg.find("</g>");
    const std::string open = "class=\"ytick\">";
    for (std::size_t at = svg.find(open); at < end; at = svg.find(open, at + 1)) {
        const std::size_t begin = at + open.size();
        chart.ticks.push_back(svg.substr(begin, svg.find('<', begin) - begin));
    }
    const std::string line = "<polyline class=\"cost\" points=\"";
    std::size_t at = svg.find(line) + line.size();
    const std::size_t stop = svg.find('"', at);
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
    const Case cases[] = {
        // Fewer than four powers of ten: 2 and 5 times them too.
        {{300, 30, 3}, {"5", "10", "20", "50", "100", "200"}, true},
        {{300, 120, 2}, {"2", "5", "10", "20", "50", "100", "200"}, true},
        {{nan, 2000, 150, 1.5}, {"2", "5", "10", "20", "50", "100", "200", "500", "1000", "2000"}, true},  // only the finite costs count
        {{1e7, 1e3, 0.5}, {"1", "10", "100", "1000", "10000", "100000", "1e+06", "1e+07"}, true},  // enough powers alone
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
        EXPECT_EQ(svg.find("best cost (rad, logarithmic)") != std::string::npos, c.logarithmic);
        EXPECT_TRUE(finite_text(svg));
    }
    // Equal ratios, equal steps.
    RunPicture picture;
    picture.settings = Settings{10, 1, 1, 3};
    picture.best_costs = {300, 30, 3};
    const auto ys = cost_chart(render_run_picture(picture)).ys;
    ASSERT_EQ(ys.size(), 3u);
    EXPECT_NEAR(ys[1] - ys[0], ys[2] - ys[1], 0.02);
}

TEST(RunPicture, EmptyRunStillRendersFiniteAxes) {
    RunPicture picture;
    picture.settings = Settings{10, 1, 1, 0};
    const std::string svg = render_run_picture(picture);
    EXPECT_NE(svg.find("no generation finished yet"), std::string::npos);
    EXPECT_TRUE(finite_text(svg));
}

TEST(Picture, RewritesAtMostOnceASecondUntilTheEnd) {
    TempDir dir;
    PictureSink sink(dir / "run.svg", Settings{10, 1, 1, 3}, 1, stderr);
    const ParameterSet row = testing::even_row();
    const Trajectory angles{};
    std::vector<double> best{300};
    const auto finish = [&](int generation) {
        sink.generation_done(GenerationRecord{generation, row, row, 0, 0, angles, best, nullptr});
    };
    finish(0);  // the first generation is written at once
    EXPECT_EQ(points_of(read_file(dir / "run.svg"), "cost"), 1u);
    best.push_back(290);
    finish(1);  // too soon after the last write
    EXPECT_EQ(points_of(read_file(dir / "run.svg"), "cost"), 1u);
    best.push_back(280);
    finish(2);
    sink.run_ended(RunEnd{best});  // the end of the run
    EXPECT_EQ(points_of(read_file(dir / "run.svg"), "cost"), 3u);
}

}  // namespace
}  // namespace fuzzytune
