// Crafted and careless input: checkpoints with a valid checksum but impossible content,
// controller files that are deep, odd or ambiguous, files that are not regular, scheduler
// signals, and bytes that would break a message.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "RunBinary.hpp"
#include "TestRows.hpp"
#include "base/Failure.hpp"
#include "io/checkpoint/CheckpointReader.hpp"
#include "io/checkpoint/CheckpointWriter.hpp"
#include "io/controller/ControllerDocument.hpp"
#include "io/controller/ControllerSinks.hpp"

namespace fuzzytune {
namespace {

using testing::exists;
using testing::kLogName;
using testing::lines_of;
using testing::quote;
using testing::read_file;
using testing::run_binary;
using testing::signal_and_wait;
using testing::start_binary;
using testing::TempDir;
using testing::wait_for_log;
using testing::write_file;

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Gives the bit pattern, so a comparison can tell -0.0 from 0.0. Copying the bytes avoids reading
// a double through a pointer to another type.
std::uint64_t bits(double v) {
    std::uint64_t b = 0;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// A checkpoint as bytes, field by field, with a checksum that matches whatever it holds: what
// someone could make by hand. The counts follow the content unless set.
struct Crafted {
    // In the order pop_size, mutation, new_pop, iteration. The defaults below agree with it, four
    // rows for a pop_size of 4 and one cost out of 5 generations, so an unchanged object is a
    // checkpoint that is taken.
    Settings settings{4, 1, 1, 5};
    std::uint32_t seed = 1;
    std::uint32_t random_state = 2;
    double step = -1;
    std::vector<double> costs{1.5};
    std::string folder = "out";
    std::vector<ParameterSet> rows = std::vector<ParameterSet>(4, testing::even_row());
    std::int64_t generations = -1;  // the header's G, when not costs.size()
    std::int64_t row_count = -1;    // the header's R, when not rows.size()

    // Writes a fixed part of 56 bytes, then the folder, the costs, the rows and the checksum. The
    // three counts stand in the fixed part, ahead of the data they describe, so a reader can judge
    // them before it reaches any of it.
    std::string bytes() const {
        // The length has to be given: the eighth byte is a NUL, and a string built from the bare
        // literal would stop before it.
        std::string b("FZTCKPT\0", 8);
        // Writes the low 32 bits, lowest byte first, whatever the byte order of the machine: 5
        // becomes 05 00 00 00.
        const auto u32 = [&b](std::uint64_t v) {
            for (int i = 0; i < 4; ++i) {
                b += static_cast<char>(v >> (8 * i) & 0xff);
            }
        };
        // The low half goes first, which together with u32 makes the eight bytes of the double
        // little-endian.
        const auto f64 = [&](double v) {
            u32(bits(v) & 0xffffffffu);
            u32(bits(v) >> 32);
        };
        u32(1);
        for (int v : {settings.pop_size, settings.mutation, settings.new_pop, settings.iteration}) {
            // A negative setting survives as its two's complement bits: -3 is written as
            // 0xfffffffd and can be read back as -3.
            u32(static_cast<std::uint32_t>(v));
        }
        u32(seed);
        u32(random_state);
        f64(step);
        // An override changes the number in the header and not the data after it, so a header can
        // promise more than the file holds.
        u32(generations >= 0 ? static_cast<std::uint64_t>(generations) : costs.size());
        u32(folder.size());
        u32(row_count >= 0 ? static_cast<std::uint64_t>(row_count) : rows.size());
        b += folder;
        for (double c : costs) {
            f64(c);
        }
        for (const ParameterSet& row : rows) {
            for (double v : row) {
                f64(v);
            }
        }
        // The sum is computed before u32 appends to b, so it covers each byte ahead of it and not
        // itself. It has to stay the last thing written.
        u32(crc32(0, reinterpret_cast<const Bytef*>(b.data()), static_cast<uInt>(b.size())));
        return b;
    }
};

// What reading the checkpoint at `path` whole says, or "" when it is taken.
std::string checkpoint_refusal(const std::string& path) {
    try {
        CheckpointReader reader(path);
        // The constructor comes first because the caller sizes the buffer from the header's row
        // count; the rows are read in a second step, which can refuse on its own. Both steps are
        // inside the try, so a refusal from either is reported alike.
        std::vector<ParameterSet> rows(reader.state().row_count);
        reader.read_rows(rows.data());
    } catch (const Failure& failure) {
        // Checked here so that each refused case also confirms the exit status, not just the
        // words.
        EXPECT_EQ(failure.status(), kExitUsage);
        return failure.what();
    }
    return "";
}

TEST(CraftedCheckpoint, ContentNoRunLeavesIsRefusedAndWhatRunsLeaveIsTaken) {
    // Starts from the accepted default and applies one change, so a refusal can be traced to that
    // change alone.
    const auto with = [](auto change) {
        Crafted c;
        change(c);
        return c;
    };
    struct Case {
        const char* name;
        Crafted checkpoint;
        const char* message;  // after "checkpoint 'PATH' "; empty: taken
    };
    // Costs and breakpoints follow different rules: a cost may be infinite or NaN of either sign,
    // the mark of a failed controller, but not below 0, while a breakpoint has to be finite. A
    // negative iteration count is taken as a run of 0 generations, so a single finished one is
    // already too many. For new_pop the refused sum is 1 + 4 = 5 against a pop_size of 4.
    const Case cases[] = {
        {"as a run leaves it", Crafted{}, ""},
        {"no generation yet", with([](Crafted& c) { c.costs.clear(); }), ""},
        {"costs of failed controllers", with([](Crafted& c) {
             // The best cost of a generation can be infinite too, when none of its controllers
             // finished.
             c.costs = {kInf};
             c.rows[1][kCostSlot] = kNan;
             c.rows[2][kCostSlot] = -kNan;
             c.rows[3][kCostSlot] = kInf;
         }),
         ""},
        {"NUL in the folder", with([](Crafted& c) { c.folder = std::string("victim\0/x", 9); }),
         "is damaged: its folder holds a NUL byte"},
        {"breakpoint not a number", with([](Crafted& c) { c.rows[3][5] = kNan; }),
         "is damaged: row 3 breakpoint 5 is nan, not a finite number"},
        {"infinite breakpoint", with([](Crafted& c) { c.rows[0][20] = -kInf; }),
         "is damaged: row 0 breakpoint 20 is -inf, not a finite number"},
        {"negative row cost", with([](Crafted& c) { c.rows[2][kCostSlot] = -0.5; }),
         "is damaged: row 2 cost -0.5, below 0"},
        {"negative best cost", with([](Crafted& c) { c.costs = {-kInf}; }),
         "is damaged: the best cost of generation 0 is -inf, below 0"},
        {"mutation step of a half", with([](Crafted& c) { c.step = 0.5; }),
         "is damaged: its mutation step is 0.5, not 1 or -1"},
        {"mutation step not a number", with([](Crafted& c) { c.step = kNan; }),
         "is damaged: its mutation step is nan, not 1 or -1"},
        {"more generations than the run", with([](Crafted& c) { c.costs.assign(6, 1.0); }),
         "is damaged: it holds 6 finished generations of a run of 5"},
        {"generations of a run of none", with([](Crafted& c) { c.settings.iteration = -3; }),
         "is damaged: it holds 1 finished generations of a run of 0"},
        {"rows not the population", with([](Crafted& c) { c.rows.pop_back(); }),
         "is damaged: it holds 3 rows for pop_size 4"},
        {"settings no run takes", with([](Crafted& c) { c.settings.new_pop = 4; }),
         "is damaged: its settings are refused: mutation + new_pop must be at most pop_size (4), got 1 + 4 = 5"},
        {"folder longer than any path", with([](Crafted& c) { c.folder.assign(70000, 'a'); }),
         "is damaged: its folder is 70000 bytes long"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        write_file(dir / "c.ckpt", c.checkpoint.bytes());
        const std::string refusal = checkpoint_refusal(dir / "c.ckpt");
        // An empty message means the file must be taken; a prefix comparison with an empty text
        // would accept any refusal.
        if (*c.message == '\0') {
            EXPECT_EQ(refusal, "") << c.name;
        } else {
            // rfind from position 0 finds a match at the very start or nowhere, so this asks
            // whether the refusal begins with the text. The operator / binds tighter than +, so
            // the path is joined before the sentence is put together.
            EXPECT_EQ(refusal.rfind("checkpoint '" + dir / "c.ckpt" + "' " + c.message, 0), 0u)
                << c.name << ": " << refusal;
        }
    }
}

TEST(CraftedCheckpoint, HugeCountIsRefusedBeforeAnythingIsReadOrAllocated) {
    // A header that calls for 2^28 generations (2 GiB of costs), in a sparse file of exactly
    // that size: the run's own settings bound the count before the file is read.
    TempDir dir;
    Crafted c;
    // 2^28 is 268435456, and at 8 bytes a cost that comes to 2 GiB. The object itself keeps its
    // single cost.
    c.generations = 1 << 28;
    // Cuts after the folder. 56 is the 8-byte mark, the version, four settings, seed and random
    // state at 4 bytes each, the 8-byte step and three counts of 4.
    const std::string header = c.bytes().substr(0, 56 + c.folder.size());
    write_file(dir / "c.ckpt", header);
    // 60 is the 56 bytes of the fixed part plus 4 for the checksum. The file has to be as long as
    // its header claims, or it could be refused for its length and the count would go untested.
    const off_t size = static_cast<off_t>(60 + c.folder.size() + (8ULL << 28) + 176 * c.rows.size());
    // Growing a file this way fills it with zeros that take up no disk blocks on file systems with
    // sparse files.
    ASSERT_EQ(::truncate((dir / "c.ckpt").c_str(), size), 0);
    const auto started = std::chrono::steady_clock::now();
    const std::string refusal = checkpoint_refusal(dir / "c.ckpt");
    // The time limit is what would notice a reader that goes through the file before it judges the
    // count. No checksum was computed for this file, so the message about the count also shows
    // that this check comes first.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
    EXPECT_NE(refusal.find("is damaged: it holds 268435456 finished generations of a run of 5"), std::string::npos)
        << refusal;
}

TEST(CraftedCheckpoint, ResumeWithANulInTheFolderTouchesNoOtherFile) {
    // The folder "victim\0/x" would open as "victim": with no generation to check the log
    // against, that file would be cut to nothing.
    TempDir dir;
    Crafted c;
    c.costs.clear();
    // The length 9 counts the NUL: six letters, the NUL, the slash and the x. Without it the
    // folder would be plain "victim" and the test would check nothing.
    c.folder = std::string("victim\0/x", 9);
    write_file(dir / "c.ckpt", c.bytes());
    write_file(dir / "victim", "precious\n");
    // The input is empty because a resumed run takes its settings and folder from the checkpoint.
    const auto r = run_binary(dir, "", "--resume c.ckpt --trace t.txt");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "fuzzytune: checkpoint 'c.ckpt' is damaged: its folder holds a NUL byte\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(read_file(dir / "victim"), "precious\n");
    // The refused checkpoint has to stay as it was too, and the missing trace below shows that the
    // refusal comes before the output files are opened.
    EXPECT_EQ(read_file(dir / "c.ckpt"), c.bytes());
    EXPECT_FALSE(exists(dir / "t.txt"));
}

TEST(Writers, WriteNothingTheirReadersOrACompilerWouldRefuse) {
    TempDir dir;
    // The checkpoint writer keeps the previous checkpoint instead.
    std::vector<ParameterSet> rows(4, testing::even_row());
    // Row 2, breakpoint 6 comes back in the message, so the writer has to name the exact place and
    // not just say that something is wrong.
    rows[2][6] = kNan;
    CheckpointState state;
    state.settings = Settings{4, 1, 1, 5};
    state.folder = "out";
    state.mutation_step = -1;
    state.best_costs = {1.0};
    // The state borrows the rows through a pointer and a count, so the vector has to outlive it
    // and must not be resized before the write.
    state.rows = rows.data();
    state.row_count = rows.size();
    // Any content will do here, since it is never read as a checkpoint; it only has to be
    // recognisable afterwards.
    write_file(dir / "c.ckpt", "previous");
    // This writer returns its error as text, unlike write_controller_c below, which throws. A
    // caller that drops the result would not learn that nothing was saved.
    EXPECT_EQ(write_checkpoint(dir / "c.ckpt", state),
              "cannot write '" + dir / "c.ckpt" +
                  "': the checkpoint would not read back: row 2 breakpoint 6 is nan, not a finite number");
    EXPECT_EQ(read_file(dir / "c.ckpt"), "previous");

    // The C export is an error; the controller file a warning, and the run goes on.
    ControllerDocument document;
    document.row = testing::even_row();
    document.row[9] = kInf;
    try {
        write_controller_c(dir / "c.c", document);
        ADD_FAILURE() << "written";
    } catch (const Failure& failure) {
        // A failed export carries the status for output errors, where a refused input carries
        // kExitUsage.
        EXPECT_EQ(failure.status(), kExitIo);
        EXPECT_EQ(std::string(failure.what()), "C export: cannot write '" + dir / "c.c" +
                                                   "': the controller would not compile: breakpoint 9 is not a "
                                                   "finite number");
    }
    EXPECT_FALSE(exists(dir / "c.c"));
    // Stands in for the error stream, so that the warning can be read back; the file vanishes when
    // it is closed.
    std::FILE* err = std::tmpfile();
    BestFileSink best(dir / "best.json", Settings{4, 1, 1, 5}, 7, err);
    const Trajectory angles{};
    const std::vector<double> costs{1.0};
    // The best row holds the infinite breakpoint although its cost is an ordinary 1.0, so the
    // refusal has to come from the row itself.
    best.generation_done(GenerationRecord{0, document.row, document.row, 1.0, 1.0, angles, costs});
    best.run_ended(RunEnd{costs});
    // The sink left the position at the end of what it wrote, and C wants a repositioning between
    // writing to a stream and reading from it.
    std::rewind(err);
    char text[512] = {};
    // Reading one byte less than the array holds leaves a zero at the end, so the text is
    // terminated however much was read.
    std::fread(text, 1, sizeof text - 1, err);
    std::fclose(err);
    // Comparing the whole text shows that the warning was given once over both calls, not just
    // that it appeared.
    EXPECT_EQ(std::string(text), "fuzzytune: warning: controller file: cannot write '" + dir / "best.json" +
                                     "': the controller would not read back: breakpoint 9 is not a finite number "
                                     "(the run goes on)\n");
    EXPECT_FALSE(exists(dir / "best.json"));
}

// Returns the refusal, or "" when the text is accepted. The fixed name "f" stands where a path
// would, so expected messages do not depend on a folder.
std::string controller_refusal(const std::string& text) {
    try {
        parse_controller(text, "f");
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.status(), kExitUsage);
        return failure.what();
    }
    return "";
}

// A JSON controller whose groups are `error`, `rate` and `output`, each seven numbers as
// written, with `extra` keys at the end.
std::string json_controller(const std::string& numbers, const std::string& extra = "") {
    // The extra text goes in just before the closing brace and has to bring its own leading comma.
    return "{\"format\": \"fuzzytune-controller\", \"version\": 1, \"error\": [" + numbers +
           "], \"rate\": [" + numbers + "], \"output\": [" + numbers + "]" + extra + "}";
}

TEST(ControllerReaders, DeepDocumentsAreRefusedWithoutWalkingThem) {
    // Nesting far below the size limit, in each place a message reports on or that is ignored.
    const std::string seven = "1, 2, 3, 4, 5, 6, 7";
    // 200000 opening brackets and as many closing ones: well-formed JSON, so the depth is the only
    // ground to refuse it, and one stack frame a level could exhaust the stack.
    const std::string deep = std::string(200000, '[') + std::string(200000, ']');
    struct Case {
        const char* where;
        std::string text;
    };
    const Case cases[] = {
        {"format", "{\"format\": " + deep + "}"},
        {"cost", json_controller(seven, ", \"cost\": " + deep)},
        {"settings", json_controller(seven, ", \"settings\": " + deep)},
        {"a breakpoint", json_controller(seven).replace(json_controller(seven).find('1'), 1, deep)},
        {"an ignored key", json_controller(seven, ", \"note\": " + deep)},
        {"objects", json_controller(seven, ", \"note\": " + [] {
             std::string s;
             for (int i = 0; i < 100000; ++i) {
                 s += "{\"a\":";
             }
             return s + "1" + std::string(100000, '}');
         }())},
    };
    for (const Case& c : cases) {
        // The same sentence is expected wherever the nesting sits, so depth has to be judged
        // before any key is looked at, the ignored ones included.
        EXPECT_EQ(controller_refusal(c.text),
                  "controller file 'f': the JSON document is nested more than 32 levels deep; a controller file has two")
            << c.where;
    }
    // What a message quotes is a scalar or the name of a kind, never a whole structure.
    EXPECT_EQ(controller_refusal("{\"format\": [[1]]}"),
              "controller file 'f': key \"format\" is an array, expected \"fuzzytune-controller\"");
    // Through the program, which once overflowed its stack building such a message.
    TempDir dir;
    write_file(dir / "deep.json", cases[0].text);
    // A crash in the program would show as another status than 2, and it would not take the test
    // process with it.
    const auto r = run_binary(dir, "", "--evaluate deep.json");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind("fuzzytune: controller file 'deep.json': the JSON document is nested more than 32", 0),
              0u)
        << r.err;
}

TEST(ControllerReaders, BothFormsReadEveryNumberAlike) {
    // Each number as all 21 breakpoints of a text file and of a JSON document.
    struct Case {
        const char* number;
        double value;  // NaN: refused by both
        const char* text_message;  // after "controller file 'f': line 1: "
        const char* json_message;  // after "controller file 'f': "
    };
    // The accepted numbers sit where rounding matters. 9007199254740993 is 2^53 + 1, halfway
    // between two doubles, and goes to the even one, 2^53. 3e-324 is nearer to the smallest
    // subnormal than to 0 and becomes that subnormal. 1e-400 would round to 0 and is refused
    // instead of silently losing its value. Forms that strtod would take but JSON does not, such
    // as 0x1p3, +1 and .5, are refused in the text file as well.
    const Case cases[] = {
        {"-0", -0.0, "", ""},
        {"0", 0.0, "", ""},
        {"-0.0e5", -0.0, "", ""},
        {"4.940656458412465e-324", 5e-324, "", ""},
        {"3e-324", 5e-324, "", ""},
        {"9007199254740993", 9007199254740992.0, "", ""},
        {"-12345678901234567890123", -12345678901234567890123.0, "", ""},
        {"1E2", 100.0, "", ""},
        {"1e-400", kNan, "breakpoint 0 '1e-400' is too small for a double", "number 1e-400 is too small for a double"},
        {"0x1p3", kNan, "'0x1p3' is not a number", "malformed JSON"},
        {"+1", kNan, "'+1' is not a number", "malformed JSON"},
        {".5", kNan, "'.5' is not a number", "malformed JSON"},
        {"5.", kNan, "'5.' is not a number", "malformed JSON"},
        {"007", kNan, "'007' is not a number", "malformed JSON"},
        {"1e999", kNan, "breakpoint 0 '1e999' is not a finite number", "malformed JSON: number overflow"},
        {"nan", kNan, "breakpoint 0 'nan' is not a finite number", "malformed JSON"},
    };
    for (const Case& c : cases) {
        const std::string n = c.number;
        std::string text;
        for (int i = 0; i < kBreakpointCount; ++i) {
            text += n + (i % 7 == 6 ? "\n" : " ");
        }
        const std::string json = json_controller(n + ", " + n + ", " + n + ", " + n + ", " + n + ", " + n + ", " + n);
        // NaN can mark refusal because it is not a value either form accepts.
        if (std::isnan(c.value)) {
            EXPECT_EQ(controller_refusal(text).rfind(std::string("controller file 'f': line 1: ") + c.text_message, 0),
                      0u)
                << n << ": " << controller_refusal(text);
            EXPECT_EQ(controller_refusal(json).rfind(std::string("controller file 'f': ") + c.json_message, 0), 0u)
                << n << ": " << controller_refusal(json);
            continue;
        }
        for (const std::string& form : {text, json}) {
            const ControllerDocument document = parse_controller(form, "f");
            for (int i = 0; i < kBreakpointCount; ++i) {
                // Compares bits, because 0.0 == -0.0 would let a lost sign through. ASSERT ends
                // the test at the first mismatch instead of reporting up to 21 for one number.
                ASSERT_EQ(bits(document.row[i]), bits(c.value)) << n << " in\n" << form;
            }
        }
    }
    // A byte order mark is skipped in either form.
    const std::string text = "\xEF\xBB\xBF" "1 2 3 4 5 6 7 1 2 3 4 5 6 7 1 2 3 4 5 6 7\n";
    // Slot 20 is the last breakpoint: skipping the mark must neither spoil the first number nor
    // shift the later ones.
    EXPECT_EQ(parse_controller(text, "f").row[20], 7.0);
}

// With a key given twice, the controller would depend on which copy a parser keeps, so the
// document is refused whether the copies are at the top or inside settings. Settings that are well
// formed still have to be ones a run could have: 3 mutants and 3 immigrants make 6 in a population
// of 4.
TEST(ControllerReaders, AmbiguousOrImpossibleDocumentsAreRefused) {
    const std::string seven = "1, 2, 3, 4, 5, 6, 7";
    const struct {
        std::string text;
        const char* message;  // after "controller file 'f': "
    } cases[] = {
        {json_controller(seven, ", \"cost\": 3, \"cost\": 4"), "key \"cost\" appears twice in one object"},
        {json_controller(seven, ", \"error\": [7, 6, 5, 4, 3, 2, 1]"), "key \"error\" appears twice in one object"},
        {json_controller(seven, ", \"settings\": {\"population\": 4, \"mutants\": 1, \"immigrants\": 1, "
                                "\"generations\": 5, \"mutants\": 2}"),
         "key \"mutants\" appears twice in one object"},
        {json_controller(seven, ", \"settings\": {\"population\": 1, \"mutants\": 0, \"immigrants\": 0, "
                                "\"generations\": 5}"),
         "key \"settings\" holds settings this program refuses: pop_size must be at least 2, got 1"},
        {json_controller(seven, ", \"settings\": {\"population\": 4, \"mutants\": 3, \"immigrants\": 3, "
                                "\"generations\": 5}"),
         "key \"settings\" holds settings this program refuses: mutation + new_pop must be at most pop_size (4)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(controller_refusal(c.text).rfind(std::string("controller file 'f': ") + c.message, 0), 0u)
            << controller_refusal(c.text);
    }
    // The same key in two objects is two keys.
    EXPECT_EQ(controller_refusal(json_controller(seven, ", \"a\": {\"cost\": 1}, \"cost\": 2")), "");
}

// Opening a FIFO for reading normally blocks until someone opens it for writing, so a program that
// opens first and checks later would hang here.
TEST(NotRegularFiles, AreRefusedWithoutWaiting) {
    // A FIFO nobody writes to in each place a file is read; `timeout` tells a hang.
    struct Case {
        const char* name;
        const char* args;
        const char* fifo;  // made where the file would be
        const char* message;
    };
    const Case cases[] = {
        {"checkpoint", "--resume fifo", "fifo", "fuzzytune: checkpoint 'fifo' is not a regular file\n"},
        {"controller file", "--evaluate fifo", "fifo", "fuzzytune: controller file 'fifo': is not a regular file\n"},
        {"resumed log", "--resume run.ckpt", "out/Veltrano_Genetic_Algorithm.txt",
         "fuzzytune: log file 'out/Veltrano_Genetic_Algorithm.txt' is not a regular file, so it cannot be "
         "continued\n"},
    };
    TempDir source;
    ASSERT_EQ(::mkdir((source / "out").c_str(), 0755), 0);
    // A real run supplies the checkpoint, because the log is opened only for one that is itself
    // accepted. The input answers the prompts: population, mutants, immigrants, generations and
    // folder.
    ASSERT_EQ(run_binary(source, "4\n1\n1\n3\nout\n", "--seed 2 --trace x.txt --checkpoint run.ckpt").status, 0);
    for (const Case& c : cases) {
        // A fresh folder for each case keeps the FIFO of one from standing in the way of the next.
        TempDir dir;
        ASSERT_EQ(::mkdir((dir / "out").c_str(), 0755), 0);
        write_file(dir / "run.ckpt", read_file(source / "run.ckpt"));
        ASSERT_EQ(::mkfifo((dir / c.fifo).c_str(), 0644), 0);
        // Standard input is /dev/null, so a program that fell back to its prompts would meet end
        // of file and not wait for a terminal. Errors go to a file in the folder, since system
        // returns nothing but the status.
        const std::string command = "cd " + quote(dir.path()) + " && timeout 20 " + quote(FUZZYTUNE_BINARY) +
                                    " --trace x.txt " + c.args + " < /dev/null > /dev/null 2> .stderr";
        const int raw = std::system(command.c_str());
        // system returns a wait status, not an exit code. -1 stands for an end by signal and can
        // never equal the expected 2.
        EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 2) << c.name;  // timeout's 124 for a hang
        EXPECT_EQ(read_file(dir / ".stderr"), c.message) << c.name;
        struct stat status {};
        EXPECT_EQ(::lstat((dir / c.fifo).c_str(), &status), 0);
        // The FIFO has to be there still, neither removed nor replaced by a regular file of the
        // same name.
        EXPECT_TRUE(S_ISFIFO(status.st_mode)) << c.name;
        EXPECT_FALSE(exists(dir / "x.txt")) << c.name;
    }
}

// Lists the names that contain ".tmp-" directly in `folder`, without going into subfolders. A
// folder that cannot be opened gives an empty list, the same answer as one with no leftovers.
std::vector<std::string> temporaries(const std::string& folder) {
    std::vector<std::string> found;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(d)) {
            if (std::string(entry->d_name).find(".tmp-") != std::string::npos) {
                // The name is copied into a string at once, because the entry belongs to the
                // directory stream and the next readdir may overwrite it.
                found.push_back(entry->d_name);
            }
        }
        ::closedir(d);
    }
    return found;
}

TEST(SchedulerSignals, StopTheRunAtABoundaryWithAFinalCheckpoint) {
    struct Case {
        int signal;
        const char* name;
    };
    const Case cases[] = {{SIGUSR1, "SIGUSR1"}, {SIGUSR2, "SIGUSR2"}, {SIGXCPU, "SIGXCPU"},
                          {SIGALRM, "SIGALRM"}, {SIGRTMIN + 2, "SIGRTMIN+2"}};
    for (const Case& c : cases) {
        TempDir dir;
        ASSERT_EQ(::mkdir((dir / "out").c_str(), 0755), 0);
        // 100000 generations of 1500 controllers will not finish within the test, so the run ends
        // by the signal. The long checkpoint interval keeps the saved state behind the log until
        // the stop.
        const pid_t pid = start_binary(dir, "1500\n150\n150\n100000\nout\n",
                                       {"--seed", "3", "--trace", "x.txt", "--checkpoint", "run.ckpt",
                                        "--checkpoint-every", "1000"});
        wait_for_log(dir / ("out/" + kLogName), 2, dir / "run.ckpt");
        // 128 plus the signal number is what a shell reports for a command ended by a signal, so a
        // scheduler sees the usual code although the program exits by itself.
        EXPECT_EQ(signal_and_wait(pid, c.signal), 128 + c.signal) << c.name;
        // Counted after the process has ended, when the log can no longer grow; the message and
        // the checkpoint both have to agree with this number.
        const std::size_t logged = lines_of(read_file(dir / ("out/" + kLogName))).size();
        EXPECT_EQ(read_file(dir / ".stderr"), "fuzzytune: stopped by " + std::string(c.name) + " after " +
                                                  std::to_string(logged) + " generations\n");
        // The final checkpoint holds every logged generation, though the one before was
        // written after the first: the run reached its boundary and saved.
        EXPECT_EQ(CheckpointReader(dir / "run.ckpt").state().generations_done(), static_cast<int>(logged))
            << c.name;
        // A temporary file left beside the checkpoint would mean that the last save was broken off
        // before it took its final name.
        EXPECT_TRUE(temporaries(dir.path()).empty()) << c.name;
    }
}

TEST(Messages, ShowInputBytesEscapedAndWhole) {
    TempDir dir;
    struct Case {
        const char* name;
        std::string file;
        const char* message;
    };
    // The length 7 keeps the NUL and what follows it in the file. In the second case the file
    // holds a backslash and an r; the JSON parser turns them into a real carriage return, and the
    // message has to escape it again.
    const Case cases[] = {
        {"NUL in a number", std::string("1 2\0x 3", 7),
         "fuzzytune: controller file 'c.txt': line 1: '2\\0x' is not a number"},
        {"CR in a key", "{\"a\\rb\": 1, \"a\\rb\": 2}",
         "fuzzytune: controller file 'c.txt': key \"a\\rb\" appears twice in one object"},
        {"escape sequence", "1 \x1b[2J 3", "fuzzytune: controller file 'c.txt': line 1: '\\x1b[2J' is not a number"},
    };
    for (const Case& c : cases) {
        write_file(dir / "c.txt", c.file);
        const auto r = run_binary(dir, "", "--evaluate c.txt");
        EXPECT_EQ(r.status, 2) << c.name;
        EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << c.name << ": " << r.err;
        // Input that reached the terminal raw could split the message or, with a carriage return,
        // write over its beginning; the check after this one looks for that return.
        EXPECT_EQ(lines_of(r.err).size(), 1u) << c.name;
        EXPECT_EQ(r.err.find('\r'), std::string::npos) << c.name;
    }
    // A path is input too.
    const auto r = run_binary(dir, "", "--evaluate \"$(printf 'a\\rb')\"");
    // The shell's printf makes a real carriage return inside the file name, and the message shows
    // it as the two characters \r.
    EXPECT_EQ(r.err, "fuzzytune: cannot open controller file 'a\\rb': No such file or directory\n");
}

TEST(Messages, ACrLfCopyOfTheLogIsTheRunsOwn) {
    TempDir dir;
    ASSERT_EQ(::mkdir((dir / "out").c_str(), 0755), 0);
    ASSERT_EQ(run_binary(dir, "10\n1\n1\n3\nout\n", "--seed 2 --trace x.txt --checkpoint run.ckpt").status, 0);
    const std::string log = read_file(dir / ("out/" + kLogName));
    std::string crlf;
    for (const std::string& line : lines_of(log)) {
        // Turns the line ends into CR LF, as a copy through another system might, and leaves the
        // text of the lines alone.
        crlf += line + "\r\n";
    }
    write_file(dir / ("out/" + kLogName), crlf);
    // Raising the run from 3 generations to 4 makes the resume compare the three logged lines and
    // then append one.
    const auto r = run_binary(dir, "", "--resume run.ckpt --generations 4 --trace x.txt");
    EXPECT_EQ(r.status, 0) << r.err;
    // The kept lines as they were, the new one after them.
    const std::string resumed = read_file(dir / ("out/" + kLogName));
    EXPECT_EQ(resumed.rfind(crlf, 0), 0u);
    // Three kept lines and one new one: a resume that rejected the CR LF lines or wrote them again
    // would give another count.
    EXPECT_EQ(lines_of(resumed).size(), 4u);
    // A line that only looks alike is still another run's, and shown escaped.
    write_file(dir / ("out/" + kLogName), "\r" + crlf);
    // Here the carriage return stands before the first line's text. The tolerance covers one at
    // the end of a line, so this one counts as content and the line no longer matches.
    const auto other = run_binary(dir, "", "--resume run.ckpt --generations 5 --trace x.txt");
    EXPECT_EQ(other.status, 2);
    EXPECT_EQ(other.err.rfind("fuzzytune: log file 'out/" + kLogName + "' line 1 reads '\\r", 0), 0u) << other.err;
}

}  // namespace
}  // namespace fuzzytune
