// Crafted and careless content: checkpoints with a valid checksum but content no run leaves
// behind, controller files that are deep, odd or ambiguous, and writers that must not write
// what their readers would refuse.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "CraftedCheckpoint.hpp"
#include "TempFiles.hpp"
#include "TestRows.hpp"
#include "base/Failure.hpp"
#include "io/checkpoint/CheckpointReader.hpp"
#include "io/checkpoint/CheckpointWriter.hpp"
#include "io/controller/ControllerDocument.hpp"
#include "io/controller/ControllerSinks.hpp"
#include "io/export/ExportSink.hpp"

namespace fuzzytune {
namespace {

using testing::Crafted;
using testing::exists;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// NaN compares unequal to everything, itself included, so code that uses this value must test it
// with std::isnan and not with ==.
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Gives the raw representation of a double so that two values can be compared bit by bit. With ==
// the values 0.0 and -0.0 are equal, while here they differ in the sign bit. The memcpy is the
// well-defined way to look at the bytes, which a pointer cast is not.
std::uint64_t bits(double v) {
    std::uint64_t b = 0;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// What reading the checkpoint at `path` whole says, or "" when it is taken.
std::string checkpoint_refusal(const std::string& path) {
    // Both steps sit inside the try, so a refusal counts whether the constructor raises it from
    // the header or read_rows raises it from the rows. The buffer is sized from the row count the
    // reader reports, hence the reader has to be built first.
    try {
        CheckpointReader reader(path);
        std::vector<ParameterSet> rows(reader.state().run.row_count);
        reader.read_rows(rows.data());
    } catch (const Failure& failure) {
        // A non-fatal check: a wrong exit status fails the test, yet the message is still returned
        // for the caller to compare.
        EXPECT_EQ(failure.status(), kExitUsage);
        return failure.what();
    }
    return "";
}

TEST(CraftedCheckpoint, ContentNoRunLeavesIsRefusedAndWhatRunsLeaveIsTaken) {
    // Builds a fresh default checkpoint for each case and applies one change to it, so no case
    // inherits the damage of another and the default alone has to be acceptable.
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
    // The cases mark the borders of each rule. A row cost may be NaN of either sign or +infinity,
    // while -0.5 is below 0 and refused; a breakpoint must be finite. A negative iteration shows
    // up as a large unsigned count: -3 is reported as 4294967296 - 3 = 4294967293. The folder with
    // a NUL is given its length, 9, because a plain C string would end at the NUL.
    const Case cases[] = {
        {"as a run leaves it", Crafted{}, ""},
        {"no generation yet", with([](Crafted& c) { c.costs.clear(); }), ""},
        {"costs of failed controllers", with([](Crafted& c) {
             // An infinite best cost is accepted here, whereas -infinity in a later case is
             // refused for being below 0: the sign decides, not finiteness.
             c.costs = {kInf};
             c.rows[1][kCostSlot] = kNan;
             // Negating NaN flips its sign bit, so this checks that a NaN with the sign set is not
             // mistaken for a negative cost.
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
        {"a run of 2^32 - 3 generations", with([](Crafted& c) { c.settings.iteration = -3; }),
         "is damaged: its run has 4294967293 generations, more than a run takes (2147483647)"},
        {"a run of 2^32 - 16 generations, none done", with([](Crafted& c) {
             // With no finished generations, the count of costs cannot exceed the run's length, so
             // the refusal has to come from the run's length itself.
             c.settings.iteration = -16;
             c.costs.clear();
         }),
         "is damaged: its run has 4294967280 generations"},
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
        if (*c.message == '\0') {
            EXPECT_EQ(refusal, "") << c.name;
        } else {
            // rfind with position 0 can match at the start alone, so the result is 0 exactly when
            // the refusal begins with the expected text. That lets a case give just the first part
            // of a message, as the one with 4294967280 generations does.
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
    // Raises the count while c.costs keeps its few entries, so bytes() need not build 2 GiB in
    // memory.
    c.generations = 1 << 28;
    // Keeps the 56 leading bytes and the folder; truncate supplies the rest as a hole that reads
    // as zeros.
    const std::string header = c.bytes().substr(0, 56 + c.folder.size());
    write_file(dir / "c.ckpt", header);
    // The size has to agree with what the header calls for, or the file could be refused for its
    // length instead of its count. The costs take 8 * 2^28 = 2147483648 bytes, and each row takes
    // 176 bytes, which is 22 doubles. The total is beyond a signed 32-bit integer, so off_t must
    // be wider than that.
    const off_t size = static_cast<off_t>(60 + c.folder.size() + (8ULL << 28) + 176 * c.rows.size());
    ASSERT_EQ(::truncate((dir / "c.ckpt").c_str(), size), 0);
    const auto started = std::chrono::steady_clock::now();
    const std::string refusal = checkpoint_refusal(dir / "c.ckpt");
    // The time limit stands in for "nothing was read": going through 2 GiB of costs would be
    // expected to take longer.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
    EXPECT_NE(refusal.find("is damaged: it holds 268435456 finished generations of a run of 5"), std::string::npos)
        << refusal;
}

TEST(CraftedCheckpoint, HugeTextFieldsAreRefusedBeforeTheyAreReadOrAllocated) {
    // Headers that call for a method text or a training text of 2 GiB, in sparse files of
    // exactly the size they call for: refused before a byte of the text is allocated or read.
    for (const bool training : {false, true}) {
        TempDir dir;
        testing::CraftedSearch c;
        // The training pass uses a method length of 2, well within its limit, so that the check on
        // the training text is the one that refuses. The other pass asks for 2^31 bytes of method
        // text.
        c.method_length = training ? 2 : (1LL << 31);
        const std::string header = c.bytes(false).substr(0, 64 + c.folder.size());
        std::string file = header;
        // The sum is done in 64 bits: 64 leading bytes, the folder, the method text and 4 closing
        // bytes.
        std::uint64_t size = 64 + c.folder.size() + static_cast<std::uint64_t>(c.method_length) + 4;
        if (training) {
            // Version 3: a third length, the training text's, after the state's.
            file[8] = 3;
            // The bytes 00 00 00 80 are 2^31 = 2147483648 in little-endian order. The explicit
            // length is needed because the literal starts with a NUL. Inserting at offset 64 moves
            // the folder to offset 68, which the size below takes into account.
            file.insert(64, std::string("\0\0\0\x80", 4));
            // 68 is the 64 leading bytes plus the inserted length; the 2 is the method text.
            size = 68 + c.folder.size() + 2 + (1ULL << 31) + 4;
        }
        write_file(dir / "c.ckpt", file);
        ASSERT_EQ(::truncate((dir / "c.ckpt").c_str(), static_cast<off_t>(size)), 0);
        const auto started = std::chrono::steady_clock::now();
        const std::string refusal = checkpoint_refusal(dir / "c.ckpt");
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(200));
        // Each pass expects its own limit in the message, and 2^31 is above both of them.
        EXPECT_NE(refusal.find(training ? "is damaged: its training text is 2147483648 bytes long, more than a run "
                                          "writes (1073741824)"
                                        : "is damaged: its method text is 2147483648 bytes long, more than --method "
                                          "takes (131072)"),
                  std::string::npos)
            << refusal;
    }
}

TEST(Writers, WriteNothingTheirReadersOrACompilerWouldRefuse) {
    TempDir dir;
    // The checkpoint writer keeps the previous checkpoint instead.
    std::vector<ParameterSet> rows(4, testing::even_row());
    // The single fault in an otherwise acceptable state, so the message can be pinned to row 2,
    // breakpoint 6.
    rows[2][6] = kNan;
    CheckpointState state;
    state.run.settings = Settings{4, 1, 1, 5};
    state.folder = "out";
    state.run.mutation_step = -1;
    state.run.best_costs = {1.0};
    // The state holds a plain pointer into the vector, so rows must outlive the call and must not
    // be resized before it.
    state.run.rows = rows.data();
    state.run.row_count = rows.size();
    // Known content stands in for an earlier checkpoint; finding it unchanged afterwards shows
    // that the refusal came before the target was replaced.
    write_file(dir / "c.ckpt", "previous");
    const MaybeFailure refused = write_checkpoint(dir / "c.ckpt", state);
    // Fatal on purpose, since the next lines dereference the result.
    ASSERT_TRUE(refused);
    // The same fault is a usage error when a file is read but an I/O error when one is written.
    EXPECT_EQ(refused->status(), kExitIo);
    EXPECT_EQ(std::string(refused->what()),
              "cannot write '" + dir / "c.ckpt" +
                  "': the checkpoint would not read back: row 2 breakpoint 6 is nan, not a finite number");
    EXPECT_EQ(read_file(dir / "c.ckpt"), "previous");

    // The C export is an error; the controller file a warning, and the run goes on.
    ControllerDocument document;
    document.row = testing::even_row();
    document.row[9] = kInf;
    try {
        write_export(*find_export_format("C"), dir / "c.c", document);
        // Reached when write_export returns normally; without it, a missing exception would pass
        // unnoticed.
        ADD_FAILURE() << "written";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.status(), kExitIo);
        EXPECT_EQ(std::string(failure.what()), "C export: cannot write '" + dir / "c.c" +
                                                   "': the controller would not compile: breakpoint 9 is not a "
                                                   "finite number");
    }
    EXPECT_FALSE(exists(dir / "c.c"));
    // Catches the sink's warning in an anonymous file that disappears when closed.
    std::FILE* err = std::tmpfile();
    BestFileSink best(dir / "best.json", Settings{4, 1, 1, 5}, 7, err);
    const Trajectory angles{};
    const std::vector<double> costs{1.0};
    best.generation_done(GenerationRecord{0, document.row, document.row, 1.0, 1.0, angles, costs, nullptr});
    // The text is read after both calls and compared as a whole, so together they must produce
    // exactly one warning. Neither call may throw, which is what lets the run go on.
    best.run_ended(RunEnd{costs});
    // Switching a stream from writing to reading needs a repositioning call in between; this one
    // also returns to the start.
    std::rewind(err);
    // Zeroed, and filled to at most 511 bytes, so the text is NUL-terminated however much is read.
    char text[512] = {};
    std::fread(text, 1, sizeof text - 1, err);
    std::fclose(err);
    EXPECT_EQ(std::string(text), "fuzzytune: warning: controller file: cannot write '" + dir / "best.json" +
                                     "': the controller would not read back: breakpoint 9 is not a finite number "
                                     "(the run goes on)\n");
    EXPECT_FALSE(exists(dir / "best.json"));
}

// Returns the message of the refusal, or "" when the text parses. The name "f" is the one that
// appears in the expected messages.
std::string controller_refusal(const std::string& text) {
    try {
        static_cast<void>(parse_controller(text, "f"));
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.status(), kExitUsage);
        return failure.what();
    }
    return "";
}

// A JSON controller whose groups are `error`, `rate` and `output`, each seven numbers as
// written, with `extra` keys at the end.
std::string json_controller(const std::string& numbers, const std::string& extra = "") {
    // The extra text lands directly before the closing brace, so it has to bring its own leading
    // comma. The same seven numbers fill all three groups, 21 breakpoints in total.
    return "{\"format\": \"fuzzytune-controller\", \"version\": 1, \"error\": [" + numbers +
           "], \"rate\": [" + numbers + "], \"output\": [" + numbers + "]" + extra + "}";
}

TEST(ControllerReaders, DeepDocumentsAreRefusedWithoutWalkingThem) {
    // Nesting far below the size limit, in each place a message reports on or that is ignored.
    const std::string seven = "1, 2, 3, 4, 5, 6, 7";
    // Nested 200000 deep yet only 400000 characters long, and balanced, so depth is the sole
    // reason to refuse it.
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
             // Objects nest here instead of arrays: 100000 openings, the number 1 as the innermost
             // value, then as many closing braces.
             std::string s;
             for (int i = 0; i < 100000; ++i) {
                 s += "{\"a\":";
             }
             return s + "1" + std::string(100000, '}');
         }())},
    };
    for (const Case& c : cases) {
        // The full message is the same for each case, so the depth has to be judged before a
        // complaint about the key that holds the nesting.
        EXPECT_EQ(controller_refusal(c.text),
                  "controller file 'f': the JSON document is nested more than 32 levels deep; a controller file has two")
            << c.where;
    }
    // What a message quotes is a scalar or the name of a kind, never a whole structure.
    EXPECT_EQ(controller_refusal("{\"format\": [[1]]}"),
              "controller file 'f': key \"format\" is an array, expected \"fuzzytune-controller\"");
}

TEST(ControllerReaders, BothFormsReadEveryNumberAlike) {
    // Each number as all 21 breakpoints of a text file and of a JSON document.
    struct Case {
        const char* number;
        double value;  // NaN: refused by both
        const char* text_message;  // after "controller file 'f': line 1: "
        const char* json_message;  // after "controller file 'f': "
    };
    // The accepted numbers probe rounding and sign. 3e-324 lies above half the smallest subnormal
    // and rounds up to it. 9007199254740993 is 2^53 + 1, halfway between two doubles, and goes to
    // the even one, 2^53. 1e-400 would round to zero and is refused instead, whereas a written
    // zero such as -0.0e5 is kept along with its sign.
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
        // NaN marks a refusal, and a comparison with kNan would be false even for NaN itself.
        if (std::isnan(c.value)) {
            EXPECT_EQ(controller_refusal(text).rfind(std::string("controller file 'f': line 1: ") + c.text_message, 0),
                      0u)
                << n << ": " << controller_refusal(text);
            // A prefix match again, so the reader may add its own details after "malformed JSON".
            EXPECT_EQ(controller_refusal(json).rfind(std::string("controller file 'f': ") + c.json_message, 0), 0u)
                << n << ": " << controller_refusal(json);
            continue;
        }
        for (const std::string& form : {text, json}) {
            const ControllerDocument document = parse_controller(form, "f");
            for (int i = 0; i < kBreakpointCount; ++i) {
                // Compares bits so that a lost minus sign on zero fails. Fatal, because one wrong
                // breakpoint tells enough and the remaining ones repeat the same number.
                ASSERT_EQ(bits(document.row[i]), bits(c.value)) << n << " in\n" << form;
            }
        }
    }
    // A byte order mark is skipped in either form.
    const std::string text = "\xEF\xBB\xBF" "1 2 3 4 5 6 7 1 2 3 4 5 6 7 1 2 3 4 5 6 7\n";
    // Breakpoint 20 is the last one, so the mark has not shifted the numbers. The literal above is
    // split after \xBF because a hex escape takes in every hex digit that follows and would
    // swallow the 1.
    EXPECT_EQ(parse_controller(text, "f").row[20], 7.0);
}

// A key given twice is refused even when each value would be valid alone, so no reader has to
// choose between them. Settings that parse must also satisfy the rules for a run: 3 mutants and 3
// immigrants make 6, more than a population of 4.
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
        // Compares the start only, so the last case can leave out the end of its message.
        EXPECT_EQ(controller_refusal(c.text).rfind(std::string("controller file 'f': ") + c.message, 0), 0u)
            << controller_refusal(c.text);
    }
    // The same key in two objects is two keys.
    EXPECT_EQ(controller_refusal(json_controller(seven, ", \"a\": {\"cost\": 1}, \"cost\": 2")), "");
}

}  // namespace
}  // namespace fuzzytune
