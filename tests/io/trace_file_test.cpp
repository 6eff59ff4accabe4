/*
 * Checks how a trajectory is written to disk as text, one angle per line. The first test calls
 * write_trajectory_file directly and looks at the format and at the failure it returns; the second
 * drives a TraceFile through a sequence of writes, where each step depends on what the previous
 * one left in the file. Both take their trajectory from Model_Pendulum run on even_row.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "TestRows.hpp"
#include "base/Failure.hpp"
#include "io/text/TraceFile.hpp"
#include "plant/Model_Pendulum.hpp"

namespace fuzzytune {
namespace {

using testing::even_row;

TEST(TraceFile, WritesTwoHundredLinesAndReportsAnUnwritablePath) {
    const std::string path = ::testing::TempDir() + "/trace_test.txt";
    Trajectory angles{};
    Model_Pendulum(even_row(), &angles);
    ASSERT_FALSE(write_trajectory_file(path, angles));
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), kSteps);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // It pins six decimals per value.
    EXPECT_EQ(text.rfind("0.000000\n0.013333\n", 0), 0u);

    // The failure is handed back as a value, not thrown, and its message names the path.
    const MaybeFailure failure = write_trajectory_file("/nonexistent-dir/x1.txt", angles);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->status(), kExitIo);
    EXPECT_NE(std::string(failure->what()).find("/nonexistent-dir/x1.txt"), std::string::npos) << failure->what();
}

std::string file_text(const std::string& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(TraceFile, RewritesOnlyAChangedTrajectoryAndRetriesAfterAFailure) {
    const std::string dir = ::testing::TempDir() + "/trace_rewrite";
    const std::string path = dir + "/t.txt";
    // A folder left by an earlier run would let the first write succeed and spoil the retry step.
    std::filesystem::remove_all(dir);
    Trajectory first{};
    Model_Pendulum(even_row(), &first);
    Trajectory second = first;
    // Only the last sample differs, so a comparison that stopped early would miss the change.
    second[199] = -second[199];

    std::FILE* err = std::tmpfile();
    TraceFile trace(path, err);
    trace.write(first);  // the folder is missing: fails
    std::filesystem::create_directory(dir);
    // A failed write must not be remembered as done, or this one would be skipped as unchanged.
    trace.write(first);  // same trajectory, written this time
    const std::string first_text = file_text(path);
    EXPECT_EQ(std::count(first_text.begin(), first_text.end(), '\n'), kSteps);

    // The temporary stream closes at the end of the statement, so the marker is on disk before the
    // next write.
    std::ofstream(path) << "marker";
    trace.write(first);
    EXPECT_EQ(file_text(path), "marker");  // unchanged trajectory: the file is left alone
    trace.write(second);
    EXPECT_NE(file_text(path), first_text);
    // Comparison is with the trajectory written last, not with any earlier one, so going back to
    // the first rewrites the file.
    trace.write(first);
    EXPECT_EQ(file_text(path), first_text);
    std::fclose(err);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace fuzzytune
