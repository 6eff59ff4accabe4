/*
 * Takes the controller structures through the binary's command line: tuning, saving, evaluating,
 * plotting, resuming, starting from a file and refusing what does not fit. The parameterised test
 * is a chain, in which one run writes the controller file that the evaluations read and a second
 * run writes the checkpoint that is resumed and must end in the same bytes. The tests of refusals
 * look at the start of the message and then at the folder, which must hold none of the run's
 * files. The last test scores the shipped example controllers and compares their medians.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <ostream>
#include <string>

#include "RunBinary.hpp"

namespace fuzzytune {
namespace {

using testing::exists;
using testing::kLogName;
using testing::lines_of;
using testing::read_file;
using testing::run_binary;
using testing::TempDir;


// A structure tuned over a set: its file names the structure and its gains, --evaluate gives
// the run's cost and the gains' output, the summary says how it was tuned, and a run stopped
// and resumed from its checkpoint ends with the same file and log.
struct StructureCase {
    // The value for --controller, with its keys, as in pd:force=own. It is also searched for word
    // for word in the output and in the saved files.
    const char* name;
    const char* first;   // its first parameter's group
    const char* bounds;  // --bounds for the run, or ""
    bool sets;           // the pictures draw the breakpoints' sets
};

// GoogleTest finds this by the argument's namespace, so it has to stay beside StructureCase;
// without it a failure would show the struct as raw bytes.
void PrintTo(const StructureCase& c, std::ostream* os) { *os << c.name; }

// The leading colons are needed: inside this namespace, plain testing means the helpers'
// fuzzytune::testing and not GoogleTest.
class StructureRun : public ::testing::TestWithParam<StructureCase> {};

TEST_P(StructureRun, IsSavedEvaluatedAndResumedExactly) {
    TempDir dir;
    const std::string name = GetParam().name;
    const std::string first = GetParam().first;
    // With this key the controller has one more gain, kf, and the control surface a caption for
    // the estimate held fixed; both are checked below in either direction.
    const bool own = name.find(":force=own") != std::string::npos;
    const std::string run = "--controller " + name + " --method de --population 12 --seed 4 --folder . --trace t.txt ";
    const std::string bounds = GetParam().bounds;
    // Shared by the full run and the one stopped early, which must differ in nothing but the
    // generations for their results to agree.
    const std::string scoring = "--scenarios robust:20:3 " + (bounds.empty() ? "" : "--bounds " + bounds + " ");
    const auto whole =
        run_binary(dir, "", run + scoring + "--generations 14 --best whole.json --summary s.jsonl --plot run.svg --quiet");
    ASSERT_EQ(whole.status, 0) << whole.err;
    // A parameter whose name starts with k is a single gain and printed as "ke = "; the others are
    // lists, whose first entry is printed as "error[0] = ".
    EXPECT_NE(whole.out.find("\n Controller " + name + " :\n " + first + (first.rfind("k", 0) == 0 ? " = " : "[0] = ")),
              std::string::npos)
        << whole.out;
    EXPECT_EQ(whole.out.find("kf = ") != std::string::npos, own) << whole.out;
    const std::string best = read_file(dir / "whole.json");
    EXPECT_NE(best.find("\"controller\": \"" + name + "\",\n  \"" + first + "\": ["), std::string::npos) << best;
    // The first and the last occurrence differ only if the key appears at least twice.
    EXPECT_NE(best.find("\"controller\":"), best.rfind("\"controller\":")) << "the training plan names it too";
    EXPECT_NE(read_file(dir / "s.jsonl").find("--controller " + name + " --scenarios robust:20:3"), std::string::npos);
    const std::string log = read_file(dir / kLogName);

    const auto evaluated = run_binary(dir, "", "--evaluate whole.json --at 0.1,0");
    ASSERT_EQ(evaluated.status, 0) << evaluated.err;
    // No scenarios are given to this evaluation, yet it must print the cost the run logged last,
    // so the scoring has to come from the saved file itself.
    EXPECT_EQ(lines_of(evaluated.out).front(), lines_of(log).back());
    // The linear references push back against the error; a short tuning of the others may not yet.
    EXPECT_NE(evaluated.out.find(std::string("output at error 0.1 rad, error rate 0 rad/s: ") + (first == "ke" ? "-" : "")),
              std::string::npos)
        << evaluated.out;
    const auto assessed = run_binary(dir, "", "--evaluate whole.json --scenarios robust:20:3 --plot a.svg");
    ASSERT_EQ(assessed.status, 0) << assessed.err;
    EXPECT_NE(read_file(dir / "a.svg").find("Control surface"), std::string::npos);
    // Without the breakpoints' sets to draw the pictures of the run and of the controller show
    // its runs only.
    const bool sets = GetParam().sets;
    const std::string drawn = read_file(dir / "run.svg");
    EXPECT_NE(drawn.find("Best individual's angle in every scenario"), std::string::npos);
    // Comparing the search's result with the flag checks both ways: the sets must be drawn for a
    // structure that has them and be absent for the others.
    EXPECT_EQ(drawn.find("Output sets") != std::string::npos, sets);
    ASSERT_EQ(run_binary(dir, "", "--evaluate whole.json --plot c.svg").status, 0);
    EXPECT_NE(read_file(dir / "c.svg").find("Pole angle"), std::string::npos);
    EXPECT_EQ(read_file(dir / "c.svg").find("Output sets") != std::string::npos, sets);
    EXPECT_EQ(read_file(dir / "a.svg").find("Output sets") != std::string::npos, sets);
    EXPECT_EQ(read_file(dir / "a.svg").find("at an own-output estimate of 0 N") != std::string::npos, own);

    // This run writes to the same log, which is why best and log were read into strings before it.
    ASSERT_EQ(run_binary(dir, "", run + scoring + "--generations 5 --checkpoint k.bin --quiet").status, 0);
    // Neither structure, seed, bounds nor scenarios are repeated here: they come from the
    // checkpoint. Only the end is moved, from 5 generations to 14.
    const auto resumed = run_binary(dir, "", "--resume k.bin --generations 14 --best part.json --quiet");
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_EQ(read_file(dir / "part.json"), best);
    EXPECT_EQ(read_file(dir / kLogName), log);
}

// The bounds hold one number a gain, hence two for pd and a third with force=own. Where they are
// empty, --bounds is left out and the structure's default box is searched.
INSTANTIATE_TEST_SUITE_P(Structures, StructureRun,
                         ::testing::Values(StructureCase{"pd", "ke", "150,15", false},
                                           StructureCase{"pd:force=own", "ke", "150,15,0.5", false},
                                           StructureCase{"breakpoints:force=own", "error", "", true},
                                           StructureCase{"scaled", "error", "", false},
                                           StructureCase{"scaled:force=own", "error", "", false},
                                           StructureCase{"sugeno", "error", "", false},
                                           StructureCase{"sugeno:force=own", "error", "", false}),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             for (char& c : name) {
                                 // GoogleTest allows only letters, digits and underscores in these
                                 // names, so pd:force=own becomes pd_force_own. The names must
                                 // still differ after that. The cast is there because isalnum is
                                 // undefined for a negative char.
                                 c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

// --start with a library method: member 0 of the first population takes the controller, so
// the first generation is at least as good; a controller of another structure or outside the
// box searched is refused before anything is written.
TEST(Structure, StartGivesALibraryMethodItsFirstMember) {
    TempDir dir;
    testing::write_file(dir / "pd.json", "{\"format\": \"fuzzytune-controller\", \"version\": 1, \"controller\": \"pd\", "
                                         "\"ke\": [89], \"kde\": [5.95]}\n");
    // Differs from pd.json only in ke, which at 250 lies above the default upper bound of 200.
    testing::write_file(dir / "far.json", "{\"format\": \"fuzzytune-controller\", \"version\": 1, \"controller\": \"pd\", "
                                          "\"ke\": [250], \"kde\": [5.95]}\n");
    const auto cost_of = [&](const std::string& out) {
        // The label is 9 characters long, so the number starts at at + 9; stod stops by itself at
        // the text behind it.
        const std::size_t at = out.find(" Error = ");
        return at == std::string::npos ? -1.0 : std::stod(out.substr(at + 9));
    };
    // Six members and one generation keep the search so short that the random draw does not reach
    // the cost of pd.json, which the comparison with the plain run depends on.
    const std::string run = "--controller pd --method pso --population 6 --generations 1 --seed 9 --folder . --trace t.txt ";
    const auto plain = run_binary(dir, "", run + "--quiet");
    const auto started = run_binary(dir, "", run + "--start pd.json --quiet");
    ASSERT_EQ(plain.status, 0) << plain.err;
    ASSERT_EQ(started.status, 0) << started.err;
    const auto pd = run_binary(dir, "", "--evaluate pd.json");
    const double pd_cost = std::stod(lines_of(pd.out).front());
    EXPECT_LE(cost_of(started.out), pd_cost) << started.out;
    EXPECT_GT(cost_of(plain.out), pd_cost) << "the draw alone finds as good a controller: the test shows nothing";
    // The two runs above left their trace and log here. They must go, or the checks below would
    // find them and blame the refused runs.
    std::filesystem::remove(dir / "t.txt");
    std::filesystem::remove(dir / kLogName);
    const struct {
        std::string args, message;
    } cases[] = {
        {"--controller sugeno --method pso --start pd.json",
         "fuzzytune: --start pd.json: a controller of structure pd, but the run tunes sugeno (--controller)"},
        {"--controller pd --method pso --start far.json",
         "fuzzytune: --start far.json: ke = 250 lies outside the search box [0, 200] (see --bounds)"},
    };
    for (const auto& c : cases) {
        const auto r = run_binary(dir, "", c.args + " --population 6 --generations 1 --seed 1 --folder . --trace t.txt");
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << c.args << ": " << r.err;
        EXPECT_FALSE(exists(dir / "t.txt"));
        EXPECT_FALSE(exists(dir / kLogName));
    }
}

TEST(Structure, RefusalsNameTheTextAndWriteNothing) {
    TempDir dir;
    const auto listed = run_binary(dir, "", "--help-controller");
    EXPECT_EQ(listed.status, 0);
    EXPECT_NE(listed.out.find("\npd: output = -(ke * error + kde * rate)\n"), std::string::npos) << listed.out;
    // The names as the help lists them, in its order: what the refusal lists.
    std::string names;
    std::string with_keys;
    for (const std::string& line : lines_of(listed.out)) {
        // The colon must be followed by a space, so a key's own colon is passed over: a line
        // "pd:force=own: ..." gives the name pd:force=own, not pd. Indented lines and the heading
        // are no names.
        const std::size_t colon = line.find(": ");
        if (!line.empty() && line[0] != ' ' && colon != std::string::npos && line.rfind("Controller", 0) != 0) {
            const std::string name = line.substr(0, colon);
            names += (names.empty() ? "" : ", ") + name;
            if (name.find(':') != std::string::npos) {
                with_keys += (with_keys.empty() ? "" : ", ") + name;
            }
        }
    }
    // Built after the help was read, because two messages contain the lists taken from it. A
    // structure added to the program thus needs no change here.
    const struct {
        std::string args, message;
    } cases[] = {
        {"--controller pid --method de", "fuzzytune: option --controller pid: no structure 'pid' (" + names + ";"},
        {"--controller pd:gain=2 --method de",
         "fuzzytune: option --controller pd:gain=2: structure pd is not built with 'gain=2' (with keys so far: " + with_keys + ")"},
        {"--controller pd", "fuzzytune: --controller pd: the built-in GA's operators"},
        {"--controller scaled:force=own --method de --export-fll f.fll",
         "fuzzytune: --export-fll: the FLL export cannot write structure scaled:force=own: its output is a centroid"},
        {"--controller sugeno:force=own --method de --export-fcl-fuzzylite f.fll",
         "fuzzytune: --export-fcl-fuzzylite: the FCL-fuzzylite export cannot write structure sugeno:force=own: FCL states"},
        {"--controller pd --method de --export-fcl f.fll",
         "fuzzytune: --export-fcl: the FCL export cannot write structure pd: FCL states outputs as membership"},
        {"--controller pd --method de --export-c c.c --c-type float",
         "fuzzytune: --export-c: the C export writes structure pd in double only (--c-type double)"},
        {"--controller sugeno:force=own --method de --export-c c.c --c-type q31",
         "fuzzytune: --export-c: the C export cannot write structure sugeno:force=own in fixed point: its estimate"},
        {"--controller pd --method de --bounds 1,2,3",
         "fuzzytune: option --bounds needs 2 decimal numbers above 0 for --controller pd, ke,kde, got '1,2,3'"},
        {"--method de --bounds 1,2", "fuzzytune: option --bounds needs three decimal numbers above 0, ERROR,RATE,OUTPUT, got '1,2'"},
    };
    for (const auto& c : cases) {
        // The settings added here are fit for a run, so the refusal is due to the case's own
        // options.
        const auto r = run_binary(dir, "", c.args + " --population 8 --generations 2 --seed 1 --folder . --trace t.txt");
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << c.args << ": " << r.err;
        // The files that the cases name for their exports, besides the trace and the log that a
        // run would write.
        for (const char* file : {"t.txt", "c.c", "f.fll", "p.svg", kLogName.c_str()}) {
            EXPECT_FALSE(exists(dir / file)) << c.args << ": " << file;
        }
    }
    testing::write_file(dir / "pd.json", "{\"format\": \"fuzzytune-controller\", \"version\": 1, \"controller\": \"pd\", "
                                         "\"ke\": [90], \"kde\": [6]}\n");
    const auto exported = run_binary(dir, "", "--evaluate pd.json --export-fll f.fll --export-fcl f.fcl");
    EXPECT_EQ(exported.status, 2);
    EXPECT_EQ(exported.err.rfind("fuzzytune: controller file 'pd.json' cannot be exported: the FCL export cannot write", 0),
              0u)
        << exported.err;
    // The message is about the FCL export although the FLL one comes first on the command line,
    // and still no f.fll may exist: the formats are checked before the first file is written.
    EXPECT_FALSE(exists(dir / "f.fll"));
}

}  // namespace
}  // namespace fuzzytune

namespace fuzzytune {
namespace {

// The examples' figures are measured on 1000 scenarios a set; a smaller one here catches a
// change of a structure, the plant or the file format that would make the shipped files a lie:
// the best beats the pd and matches the state feedback with the same signals.
TEST(Structure, TheShippedBestControllerBeatsThePdOnASetItNeverSaw) {
    testing::TempDir dir;
    // The path leads from the golden files to the examples folder of the source tree, so the
    // shipped files themselves are read, not copies.
    const std::string examples = std::string(FUZZYTUNE_GOLDEN_DIR) + "/../../examples/";
    // Filled in the order of the table below: 0 is the best controller, 1 the pd with its own
    // output fed back, 2 the plain pd.
    double medians[3] = {0, 0, 0};
    const struct {
        const char* file;
        const char* nominal;
    } files[] = {{"best-controller.json", "0.275783"},
                 {"pd-own-controller.json", "0.261743"},
                 {"pd-controller.json", "0.391827"}};
    for (int i = 0; i < 3; ++i) {
        const auto r = testing::run_binary(dir, "", "--evaluate " + examples + files[i].file + " --scenarios robust:200:101");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out.rfind("settled 200 of 200, fell 0 (band 0.01 rad)\n", 0), 0u) << r.out;
        const std::size_t row = r.out.find("cost (rad)");
        // The label is 10 characters long; behind it and the padding, the row's first number is
        // taken as the median.
        medians[i] = std::stod(r.out.substr(r.out.find_first_not_of(' ', row + 10)));
        const auto nominal = testing::run_binary(dir, "", "--evaluate " + examples + files[i].file + " --scenarios nominal");
        // The spaces around the figure keep it from matching inside a longer number.
        EXPECT_NE(nominal.out.find(std::string(" ") + files[i].nominal + " "), std::string::npos) << nominal.out;
    }
    // The best must be more than 20 percent cheaper than the plain pd, so a pd median of 0.5 would
    // ask for less than 0.4. Against the pd with its own output it may be up to 2 percent dearer.
    EXPECT_LT(medians[0], 0.8 * medians[2]);
    EXPECT_LT(medians[0], 1.02 * medians[1]);
}

}  // namespace
}  // namespace fuzzytune
