#include <gtest/gtest.h>

#include <string>

#include "RunBinary.hpp"
#include "app/OptionTable.hpp"
#include "app/OutputTable.hpp"

namespace fuzzytune {
namespace {

using testing::kLogName;
using testing::read_file;
using testing::run_binary;
using testing::TempDir;
using testing::write_file;

// Every output of the table in every mode it belongs to is taken there and checked against
// what that mode reads and writes: named for the log a run writes, the controller an
// evaluation reads or the summary a comparison reads, it is refused before anything is
// written, and the file stays as it was.
TEST(OutputTable, EveryOutputIsTakenAndCheckedInEachOfItsModes) {
    TempDir saved;
    ASSERT_EQ(run_binary(saved, "10\n1\n1\n2\n.\n", "--seed 1 --trace t.txt --checkpoint k.ckpt --summary s.jsonl").status,
              0);
    const struct {
        unsigned mode;
        std::string args;   // the mode's own, before the output's option
        std::string taken;  // the file the output names
        std::string named;  // how the clash message names that file
    } modes[] = {
        {kModeTune, "--seed 1 --population 10 --mutants 1 --immigrants 1 --generations 2 --folder . --trace t.txt",
         kLogName, "the log"},
        {kModeResume, "--resume k.ckpt --generations 4 --trace t.txt", kLogName, "the log"},
        {kModeEvaluate, "--evaluate row.txt --scenarios kicks", "row.txt", "--evaluate"},
        {kModeCompare, "--compare s.jsonl", "s.jsonl", "--compare"},
    };
    for (const auto& m : modes) {
        for (const OutputRow& row : output_table()) {
            if ((row.modes & m.mode) == 0) {
                continue;
            }
            TempDir dir;
            for (const char* name : {"k.ckpt", "s.jsonl", kLogName.c_str()}) {
                write_file(dir / name, read_file(saved / name));
            }
            write_file(dir / "row.txt", "1 2 3 4 5 6 7 1 2 3 4 5 6 7 1 2 3 4 5 6 7\n");
            const std::string before = read_file(dir / m.taken);
            const std::string args = m.args + " " + row.option + " " + m.taken;
            const auto r = run_binary(dir, "", args);
            EXPECT_EQ(r.status, 2) << args;
            EXPECT_EQ(r.err.rfind("fuzzytune: " + m.named + " and " + row.option + " are the same file", 0), 0u)
                << args << ": " << r.err;
            EXPECT_EQ(r.out, "") << args;
            EXPECT_EQ(read_file(dir / m.taken), before) << args;
        }
    }
}

}  // namespace
}  // namespace fuzzytune
