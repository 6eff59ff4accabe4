/*
 * Follows a controller from its document to running code. The first tests write documents as JSON
 * or plain text, parse them back to the same bits, and expect a Failure that names what is wrong
 * in bad input. The later ones export a document as C, compile it through the shell, load the
 * shared object into the test process and compare its output with the library's own. An export
 * must be built and ready before it is called, and its self-check decides whether a build with
 * loose floating-point flags has to match.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "AwkwardRows.hpp"
#include "ReferencePlant.hpp"
#include "TempFiles.hpp"
#include "TestRows.hpp"
#include "fuzzy/Inference.hpp"
#include "fuzzy/PreparedController.hpp"
#include "io/controller/ControllerDocument.hpp"
#include "io/export/ExportFormat.hpp"
#include "base/Failure.hpp"
#include "plant/Model_Pendulum.hpp"

namespace fuzzytune {
namespace {

using testing::awkward_rows;
using testing::quote;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Lets values be compared as integers, so that -0.0 differs from 0.0 and a NaN can equal itself.
std::uint64_t bits(double v) {
    std::uint64_t b = 0;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// Doubles whose shortest decimal form is easy to get wrong.
std::vector<double> awkward_values() {
    // Twelve chosen values, with random ones filling the remaining slots. 9007199254740993 is 2^53
    // + 1, which no double holds, so the literal itself rounds to 9007199254740992; 5e-324 is the
    // smallest positive double.
    std::vector<double> values = {0.0,
                                  -0.0,
                                  0.1,
                                  1.0 / 3,
                                  -2.5e-300,
                                  5e-324,
                                  std::numeric_limits<double>::min(),
                                  std::numeric_limits<double>::max(),
                                  -std::numeric_limits<double>::max(),
                                  9007199254740993.0,
                                  123456789012345678.0,
                                  std::nextafter(1.0, 2.0)};
    // The fixed seed gives the same values on every run, so a failure can be repeated.
    std::mt19937_64 gen(5);
    while (values.size() < kBreakpointCount) {
        double v = 0;
        const std::uint64_t b = gen();
        std::memcpy(&v, &b, sizeof v);
        // A random bit pattern can be an infinity or a NaN, about one in 2048; those are dropped
        // because a breakpoint has to be finite.
        if (std::isfinite(v)) {
            values.push_back(v);
        }
    }
    return values;
}

TEST(ControllerDocument, JsonReadsBackToTheSameBits) {
    ControllerDocument document;
    const auto values = awkward_values();
    for (int i = 0; i < kBreakpointCount; ++i) {
        document.row[i] = values[i];
    }
    document.generation = 41;
    document.seed = 4294967295u;
    document.settings = Settings{40, 4, 3, 100};
    // The four costs share one document: two finite ones that must keep their bits, and two that
    // JSON has no number for.
    for (const double cost : {311.9594496185835, 5e-324, kNan, kInf}) {
        document.row[kCostSlot] = cost;
        const std::string json = controller_json(document);
        const ControllerDocument back = parse_controller(json, "best.json");
        for (int i = 0; i < kBreakpointCount; ++i) {
            EXPECT_EQ(bits(back.row[i]), bits(document.row[i])) << "slot " << i << "\n" << json;
        }
        if (std::isfinite(cost)) {
            EXPECT_EQ(bits(back.row[kCostSlot]), bits(cost));
        } else {
            EXPECT_NE(json.find("\"cost\": null"), std::string::npos) << json;
            // Both NaN and infinity are written as null and read back as NaN, so an infinite cost
            // does not return as infinite.
            EXPECT_TRUE(std::isnan(back.row[kCostSlot]));
        }
        EXPECT_EQ(back.generation, 41);
        EXPECT_EQ(back.seed, 4294967295u);
        // Asserted first, because the lines below dereference the optional.
        ASSERT_TRUE(back.settings.has_value());
        EXPECT_EQ(back.settings->pop_size, 40);
        EXPECT_EQ(back.settings->mutation, 4);
        EXPECT_EQ(back.settings->new_pop, 3);
        EXPECT_EQ(back.settings->iteration, 100);
    }
}

TEST(ControllerDocument, PlainTextIsTwentyOneNumbersInSlotOrder) {
    // The three breakpoint lines of a report block, as copied from the console.
    const std::string text =
        "4.559008  4.967242  4.984910  4.987058  4.993038  4.994677  4.999267\n"
        "-0.580798  0.651681  0.945542  0.999825  1.000000  1.000000  1.000000\r\n"
        "\t-23.378704  -1.564624  41.757088  41.952803  44.977470  45.442675  48.528922";
    // The numbers fill the slots in reading order, seven to a line: slot 7 opens the second line
    // and slot 20 ends the third. The \r\n, the tab and the missing last newline must all pass as
    // plain spacing.
    const ControllerDocument document = parse_controller(text, "row.txt");
    EXPECT_EQ(document.row[0], 4.559008);
    EXPECT_EQ(document.row[7], -0.580798);
    EXPECT_EQ(document.row[20], 48.528922);
    // Plain text has no place for a cost, so the slot is NaN, as for a null in JSON, and the
    // optional fields stay empty.
    EXPECT_TRUE(std::isnan(document.row[kCostSlot]));
    EXPECT_FALSE(document.seed || document.generation || document.settings);
}

// Gives the JSON of a valid document with the first occurrence of one piece replaced, so a case
// differs from a good file in that piece alone. An empty piece leaves the document whole.
std::string json_with(const std::string& replaced_line, const std::string& by) {
    ControllerDocument document;
    document.row = testing::even_row();
    document.row[kCostSlot] = 12.5;
    document.generation = 3;
    document.seed = 7;
    document.settings = Settings{10, 1, 1, 4};
    std::string json = controller_json(document);
    if (!replaced_line.empty()) {
        const std::size_t at = json.find(replaced_line);
        // The piece has to match the writer's spacing exactly. If it is not found, replace throws
        // on the position npos, so a case cannot quietly test an unchanged file.
        EXPECT_NE(at, std::string::npos) << replaced_line;
        json.replace(at, replaced_line.size(), by);
    }
    return json;
}

TEST(ControllerDocument, BadFilesAreRefusedNamingTheFault) {
    const std::string twenty = "1 2 3 4 5 6 7\n8 9 10 11 12 13 14\n15 16 17 18 19 20\n";
    const struct {
        const char* what;
        std::string text;
        const char* message;  // after "controller file 'f': "
    } cases[] = {
        {"empty file", "", "holds 0 numbers; a controller is exactly 21"},
        {"byte order mark before JSON", "\xEF\xBB\xBF {\"format\": 1}", "key \"format\" is 1"},
        {"twenty numbers", twenty, "holds 20 numbers"},
        {"twenty-two numbers", twenty + "21\n22\n", "line 5: a 22nd number '22'"},
        {"word among numbers", "1 2 3\n4 five 6", "line 2: 'five' is not a number"},
        {"infinite number", twenty + "inf", "line 4: breakpoint 20 'inf' is not a finite number"},
        {"overflowing number", "1e999 " + twenty, "line 1: breakpoint 0 '1e999' is not a finite number"},
        {"malformed JSON", json_with("\"seed\": 7,", "\"seed\": 7,,"), "malformed JSON: parse error at line 33, column 13"},
        {"not an object", "[1, 2]", "the JSON document is array, not an object"},
        {"missing format", json_with("\"format\": \"fuzzytune-controller\",", ""), "missing key \"format\""},
        {"unknown format", json_with("fuzzytune-controller", "other"), "key \"format\" is \"other\""},
        {"unknown version", json_with("\"version\": 1", "\"version\": 2"), "key \"version\" is 2"},
        {"missing group", json_with("\"rate\":", "\"rates\":"), "missing key \"rate\""},
        {"six breakpoints", json_with("-30.0,", ""), "key \"output\" needs an array of exactly seven numbers, got 6"},
        {"group not an array", json_with("\"error\": [", "\"error\": 5, \"x\": ["),
         "key \"error\" needs an array of exactly seven numbers, got number"},
        {"breakpoint not a number", json_with("-20.0,", "\"-20\","),
         "key \"output\": breakpoint 1 is not a finite number: \"-20\""},
        {"breakpoint null", json_with("-20.0,", "null,"), "key \"output\": breakpoint 1 is not a finite number: null"},
        {"number overflows", json_with("-20.0,", "-1e400,"), "malformed JSON: number overflow parsing '-1e400'"},
        {"cost a string", json_with("\"cost\": 12.5", "\"cost\": \"12.5\""), "key \"cost\" needs a number or null"},
        {"negative generation", json_with("\"generation\": 3", "\"generation\": -3"),
         "key \"generation\" needs a whole number from 0"},
        {"seed beyond 32 bits", json_with("\"seed\": 7", "\"seed\": 4294967296"),
         "key \"seed\" needs a whole number from 0 to 4294967295, got 4294967296"},
        {"settings without mutants", json_with("\"mutants\": 1,", ""), "missing key \"settings\".mutants"},
    };
    for (const auto& c : cases) {
        try {
            (void)parse_controller(c.text, "f");
            // Reached only when parsing did not throw.
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.status(), kExitUsage) << c.what;
            const std::string expected = std::string("controller file 'f': ") + c.message;
            // rfind from position 0 matches only at the start, so a message may go on after the
            // expected text.
            EXPECT_EQ(std::string(failure.what()).rfind(expected, 0), 0u)
                << c.what << "\n  got: " << failure.what() << "\n  expected to start: " << expected;
        }
    }
}

// A structure other than the breakpoints is named by the file, with its own groups; its
// training plan names it too, and what does not fit is refused.
TEST(ControllerDocument, AnotherStructureReadsBackAndIsCheckedAgainstItsTraining) {
    // The "pd" structure uses two gains, ke in slot 0 and kde in slot 1, in place of the three
    // groups of breakpoints.
    ControllerDocument document;
    document.structure = find_structure("pd");
    document.row[0] = 97.79273606878871;
    document.row[1] = 5e-324;
    document.row[kCostSlot] = 0.336531478165348;
    TrainingPlan plan;
    plan.structure = document.structure;
    plan.bounds = box_of_half_widths({150, 15});
    document.training = plan;
    const std::string json = controller_json(document);
    // One piece of text pins the order: the version, then the structure's name, then its first
    // group.
    EXPECT_NE(json.find("\"version\": 1,\n  \"controller\": \"pd\",\n  \"ke\": [\n    97.79273606878871\n  ],"),
              std::string::npos)
        << json;
    EXPECT_EQ(json.find("\"error\""), std::string::npos) << json;
    const ControllerDocument back = parse_controller(json, "pd.json");
    EXPECT_EQ(back.structure, document.structure);
    // Compares the whole row, so the slots beyond the two gains must come back as they are in a
    // fresh document.
    EXPECT_EQ(std::memcmp(back.row.data(), document.row.data(), sizeof back.row), 0);
    // Both optionals have to be filled before the lines below dereference them.
    ASSERT_TRUE(back.training && back.training->bounds);
    EXPECT_EQ(back.training->structure, document.structure);
    EXPECT_EQ((*back.training->bounds)[1].maximum, 15);
    // The box goes back to half-widths: the maximum of 15 read above is written as 15.0.
    EXPECT_EQ(training_json(*back.training, false), "{\"controller\":\"pd\",\"bounds\":[150.0,15.0]}");

    // Each case edits the good JSON once. Without its "controller" line the file is read as the
    // breakpoint structure and lacks "error"; without the one inside "training" the plan belongs
    // to that structure too, which needs three half-widths where two are given.
    const struct {
        const char* what;
        std::string from, to, message;
    } cases[] = {
        {"unknown structure", "\"controller\": \"pd\"", "\"controller\": \"pid\"",
         "key \"controller\" is \"pid\", not a structure (" + structure_names() + ")"},
        {"groups of another structure", "\"controller\": \"pd\",", "", "missing key \"error\""},
        {"training of another structure", "\"training\": {\n    \"controller\": \"pd\",", "\"training\": {",
         "\"bounds\" needs three half-widths"},
        {"gain not a number", "97.79273606878871", "\"x\"", "key \"ke\": value 0 is not a finite number"},
        {"training names a missing set", "\"training\": {\n    \"controller\": \"pd\",",
         "\"training\": {\n    \"controller\": \"pd\",\n    \"scenarios\": \"no-such-set.json\",",
         "controller file 'f': cannot open scenario file 'no-such-set.json'"},
    };
    for (const auto& c : cases) {
        std::string text = json;
        ASSERT_NE(text.find(c.from), std::string::npos) << c.what;
        // The first match is replaced. "controller" occurs at the top and again inside "training",
        // so the cases meant for the second one begin their search text at "training".
        text.replace(text.find(c.from), c.from.size(), c.to);
        try {
            (void)parse_controller(text, "f");
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.status(), kExitUsage) << c.what;
            EXPECT_NE(std::string(failure.what()).find(c.message), std::string::npos) << c.what << ": " << failure.what();
        }
    }
    // A copy with one bad gain. The fault is named by the structure's parameter for slot 1, kde,
    // not by a slot number.
    ControllerDocument unknown_gain = document;
    unknown_gain.row[1] = kNan;
    EXPECT_EQ(controller_fault(unknown_gain), "parameter kde is not a finite number");
}

TEST(ControllerDocument, UnreadableFilesAreBadInput) {
    TempDir dir;
    // 16 << 20 is 16777216 spaces; the digit after them makes the file one byte longer than the
    // limit.
    write_file(dir / "large.txt", std::string(16 << 20, ' ') + "1");
    // A directory can be opened and fails at the read, hence the different wording. /dev/zero has
    // no end, so it must be refused for its kind and not by reading up to the limit.
    const struct {
        std::string path;
        std::string message;
    } cases[] = {
        {dir / "none.json", "cannot open controller file '" + dir / "none.json" + "': No such file or directory"},
        {dir.path(), "cannot read controller file '" + dir.path() + "': Is a directory"},
        {dir / "large.txt", "controller file '" + dir / "large.txt" + "': is larger than 16 MiB"},
        {"/dev/zero", "controller file '/dev/zero': is not a regular file"},
    };
    for (const auto& c : cases) {
        try {
            (void)read_controller_file(c.path);
            ADD_FAILURE() << c.path << ": accepted";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.status(), kExitUsage);
            EXPECT_EQ(std::string(failure.what()).rfind(c.message, 0), 0u) << failure.what();
        }
    }
}

// How the exported source is built: a compiler and flags a user might well choose.
struct CBuild {
    // Also becomes the suffix of the test's name, so within a suite it has to be unique and made
    // of letters, digits or underscores.
    const char* name;
    const char* compiler;
    // Goes into the shell command unquoted, which splits it into separate arguments.
    const char* flags;
    bool needs_fma;  // runs only where the processor has fused multiply-add
};

// GoogleTest finds this overload by the argument's type and prints the name instead of the raw
// bytes of the struct.
void PrintTo(const CBuild& build, std::ostream* os) { *os << build.name; }

// The exported source built as a shared object and loaded here.
class CompiledExport {
public:
    // Writes the source, runs the compiler and loads the result. A failure at any of these steps
    // throws nothing here: it shows in built(), ready() and log(), and the caller decides what it
    // means.
    CompiledExport(const TempDir& dir, const std::string& text, const std::string& name, const CBuild& build) {
        const std::string source = dir / (name + ".c");
        const std::string object = dir / (name + ".so");
        write_file(source, text);
        // The compiler's messages go to a log beside the source. The paths are quoted for the
        // shell, the compiler and its flags are not.
        const std::string command = std::string(build.compiler) + " " + build.flags + " -fPIC -shared -o " +
                                    quote(object) + " " + quote(source) + " 2>" + quote(dir / (name + ".log"));
        built_ = std::system(command.c_str()) == 0;
        // Read after a successful build too, when it may hold warnings.
        log_ = read_file(dir / (name + ".log"));
        if (built_) {
            // RTLD_NOW makes an unresolved symbol fail at the load, not at the first call.
            // RTLD_LOCAL keeps the exported names, which are the same in every object, from
            // serving other libraries.
            handle_ = ::dlopen(object.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (handle_ != nullptr) {
                // dlsym gives null for a name it does not find, which ready() reports.
                output_ = reinterpret_cast<double (*)(double, double)>(::dlsym(handle_, "fuzzytune_output"));
                self_check_ = reinterpret_cast<int (*)()>(::dlsym(handle_, "fuzzytune_self_check"));
            }
        }
    }
    // Takes the text from the "C" export format, then builds it like any other source. The
    // constructor above stays separate so that a test can compile text it has changed.
    CompiledExport(const TempDir& dir, const ControllerDocument& document, const std::string& name,
                   const CBuild& build)
        : CompiledExport(dir, find_export_format("C")->text(document), name, build) {}
    ~CompiledExport() {
        if (handle_ != nullptr) {
            ::dlclose(handle_);
        }
    }
    // A copy would close the same handle a second time and keep function pointers into an unloaded
    // object.
    CompiledExport(const CompiledExport&) = delete;
    CompiledExport& operator=(const CompiledExport&) = delete;

    bool built() const { return built_; }
    // Must hold before operator() or self_check() is used, since both call through these pointers
    // unchecked. A build can succeed and still not be ready, if the object does not load or lacks
    // a symbol.
    bool ready() const { return output_ != nullptr && self_check_ != nullptr; }
    const std::string& log() const { return log_; }
    // Lets the export stand in wherever a callable of e and de is expected, such as in
    // reference_pendulum_with.
    double operator()(double e, double de) const { return output_(e, de); }
    int self_check() const { return self_check_(); }

private:
    bool built_ = false;
    std::string log_;
    void* handle_ = nullptr;
    double (*output_)(double, double) = nullptr;
    int (*self_check_)() = nullptr;
};

// Asks the shell, whose status is 0 when the name is found on the path; the path it prints is
// discarded.
bool have_compiler(const char* compiler) {
    return std::system((std::string("command -v ") + compiler + " > /dev/null").c_str()) == 0;
}

// Inputs for comparing an export with the controller: non-finite and extreme ones, every
// breakpoint and its neighbours, and random ones.
std::vector<double> probe_inputs(const ParameterSet& row, int random_count) {
    // A fixed seed, so each call with the same row and count gives the same inputs.
    std::mt19937 gen(11);
    std::uniform_real_distribution<double> wide(-6, 6);
    std::vector<double> xs = {kNan, -kNan, kInf, -kInf, 0, -0.0, 1e300, -1e300};
    // Stops at the output slots, whose breakpoints are not compared with an input. The neighbours
    // are one representable step away on either side, where a wrong comparison or rounding would
    // pick the other branch.
    for (int k = 0; k < kOutputSlot; ++k) {
        xs.push_back(row[k]);  // exactly on a breakpoint
        xs.push_back(std::nextafter(row[k], kInf));
        xs.push_back(std::nextafter(row[k], -kInf));
    }
    for (int i = 0; i < random_count; ++i) {
        // One value from -6 to 6 and one scaled down to -1 to 1, so a random_count of 20 adds 40
        // inputs.
        xs.push_back(wide(gen));
        xs.push_back(wide(gen) / 6);
    }
    return xs;
}

class ControllerExport : public ::testing::TestWithParam<CBuild> {};

// Warning-free at the strictest usual flags with both compilers; and exact also where the
// build neither asks for ISO C nor turns contraction off, on a processor that could fuse:
// the file's own pragmas keep it exact there.
INSTANTIATE_TEST_SUITE_P(
    Builds, ControllerExport,
    ::testing::Values(CBuild{"GccStrict", "gcc", "-std=c99 -Wall -Wextra -pedantic -Werror -O2", false},
                      CBuild{"ClangStrict", "clang", "-std=c99 -Wall -Wextra -pedantic -Werror -O2", false},
                      CBuild{"GccGnuModeWithFma", "gcc", "-std=gnu99 -Wall -Werror -O2 -mfma", true},
                      CBuild{"ClangWithFma", "clang", "-std=c99 -Wall -Werror -O2 -mfma", true}),
    [](const ::testing::TestParamInfo<CBuild>& info) { return info.param.name; });

// For every awkward row the compiled C must agree with the two evaluators in the library and then,
// in the closed loop, with the simulation.
TEST_P(ControllerExport, CompiledCMatchesTheControllerBitForBit) {
    const CBuild& build = GetParam();
    if (!have_compiler(build.compiler)) {
        GTEST_SKIP() << "no " << build.compiler;
    }
#if defined(__x86_64__) || defined(__i386__)
    // Code built with -mfma may contain instructions that stop the process on a processor without
    // them. The builtin exists on x86 alone, hence the preprocessor branches.
    if (build.needs_fma && !__builtin_cpu_supports("fma")) {
        GTEST_SKIP() << "no fused multiply-add on this processor";
    }
#else
    if (build.needs_fma) {
        GTEST_SKIP() << "-mfma is an x86 flag";
    }
#endif
    TempDir dir;
    int n = 0;
    for (const ParameterSet& row : awkward_rows()) {
        ControllerDocument document;
        document.row = row;
        // The number gives each row its own source, object and log file. It is raised here, so the
        // messages below say n - 1.
        const CompiledExport exported(dir, document, "c" + std::to_string(n++), build);
        ASSERT_TRUE(exported.ready()) << exported.log() << ::dlerror();
        EXPECT_EQ(exported.self_check(), 0) << "row " << n - 1;

        const PreparedController controller(row);
        const std::vector<double> xs = probe_inputs(row, 20);
        // Tries every input as error against every input as rate, so the special values also meet
        // each other.
        for (double e : xs) {
            for (double de : xs) {
                const double c = exported(e, de);
                // The same result is held against Defuzzification, which takes the bare row, and
                // below against PreparedController, which was built from it once.
                ASSERT_EQ(bits(c), bits(Defuzzification(e, de, row))) << "e=" << e << " de=" << de;
                ASSERT_EQ(bits(c), bits(controller.output(e, de))) << "e=" << e << " de=" << de;
            }
        }

        // Driving the plant, the export gives the simulation's cost and trajectory.
        Trajectory expected{};
        Trajectory angles{};
        // Passing the address makes the simulation record its trajectory as well as return the
        // cost.
        const double cost = Model_Pendulum(row, &expected);
        EXPECT_EQ(bits(testing::reference_pendulum_with(exported, angles)), bits(cost)) << "row " << n - 1;
        // With a NaN cost the loop does not start, and the row is judged by the cost's bits alone.
        for (int i = 0; i < kSteps && !std::isnan(cost); ++i) {
            ASSERT_EQ(bits(angles[i]), bits(expected[i])) << "row " << n - 1 << " step " << i;
        }
    }
}

// Flags that let a compiler change floating-point results, or that a user might try. Under
// each the exported file either refuses to build, or its self-check fails, or it computes
// the controller bit for bit.
class ControllerExportLiberty : public ::testing::TestWithParam<CBuild> {};

// No entry asks for the fused multiply-add check: -march=native uses what the processor at hand
// has. A 32-bit object cannot be loaded into a 64-bit process, so in a 64-bit test program the
// -m32 builds pass only by being refused.
INSTANTIATE_TEST_SUITE_P(
    Flags, ControllerExportLiberty,
    ::testing::Values(
        CBuild{"GccO0", "gcc", "-std=c99 -O0", false}, CBuild{"ClangO0", "clang", "-std=c99 -O0", false},
        CBuild{"GccNative", "gcc", "-std=c99 -O3 -march=native", false},
        CBuild{"ClangNative", "clang", "-std=c99 -O3 -march=native", false},
        CBuild{"GccContractFast", "gcc", "-O2 -march=native -ffp-contract=fast", false},
        CBuild{"ClangContractFast", "clang", "-O2 -march=native -ffp-contract=fast", false},
        CBuild{"ClangContractOn", "clang", "-O2 -march=native -ffp-contract=on", false},
        CBuild{"GccUnsafeMath", "gcc", "-O2 -march=native -funsafe-math-optimizations", false},
        CBuild{"ClangUnsafeMath", "clang", "-O2 -march=native -funsafe-math-optimizations", false},
        CBuild{"GccReciprocal", "gcc", "-O2 -freciprocal-math", false},
        CBuild{"ClangReciprocal", "clang", "-O2 -freciprocal-math", false},
        CBuild{"GccAssociative", "gcc", "-O2 -fassociative-math -fno-signed-zeros -fno-trapping-math", false},
        CBuild{"ClangAssociative", "clang", "-O2 -fassociative-math -fno-signed-zeros -fno-trapping-math", false},
        CBuild{"GccNoSignedZeros", "gcc", "-O2 -fno-signed-zeros", false},
        CBuild{"ClangNoSignedZeros", "clang", "-O2 -fno-signed-zeros", false},
        CBuild{"GccFiniteMath", "gcc", "-O2 -ffinite-math-only", false},
        CBuild{"ClangFiniteMath", "clang", "-O2 -ffinite-math-only", false},
        CBuild{"ClangNoNans", "clang", "-O2 -fno-honor-nans", false},
        CBuild{"GccFastMath", "gcc", "-O2 -ffast-math", false}, CBuild{"ClangFastMath", "clang", "-O2 -ffast-math", false},
        CBuild{"GccOfast", "gcc", "-Ofast", false}, CBuild{"ClangOfast", "clang", "-Ofast", false},
        CBuild{"GccRoundingMath", "gcc", "-O2 -frounding-math", false},
        CBuild{"GccExcessPrecisionFast", "gcc", "-O2 -fexcess-precision=fast", false},
        CBuild{"Gcc32Bit", "gcc", "-O2 -m32", false}, CBuild{"Clang32Bit", "clang", "-O2 -m32", false}),
    [](const ::testing::TestParamInfo<CBuild>& info) { return info.param.name; });

TEST_P(ControllerExportLiberty, RefusesOrFailsItsSelfCheckOrStaysExact) {
    const CBuild& build = GetParam();
    if (!have_compiler(build.compiler)) {
        GTEST_SKIP() << "no " << build.compiler;
    }
    TempDir dir;
    const std::vector<ParameterSet> all = awkward_rows();
    // The even row and every fourth awkward one (0, 4, 8 and so on), since each row costs a
    // compiler run for each set of flags.
    std::vector<ParameterSet> rows = {testing::even_row()};
    for (std::size_t i = 0; i < all.size(); i += 4) {
        rows.push_back(all[i]);
    }
    // Each row that gets through the loop adds to exactly one of the three counts.
    int refused = 0;
    int caught = 0;
    int exact = 0;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        SCOPED_TRACE("row " + std::to_string(r));
        ControllerDocument document;
        document.row = rows[r];
        const CompiledExport exported(dir, document, "c" + std::to_string(r), build);
        if (!exported.built()) {
            // Only the file's own refusals, nothing else that keeps it from compiling.
            EXPECT_NE(exported.log().find("#error"), std::string::npos) << exported.log();
            ++refused;
            continue;
        }
        ASSERT_TRUE(exported.ready()) << ::dlerror();
        // The export has noticed by itself that it is not exact, which is an accepted outcome, so
        // its outputs are not compared.
        if (exported.self_check() != 0) {
            ++caught;
            continue;
        }
        const PreparedController controller(rows[r]);
        const std::vector<double> xs = probe_inputs(rows[r], 30);
        for (double e : xs) {
            for (double de : xs) {
                const double c = exported(e, de);
                const double want = controller.output(e, de);
                // A passing self-check is a promise of exact results; one differing pair fails the
                // test and ends it.
                ASSERT_TRUE(testing::same_bits(c, want)) << "self-check passed, yet e=" << e << " de=" << de << " gives "
                                                         << c << " for " << want;
            }
        }
        // Reached after every pair has matched, because a failed ASSERT leaves the function.
        ++exact;
    }
    // Refusing is the compiler's, not the row's doing: all rows or none.
    EXPECT_TRUE(refused == 0 || refused == static_cast<int>(rows.size())) << refused;
    // Each of the three outcomes is acceptable, so the printed line is what tells which one a set
    // of flags led to.
    std::printf("%s: %d refused, %d self-checks failed, %d exact\n", build.name, refused, caught, exact);
}

// The self-check looks at what the code computes: a changed breakpoint fails it.
TEST(ControllerExportSelfCheck, ChangedBreakpointFailsIt) {
    if (!have_compiler("gcc")) {
        GTEST_SKIP() << "no gcc";
    }
    TempDir dir;
    ControllerDocument document;
    document.row = testing::even_row();
    std::string text = find_export_format("C")->text(document);
    // The middle output breakpoint, the peak of the middle set, moved by a billionth.
    const std::size_t at = text.find("fuzzytune_out[7] = {");
    ASSERT_NE(at, std::string::npos);
    std::size_t comma = at;
    // The fourth comma after the opening brace follows the fourth of the seven numbers. Text
    // inserted before it turns that number into a constant sum, which C allows in an initializer.
    for (int i = 0; i < 4; ++i) {
        comma = text.find(',', comma + 1);
    }
    text.insert(comma, " + 1e-9");
    // The name is empty because no parameterized test is made from this build.
    const CompiledExport changed(dir, text, "changed", CBuild{"", "gcc", "-std=c99 -O2", false});
    ASSERT_TRUE(changed.ready()) << changed.log();
    // Zero stands for a passed check, so the changed number has to give more than that.
    EXPECT_GT(changed.self_check(), 0);
}

}  // namespace
}  // namespace fuzzytune
