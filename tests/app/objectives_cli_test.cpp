/*
 * Runs the binary on searches with several objectives and compares the files it leaves with each
 * other and with what a later evaluation prints. A helper makes a run in a temporary folder and
 * returns its outputs as text, so a test can go on using them after another run has written the
 * same names. Two tests cover a front's contents and its continuation from a checkpoint; the other
 * two give bad front files and ill-matched options, and expect exit status 2 with a telling
 * message.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "RunBinary.hpp"

namespace fuzzytune {
namespace {

using testing::exists;
using testing::kLogName;
using testing::read_file;
using testing::run_binary;
using testing::TempDir;

// No generation count here: each test appends its own. The population must stay a multiple of 4,
// or nsga2 refuses the run.
const std::string kRun =
    "--method nsga2 --objectives cost,effort.max --scenarios robust:6:3 --population 16 --seed 4";

// Holds the contents of the files, not their paths, so it outlives both a rerun in the same folder
// and the folder itself.
struct FrontFiles {
    std::string out, log, front, best, plot;
};

// Only the log goes to the folder `out`; the other names are relative to `dir`, where the binary
// runs. The result of mkdir is ignored, so a second call on the same `dir` finds the folder there
// and goes on. A failed run is reported here, but the caller still continues.
FrontFiles run_front(const TempDir& dir, const std::string& args) {
    ::mkdir((dir / "out").c_str(), 0755);
    const auto r = run_binary(dir, "", args + " --folder out --front f.json --best b.json --plot p.svg");
    EXPECT_EQ(r.status, 0) << args << ": " << r.err;
    return {r.out, read_file(dir / ("out/" + kLogName)), read_file(dir / "f.json"), read_file(dir / "b.json"),
            read_file(dir / "p.svg")};
}

// The same bytes on one thread and on five; the log and the console say the front's size and
// hypervolume; each entry of the front file evaluates (as FILE#K and with --pick K) to the
// values it records, bit for bit; the best file is the knee's entry.
TEST(Objectives, TheFrontFileHoldsWhatAnEvaluationOfEachEntryRecomputes) {
    const TempDir dir;
    const FrontFiles one = run_front(dir, kRun + " --generations 3 --threads 1");
    // This run replaces the first one's files, so the evaluations below read its front. Only this
    // run asks for a summary, and the file is parsed below as a single JSON value, so a second
    // record in it would make the parse throw.
    const FrontFiles five = run_front(dir, kRun + " --generations 3 --threads 5 --summary s.jsonl");
    EXPECT_EQ(one.out, five.out);
    EXPECT_EQ(one.log, five.log);
    EXPECT_EQ(one.front, five.front);
    EXPECT_EQ(one.best, five.best);
    EXPECT_EQ(testing::lines_of(one.log).size(), 3u);
    EXPECT_NE(one.log.find(" front "), std::string::npos) << one.log;
    EXPECT_NE(one.out.find(" Front = "), std::string::npos);

    const nlohmann::json front = nlohmann::json::parse(one.front);
    EXPECT_EQ(front["format"], "fuzzytune-front");
    // A bare `cost` on the command line is recorded as `cost.mean`.
    EXPECT_EQ(front["objectives"], (nlohmann::json{"cost.mean", "effort.max"}));
    const auto& entries = front["entries"];
    // With an empty front the loop below would pass without checking anything.
    ASSERT_FALSE(entries.empty());
    const std::size_t knee = front["knee"].get<std::size_t>();
    for (std::size_t k = 0; k < entries.size(); ++k) {
        const auto& values = entries[k]["objective_values"];
        // Numbers are compared as text: values 0.5 and 12.25 give "objectives: cost.mean 0.5
        // effort.max 12.25". The newline added in the search keeps 12.2 from matching the start of
        // 12.25.
        const std::string expected = "objectives: cost.mean " + values[0].dump() + " effort.max " + values[1].dump();
        for (const std::string& named : {"f.json#" + std::to_string(k), "f.json --pick " + std::to_string(k)}) {
            const auto r = run_binary(dir, "", "--evaluate " + named);
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_NE(r.out.find(expected + "\n"), std::string::npos) << named << ": " << r.out;
        }
        if (k == knee) {
            EXPECT_EQ(nlohmann::json::parse(one.best)["error"], entries[k]["controller"]["error"]);
        }
    }
    // The picture draws the front with its knee; the summary records the final hypervolume.
    EXPECT_NE(one.plot.find("Front: " + std::to_string(entries.size()) + " controllers"), std::string::npos);
    EXPECT_NE(one.plot.find("r=\"7\""), std::string::npos);
    const nlohmann::json summary = nlohmann::json::parse(read_file(dir / "s.jsonl"));
    EXPECT_EQ(summary["hypervolume"], front["hypervolume"]);
    EXPECT_EQ(summary["reference"], front["reference"]);
    EXPECT_EQ(summary["front_size"], entries.size());
    // Entries count from 0, so the size itself is the first number past the end: with 5 entries,
    // #4 is the last and #5 is refused.
    const auto beyond = run_binary(dir, "", "--evaluate f.json#" + std::to_string(entries.size()));
    EXPECT_EQ(beyond.status, 2);
    EXPECT_NE(beyond.err.find("no entry"), std::string::npos) << beyond.err;
}

// Stopped after three generations and resumed, nsga2 writes the bytes of the run in one piece.
TEST(Objectives, AResumedRunGoesOnWithTheSameFront) {
    const TempDir straight;
    const FrontFiles whole = run_front(straight, kRun + " --generations 6");
    const TempDir split;
    run_front(split, kRun + " --generations 3 --checkpoint c.ck --checkpoint-every 0");
    // `--generations` is the total, so this adds three to the three already done. Method, seed and
    // folder are not repeated, yet the log must continue in `out`; the front and best files are
    // named again and must replace those of the first part.
    const auto r = run_binary(split, "", "--resume c.ck --generations 6 --front f.json --best b.json");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(split / ("out/" + kLogName)), whole.log);
    EXPECT_EQ(read_file(split / "f.json"), whole.front);
    EXPECT_EQ(read_file(split / "b.json"), whole.best);
}

// A front file that is not one, or lacks the entry, is refused naming it: exit status 2.
TEST(Objectives, AFrontFileThatIsNotOneIsRefused) {
    // Well-formed JSON nested 100000 deep. The case using it has a correct format and list, so
    // only the depth is left to refuse.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    // Each case gets one step further than the one before: parsing, the top-level type, the
    // format, the list, an entry, its controller.
    const struct {
        std::string text;
        const char* reason;
    } cases[] = {
        {"not json", "malformed JSON"},
        {"[]", "not a front file"},
        {R"({"format": 7, "entries": []})", "not a front file"},
        {R"({"format": "fuzzytune-front", "entries": {}})", "\"entries\" needs a list"},
        {R"({"format": "fuzzytune-front", "entries": [7]})", "has no \"controller\""},
        {R"({"format": "fuzzytune-front", "entries": [{"controller": {"format": "x"}}]})", "f.json#0"},
        {R"({"format": "fuzzytune-front", "entries": [], "x": )" + deep + "}", "nested more than"},
    };
    for (const auto& c : cases) {
        const TempDir dir;
        testing::write_file(dir / "f.json", c.text);
        // The export gives the command something to write, so its absence shows that the refusal
        // came first.
        const auto r = run_binary(dir, "", "--evaluate f.json#0 --export-c c.c");
        EXPECT_EQ(r.status, 2) << c.text.substr(0, 80);
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << c.text.substr(0, 80) << ": " << r.err;
        EXPECT_FALSE(exists(dir / "c.c"));
    }
}

// Each refused before anything is written, with exit status 2 and the reason.
TEST(Objectives, MethodsAndObjectivesThatDoNotFitAreRefused) {
    // Apart from the case with 10, which is not a multiple of 4, the population is 16, so its size
    // cannot be what is refused. The case without `--method` gets the default, ga.
    const struct {
        std::string args;
        const char* reason;
    } cases[] = {
        {"--method nsga2 --scenarios robust:4 --population 16", "needs --objectives LIST"},
        {"--method pso --objectives cost,effort --population 16",
         "minimises one cost; the methods of several objectives: nsga2"},
        {"--objectives cost,effort --population 16", "method 'ga' minimises one cost"},
        {"--method nsga2 --objectives cost,speed --population 16", "unknown objective 'speed'"},
        {"--method nsga2 --objectives cost --population 16", "a run takes two or three"},
        {"--method nsga2 --objectives cost,effort --population 10", "a multiple of 4"},
        {"--method nspso --objectives cost,effort --population 16 --checkpoint c.ck",
         "runs all its generations in one call"},
        {"--method pso --population 16 --front f.json", "--front needs --objectives LIST"},
    };
    for (const auto& c : cases) {
        const TempDir dir;
        ::mkdir((dir / "out").c_str(), 0755);
        // The folder already exists, so a missing one cannot cause the refusal, and a log in it
        // would show that the run had begun.
        const auto r = run_binary(dir, "", c.args + " --generations 2 --seed 1 --folder out");
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << c.args << ": " << r.err;
        EXPECT_FALSE(exists(dir / ("out/" + kLogName))) << c.args;
    }
}

}  // namespace
}  // namespace fuzzytune

