/*
 * Checks a progress display from both ends: the bytes that reach a stream during a run, and the
 * text built from a given state. The first test feeds records and the run's end to the line, then
 * reads the stream back. The second needs neither stream nor clock, so it can compare whole
 * strings.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "io/console/ProgressLine.hpp"

namespace fuzzytune {
namespace {

TEST(ProgressLine, RedrawsAtMostTenTimesASecondAndClearsAtTheEnd) {
    std::FILE* terminal = std::tmpfile();
    ASSERT_NE(terminal, nullptr);
    const ParameterSet row{};
    const Trajectory angles{};
    std::vector<double> best;
    const int total = 3000;
    const auto started = std::chrono::steady_clock::now();
    {
        ProgressLine line(terminal, total, 100);
        for (int g = 0; g < total; ++g) {
            // The cost goes in before the record is built, so the last entry belongs to g: at g =
            // 2999 it is 300 - 29.99 = 270.01, the figure searched for below.
            best.push_back(300.0 - g * 0.01);
            line.generation_done(GenerationRecord{g, row, row, 0, 0, angles, best, nullptr});
        }
        line.run_ended(RunEnd{best});
    }
    // Read after the line is destroyed, so the time covers every draw and the limit below grows on
    // a slow machine.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::rewind(terminal);
    std::string text;
    for (int c; (c = std::fgetc(terminal)) != EOF;) {
        text += static_cast<char>(c);
    }
    std::fclose(terminal);
    const auto draws = static_cast<double>(std::count(text.begin(), text.end(), '\r')) - 1;  // one clears
    EXPECT_GE(draws, 2);  // the first and the last generation
    EXPECT_LE(draws, 2 + seconds * 10) << seconds << " s";
    EXPECT_NE(text.find("generation 3000/3000  best 270.010000"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 4), "\r\x1b[K");
}

TEST(ProgressText, ShowsCountsCostRateAndTimes) {
    struct Case {
        ProgressState state;
        const char* text;
    };
    // In the first row 15 s for 120 generations leaves 1880 * 15 / 120 = 235 s, or 3:55.
    const Case cases[] = {
        {{120, 2000, 120, 12.3456784, 8300.4, 15}, "generation 120/2000  best 12.345678  8300 sims/s  "
                                                   "elapsed 0:15  left 3:55"},
        // Resumed at generation 1000: the time left comes from this session's 10 generations.
        {{1010, 2000, 10, 3.5, 1e6, 20}, "generation 1010/2000  best 3.500000  1000000 sims/s  "
                                         "elapsed 0:20  left 33:00"},
        {{5, 5, 5, 0.25, 10, 4000}, "generation 5/5  best 0.250000  10 sims/s  elapsed 1:06:40  left 0:00"},
        {{0, 10, 0, 300, 0, 0}, "generation 0/10  best 300.000000  0 sims/s  elapsed 0:00  left ?"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(format_progress(c.state), c.text);
    }
    // Seconds are rounded before the split into minutes; otherwise this would read 0:60.
    EXPECT_EQ(format_duration(59.6), "1:00");
    EXPECT_EQ(format_duration(3599.4), "59:59");
    EXPECT_EQ(format_duration(-1), "?");
    EXPECT_EQ(format_duration(1.0 / 0.0), "?");
}

}  // namespace
}  // namespace fuzzytune
