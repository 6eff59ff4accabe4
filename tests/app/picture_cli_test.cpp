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
    // The title gives the final best cost as the log's last line does, with its unit.
    const std::vector<std::string> log = lines_of(read_file(dir / kLogName));
    ASSERT_EQ(log.size(), 25u);
    EXPECT_NE(svg.find("best cost " + log.back() + " rad</text>"), std::string::npos);
    for (const char* label : {"time (s)", "angle (rad)", "force (N)", "error (rad)", "error rate (rad/s)"}) {
        EXPECT_NE(svg.find(label), std::string::npos) << label;
    }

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
    EXPECT_EQ(testing::lines_of(r.err).size(), 1u);
}

}  // namespace
}  // namespace fuzzytune
