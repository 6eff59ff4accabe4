#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "RunBinary.hpp"
#include "fuzzy/ControllerStructures.hpp"
#include "io/export/ExportFormat.hpp"
#include "io/export/ExportSink.hpp"

namespace fuzzytune {
namespace {

using testing::exists;
using testing::kLogName;
using testing::lines_of;
using testing::quote;
using testing::read_file;
using testing::run_binary;
using testing::TempDir;

// Every export format's option, each naming a file "x." and the format's name.
std::string every_export() {
    std::string args;
    for (const ExportFormat* format : export_formats()) {
        args += std::string(" ") + format->option + " x." + format->name;
    }
    return args;
}

// A tuning run, its resumption from a checkpoint halfway, and the evaluation of its best
// controller all write the same file in every format, each naming the run's final cost; a
// format that is not exact states its measured deviation.
TEST(Exports, RunResumeAndEvaluateWriteTheSameFiles) {
    TempDir run;
    const auto tuned = run_binary(run, "40\n4\n4\n20\n.\n", "--seed 1 --trace t.txt --best b.json" + every_export());
    ASSERT_EQ(tuned.status, 0) << tuned.err;
    EXPECT_EQ(fuzzytune::testing::without_verdict(tuned.err), "");
    const auto log = lines_of(read_file(run / kLogName));
    ASSERT_EQ(log.size(), 20u);

    TempDir resumed;
    ASSERT_EQ(run_binary(resumed, "40\n4\n4\n10\n.\n", "--seed 1 --trace t.txt --checkpoint k.ckpt").status, 0);
    const auto r = run_binary(resumed, "", "--resume k.ckpt --generations 20 --trace t.txt" + every_export());
    ASSERT_EQ(r.status, 0) << r.err;

    TempDir evaluated;
    const auto e = run_binary(evaluated, "", "--evaluate " + quote(run / "b.json") + every_export());
    ASSERT_EQ(e.status, 0) << e.err;
    EXPECT_EQ(e.out, log.back() + "\n");

    for (const ExportFormat* format : export_formats()) {
        const std::string name = std::string("x.") + format->name;
        const std::string text = read_file(run / name);
        EXPECT_NE(text.find("cost " + log.back() + ", seed 1, generation 19\n"), std::string::npos) << name;
        EXPECT_EQ(text.find("largest output difference over a 101 x 101 grid") != std::string::npos, !format->exact)
            << name;
        EXPECT_EQ(read_file(resumed / name), text) << name;
        EXPECT_EQ(read_file(evaluated / name), text) << name;
    }
}

// A run of another structure exports its rows as that structure: the run, its resumption
// and the evaluation of its best controller write the same file in every format that writes
// the structure, each naming it.
TEST(Exports, RunsOfEveryStructureExportItAsEvaluateDoes) {
    for (const char* name : {"scaled", "sugeno", "sugeno:force=own", "pd:force=own"}) {
        SCOPED_TRACE(name);
        std::string exports;
        std::vector<std::string> files;
        for (const ExportFormat* format : export_formats()) {
            // scaled's FLL is the breakpoints' Mamdani file, whose fine centroid takes long: the
            // test above writes it in every mode.
            const bool slow = std::string(name) == "scaled" && std::string(format->name) == "FLL";
            if (writes_structure(*format, *find_structure(name)) && !slow) {
                exports += std::string(" ") + format->option + " x." + format->name;
                files.push_back(std::string("x.") + format->name);
            }
        }
        EXPECT_GE(files.size(), 2u);
        const std::string run = std::string("--controller ") + name +
                                " --method de --population 10 --seed 5 --folder . --trace t.txt --quiet ";
        TempDir whole;
        ASSERT_EQ(run_binary(whole, "", run + "--generations 4 --best b.json" + exports).status, 0);
        TempDir resumed;
        ASSERT_EQ(run_binary(resumed, "", run + "--generations 2 --checkpoint k.ckpt").status, 0);
        ASSERT_EQ(run_binary(resumed, "", "--resume k.ckpt --generations 4 --quiet" + exports).status, 0);
        TempDir evaluated;
        ASSERT_EQ(run_binary(evaluated, "", "--evaluate " + quote(whole / "b.json") + exports).status, 0);
        for (const std::string& file : files) {
            const std::string text = read_file(whole / file);
            EXPECT_NE(text.find(std::string("(") + name + ")"), std::string::npos) << file;
            EXPECT_EQ(read_file(resumed / file), text) << file;
            EXPECT_EQ(read_file(evaluated / file), text) << file;
        }
    }
}

// --c-type picks the C export's number type in every mode: a run, its resumption and the
// evaluation of its best controller write the same single-precision file; double is the
// default's file.
TEST(Exports, CTypeChoosesTheNumberTypeInEveryMode) {
    TempDir run;
    const std::string outputs = " --trace t.txt --export-c f.c --c-type float";
    ASSERT_EQ(run_binary(run, "40\n4\n4\n6\n.\n", "--seed 2 --best b.json" + outputs).status, 0);
    TempDir resumed;
    ASSERT_EQ(run_binary(resumed, "40\n4\n4\n3\n.\n", "--seed 2 --trace t.txt --checkpoint k.ckpt").status, 0);
    ASSERT_EQ(run_binary(resumed, "", "--resume k.ckpt --generations 6" + outputs).status, 0);
    TempDir evaluated;
    const std::string best = quote(run / "b.json");
    ASSERT_EQ(run_binary(evaluated, "", "--evaluate " + best + outputs + " --plot p.svg").status, 0);
    ASSERT_EQ(run_binary(evaluated, "", "--evaluate " + best + " --export-c d.c --c-type double").status, 0);
    ASSERT_EQ(run_binary(evaluated, "", "--evaluate " + best + " --export-c default.c").status, 0);

    const std::string text = read_file(run / "f.c");
    EXPECT_NE(text.find("float fuzzytune_output(float error, float rate);"), std::string::npos);
    EXPECT_NE(text.find("largest output difference over a 101 x 101 grid"), std::string::npos);
    EXPECT_EQ(read_file(resumed / "f.c"), text);
    EXPECT_EQ(read_file(evaluated / "f.c"), text);
    EXPECT_EQ(read_file(evaluated / "d.c"), read_file(evaluated / "default.c"));
    EXPECT_NE(read_file(evaluated / "d.c").find("double fuzzytune_output(double error, double rate);"),
              std::string::npos);
}

std::vector<std::string> entries(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name[0] != '.') {  // the test's own standard streams
            names.push_back(name);
        }
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// A path that cannot take the file is refused before the run or the evaluation writes
// anything, in every mode, for every format checked first; another output's file for every
// format.
TEST(Exports, BadPathsAreRefusedBeforeAnythingIsWritten) {
    TempDir dir;
    ASSERT_EQ(::mkdir((dir / "folder.fll").c_str(), 0755), 0);
    testing::write_file(dir / "row.txt", "1 2 3 4 5 6 7 1 2 3 4 5 6 7 1 2 3 4 5 6 7\n");
    testing::write_file(dir / "big.txt", "1 2 3 4 5 6 1e39 1 2 3 4 5 6 7 1 2 3 4 5 6 7\n");
    const std::vector<std::string> before = entries(dir.path());
    const std::string tune = "--seed 1 --trace t.txt --best b.json --folder " + quote(dir.path()) +
                             " --population 10 --mutants 1 --immigrants 1 --generations 2 ";
    const std::string evaluate = "--evaluate row.txt --trace t.txt ";
    struct Case {
        std::string args;
        std::string message;
    };
    std::vector<Case> cases = {
        {tune + "--export-fll no/such/c.fll", "fuzzytune: --export-fll no/such/c.fll: no such folder no/such"},
        {tune + "--export-fis folder.fll", "fuzzytune: --export-fis folder.fll: not a regular file"},
        {tune + "--export-fcl row.txt/c.fcl", "fuzzytune: --export-fcl row.txt/c.fcl: "},
        {tune + "--export-fll b.json", "fuzzytune: --best and --export-fll are the same file"},
        {tune + "--export-fis x.fis --export-fcl ./x.fis", "fuzzytune: --export-fis and --export-fcl are the same file"},
        {evaluate + "--export-fcl no/such/c.fcl", "fuzzytune: --export-fcl no/such/c.fcl: no such folder no/such"},
        {evaluate + "--export-fll folder.fll", "fuzzytune: --export-fll folder.fll: not a regular file"},
        {evaluate + "--export-fis row.txt", "fuzzytune: --evaluate and --export-fis are the same file"},
        {"--export-fis", "fuzzytune: option --export-fis needs a value"},
        {evaluate + "--export-c c.c --c-type q7", "fuzzytune: option --c-type needs double, float, q15 or q31, got 'q7'"},
        {evaluate + "--c-type float", "fuzzytune: option --c-type needs --export-c FILE"},
        {"--evaluate big.txt --export-c c.c --c-type float",
         "fuzzytune: controller file 'big.txt' cannot be exported: breakpoint 6 is beyond the largest float"},
    };
    for (const ExportFormat* format : export_formats()) {
        const std::string option = format->option;
        cases.push_back({tune + option + " b.json", "fuzzytune: --best and " + option + " are the same file"});
        cases.push_back({evaluate + option + " t.txt", "fuzzytune: --trace and " + option + " are the same file"});
        if (format->checked_first) {
            cases.push_back(
                {tune + option + " no/such/x", "fuzzytune: " + option + " no/such/x: no such folder no/such"});
            cases.push_back({evaluate + option + " folder.fll", "fuzzytune: " + option + " folder.fll: not a regular file"});
        }
    }
    for (const auto& c : cases) {
        const auto r = run_binary(dir, "", c.args);
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_EQ(r.out, "") << c.args;
        EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << c.args << ": " << r.err;
        EXPECT_EQ(lines_of(r.err).size(), 1u) << c.args << ": " << r.err;
        EXPECT_EQ(entries(dir.path()), before) << c.args;
    }

    TempDir saved;
    ASSERT_EQ(run_binary(saved, "10\n1\n1\n2\n.\n", "--seed 1 --trace t.txt --checkpoint k.ckpt").status, 0);
    const std::vector<std::string> files = entries(saved.path());
    const std::string log = read_file(saved / kLogName);
    const auto r = run_binary(saved, "", "--resume k.ckpt --generations 4 --trace t.txt --export-fll no/such/c.fll");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind("fuzzytune: --export-fll no/such/c.fll: no such folder no/such", 0), 0u) << r.err;
    EXPECT_EQ(entries(saved.path()), files);
    EXPECT_EQ(read_file(saved / kLogName), log);
}

// The manual's lists of the export options are the table's: a paragraph or table row that
// names three or more of the interchange formats' options names every one, in the table's
// order (a new format's option joins each list).
TEST(Exports, TheManualsListsNameEveryFormatInTheTablesOrder) {
    const std::string manual = read_file(std::string(FUZZYTUNE_GOLDEN_DIR) + "/../../docs/manual.md");
    std::vector<std::string> interchange;
    for (const ExportFormat* format : export_formats()) {
        if (!format->exact) {
            interchange.push_back(std::string("`") + format->option);
        }
    }
    // Paragraphs, and each table row apart.
    std::vector<std::string> blocks(1);
    for (const std::string& line : lines_of(manual)) {
        if (line.empty() || line[0] == '|') {
            blocks.push_back(line);
            blocks.emplace_back();
        } else {
            blocks.back() += " " + line;
        }
    }
    int lists = 0;
    for (const std::string& block : blocks) {
        std::vector<std::pair<std::size_t, std::string>> named;
        for (const std::string& option : interchange) {
            // The option itself, not a longer one it begins ("--export-fcl" in "--export-fcl-fuzzylite").
            for (std::size_t at = block.find(option); at != std::string::npos; at = block.find(option, at + 1)) {
                const char next = block[at + option.size()];
                if (next == '`' || next == ' ') {
                    named.emplace_back(at, option);
                    break;
                }
            }
        }
        if (named.size() < 3) {
            continue;
        }
        ++lists;
        EXPECT_EQ(named.size(), interchange.size()) << block;
        EXPECT_TRUE(std::is_sorted(named.begin(), named.end())) << block;
    }
    EXPECT_GE(lists, 5);
}

}  // namespace
}  // namespace fuzzytune
