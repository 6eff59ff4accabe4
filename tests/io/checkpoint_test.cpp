/*
 * Writes checkpoints made in memory to temporary files, reads them back and compares the two bit
 * for bit. The samples cover the three format versions: a plain GA run, a library method's run,
 * and a run with training text. One group of tests checks sizes and byte offsets of the written
 * file, another damages a good file and expects a Failure whose message names the path. A sample
 * owns its rows while its state merely points at them, so it has to outlive the write.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "TempFiles.hpp"
#include "io/checkpoint/CheckpointFormat.hpp"
#include "io/checkpoint/CheckpointReader.hpp"
#include "io/checkpoint/CheckpointWriter.hpp"
#include "base/Failure.hpp"

namespace fuzzytune {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Comparing the integers tells 0.0 from -0.0 and finds a NaN equal to itself when its payload is
// the same; == on the doubles does neither.
std::uint64_t bits_of(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Copies the bytes instead of converting, so a signalling NaN keeps its payload.
double from_bits(std::uint64_t bits) {
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Values whose bits a text or rounding round trip would change: costs as a run can leave
// them (never below 0, but infinite or not a number), and finite breakpoints.
const double kAwkwardCosts[] = {0.0,
                                std::numeric_limits<double>::denorm_min(),
                                std::numeric_limits<double>::quiet_NaN(),
                                from_bits(0x7ff4000000000123ULL),  // a signalling NaN with a payload
                                -std::numeric_limits<double>::quiet_NaN(),
                                std::numeric_limits<double>::infinity(),
                                0.1 + 0.2,
                                std::numeric_limits<double>::max()};
// -0.0 equals 0.0 under ==, so its lost sign would show up only in the memcmp of whole rows.
const double kAwkwardBreakpoints[] = {-0.0,
                                      std::numeric_limits<double>::denorm_min(),
                                      -std::numeric_limits<double>::max(),
                                      0.1 + 0.2,
                                      std::numeric_limits<double>::max()};

// state.run.rows points into the buffer of rows. Moving a Saved keeps that buffer, but a copy's
// state would still point into the rows of the original.
struct Saved {
    CheckpointState state;
    std::vector<ParameterSet> rows;
};

// Builds a GA run from the two counts alone, so each call with the same counts gives the same
// bits. pop_size follows row_count.
Saved sample(std::size_t row_count, std::size_t generations) {
    Saved s;
    s.state.run.settings = Settings{static_cast<int>(row_count), 1, 1, 500};
    s.state.folder = "out dir/ü";
    // The largest 32-bit seed; read as a signed number it would come back as -1.
    s.state.run.seed = 4294967295u;
    s.state.run.random_state = 0x89abcdefu;
    // An odd number of generations gives 1.0, an even one or zero gives -1.0, so both signs pass
    // through the file.
    s.state.run.mutation_step = generations % 2 ? 1.0 : -1.0;
    for (std::size_t g = 0; g < generations; ++g) {
        // Cycles through the eight costs: generation 3 gets the signalling NaN, and thirteen
        // generations use every entry.
        s.state.run.best_costs.push_back(kAwkwardCosts[g % std::size(kAwkwardCosts)]);
    }
    s.rows.resize(row_count);
    for (std::size_t r = 0; r < row_count; ++r) {
        for (std::size_t k = 0; k < kBreakpointCount; ++k) {
            // Every third slot is awkward, shifted by the row. Row 1, slot 2 takes entry (22 + 2)
            // % 5 = 4, the largest double; row 1, slot 0 is the ordinary 1/7.
            s.rows[r][k] = (r + k) % 3 == 0 ? kAwkwardBreakpoints[(r * 22 + k) % std::size(kAwkwardBreakpoints)]
                                            : static_cast<double>(r) / 7.0 - static_cast<double>(k);
        }
        s.rows[r][kCostSlot] = kAwkwardCosts[r % std::size(kAwkwardCosts)];
    }
    // Set after the resize, which could otherwise move the buffer and leave the pointer dangling.
    s.state.run.rows = s.rows.data();
    s.state.run.row_count = row_count;
    return s;
}

// A run of a library method: no rows, its state as bytes (NULs included).
Saved search_sample(std::size_t generations) {
    // Zero rows make pop_size 0, hence the settings given anew below.
    Saved s = sample(0, generations);
    s.state.run.settings = Settings{40, 0, 0, 500};
    s.state.run.method = "cmaes:sigma0=0.3";
    // The explicit length carries the string past its NUL: 5 letters, the NUL, "of", the byte 0xff
    // and 11 more characters make 20.
    s.state.run.method_state = std::string("state\0of\xff the method", 20);
    return s;
}

// A run scored over a scenario set: the GA's rows, or a library method's state, and the
// training text.
Saved training_sample(bool search) {
    // Both kinds get three generations, the count that the size check and the look at
    // best_costs[2] rely on.
    Saved s = search ? search_sample(3) : sample(4, 3);
    s.state.training = R"({"scenarios":"kicks","scenario_list":[{"name":"\u00fc"}],"band":0.01})";
    return s;
}

// Reads a checkpoint whole, as resuming does.
std::vector<ParameterSet> read_whole(const std::string& path, CheckpointState& state) {
    // The constructor supplies the row count, which sizes the buffer that read_rows fills. state
    // is assigned last, so a refusal before that leaves the caller's copy as it was.
    CheckpointReader reader(path);
    std::vector<ParameterSet> rows(reader.state().run.row_count);
    reader.read_rows(rows.data());
    state = reader.state();
    return rows;
}

// Gives the message of the Failure, or an empty string when the file was accepted. The callers
// search for text in it, so an accepted file fails their check.
std::string refusal(const std::string& path) {
    try {
        CheckpointState state;
        read_whole(path, state);
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.status(), kExitUsage);
        return failure.what();
    }
    return "";
}

TEST(CheckpointFormat, RoundTripKeepsEveryBit) {
    // Sizes around the writer's and reader's 1 MiB pieces, and an empty history.
    const std::size_t piece = (1 << 20) / kCheckpointRowSize;
    for (const auto& [rows, generations] : {std::pair<std::size_t, std::size_t>{2, 0},
                                            {7, 13},
                                            {piece, 1},
                                            {piece + 1, 3},
                                            {3 * piece - 1, 2}}) {
        TempDir dir;
        const Saved saved = sample(rows, generations);
        // A result that tests true means the write failed.
        ASSERT_FALSE(write_checkpoint(dir / "c.bin", saved.state));
        EXPECT_EQ(read_file(dir / "c.bin").size(),
                  checkpoint_size(saved.state.folder.size(), generations, rows));

        CheckpointState back;
        const std::vector<ParameterSet> back_rows = read_whole(dir / "c.bin", back);
        EXPECT_EQ(back.run.settings.pop_size, saved.state.run.settings.pop_size);
        EXPECT_EQ(back.run.settings.mutation, 1);
        EXPECT_EQ(back.run.settings.new_pop, 1);
        EXPECT_EQ(back.run.settings.iteration, 500);
        EXPECT_EQ(back.folder, saved.state.folder);
        EXPECT_EQ(back.run.seed, saved.state.run.seed);
        EXPECT_EQ(back.run.random_state, saved.state.run.random_state);
        EXPECT_EQ(bits_of(back.run.mutation_step), bits_of(saved.state.run.mutation_step));
        // Stops here on a wrong length, because the loop below indexes by the expected count.
        ASSERT_EQ(back.run.best_costs.size(), generations);
        for (std::size_t g = 0; g < generations; ++g) {
            EXPECT_EQ(bits_of(back.run.best_costs[g]), bits_of(saved.state.run.best_costs[g])) << g;
        }
        ASSERT_EQ(back_rows.size(), rows);
        // Covers the cost slot too, NaN payloads included.
        EXPECT_EQ(std::memcmp(back_rows.data(), saved.rows.data(), rows * kCheckpointRowSize), 0);
    }
}

TEST(CheckpointFormat, ALibraryMethodsRunIsSavedAsVersionTwoWithItsState) {
    TempDir dir;
    const Saved saved = search_sample(5);
    ASSERT_FALSE(write_checkpoint(dir / "c.bin", saved.state));
    const std::string bytes = read_file(dir / "c.bin");
    // Byte 8 follows the eight-byte tag and is the low byte of the little-endian version.
    EXPECT_EQ(bytes[8], 2);
    EXPECT_EQ(bytes.size(), search_checkpoint_size(saved.state.folder.size(), saved.state.run.method.size(), 5, 0,
                                                   saved.state.run.method_state.size()));
    EXPECT_EQ(bytes.substr(kSearchCheckpointHeaderSize + saved.state.folder.size(), saved.state.run.method.size()),
              saved.state.run.method);
    CheckpointState back;
    EXPECT_TRUE(read_whole(dir / "c.bin", back).empty());
    EXPECT_EQ(back.run.method, saved.state.run.method);
    EXPECT_EQ(back.run.method_state, saved.state.run.method_state);
    EXPECT_EQ(back.run.settings.pop_size, 40);
    EXPECT_EQ(back.folder, saved.state.folder);
    ASSERT_EQ(back.run.best_costs.size(), 5u);
    // Entry 3 is the signalling NaN with a payload.
    EXPECT_EQ(bits_of(back.run.best_costs[3]), bits_of(saved.state.run.best_costs[3]));
    // The built-in GA's runs stay in version 1, with no method.
    ASSERT_FALSE(write_checkpoint(dir / "ga.bin", sample(2, 1).state));
    EXPECT_EQ(read_file(dir / "ga.bin")[8], 1);
    // back still holds the library method's name from the first read, so an empty method shows
    // that reading replaces the whole state.
    read_whole(dir / "ga.bin", back);
    EXPECT_TRUE(back.run.method.empty());
}

TEST(CheckpointFormat, ARunOverASetIsSavedAsVersionThreeWithItsTraining) {
    for (bool search : {false, true}) {
        TempDir dir;
        const Saved saved = training_sample(search);
        const CheckpointState& st = saved.state;
        ASSERT_FALSE(write_checkpoint(dir / "c.bin", st));
        const std::string bytes = read_file(dir / "c.bin");
        EXPECT_EQ(bytes[8], 3);
        EXPECT_EQ(bytes.size(), training_checkpoint_size(st.folder.size(), st.run.method.size(), st.training.size(), 3,
                                                         st.run.row_count, st.run.method_state.size()));
        // The training text comes after the folder and the method; for the GA the method is empty
        // and takes no bytes.
        EXPECT_EQ(bytes.substr(kTrainingCheckpointHeaderSize + st.folder.size() + st.run.method.size(), st.training.size()),
                  st.training);
        CheckpointState back;
        const std::vector<ParameterSet> rows = read_whole(dir / "c.bin", back);
        EXPECT_EQ(back.training, st.training);
        EXPECT_EQ(back.run.method, st.run.method);
        EXPECT_EQ(back.run.method_state, st.run.method_state);
        ASSERT_EQ(rows.size(), st.run.row_count);
        // An empty vector may have a null data pointer, which memcmp must not be given.
        EXPECT_TRUE(rows.empty() || std::memcmp(rows.data(), saved.rows.data(), rows.size() * kCheckpointRowSize) == 0);
        EXPECT_EQ(bits_of(back.run.best_costs[2]), bits_of(st.run.best_costs[2]));
    }
}

// The documented layout: little-endian fields at fixed offsets, the checksum last.
TEST(CheckpointFormat, HeaderFieldsSitWhereTheLayoutSays) {
    TempDir dir;
    const Saved saved = sample(2, 3);
    ASSERT_FALSE(write_checkpoint(dir / "c.bin", saved.state));
    const std::string bytes = read_file(dir / "c.bin");
    const auto u32 = [&](std::size_t at) {
        std::uint32_t v = 0;
        for (int i = 3; i >= 0; --i) {
            // Goes from the highest byte down: ef cd ab 89 becomes 0x89abcdef. Without the
            // unsigned cast a byte above 0x7f would be extended with ones and spoil the higher
            // bits.
            v = v << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
        }
        return v;
    };
    EXPECT_EQ(bytes.substr(0, 8), std::string("FZTCKPT\0", 8));
    EXPECT_EQ(u32(8), kCheckpointVersion);
    EXPECT_EQ(u32(12), 2u);           // pop_size
    EXPECT_EQ(u32(24), 500u);         // iteration
    EXPECT_EQ(u32(28), 4294967295u);  // seed
    EXPECT_EQ(u32(32), 0x89abcdefu);  // random state
    EXPECT_EQ(u32(44), 3u);           // generations done
    EXPECT_EQ(u32(48), saved.state.folder.size());
    EXPECT_EQ(u32(52), 2u);  // rows
    EXPECT_EQ(bytes.substr(kCheckpointHeaderSize, saved.state.folder.size()), saved.state.folder);
}

TEST(CheckpointFormat, EveryFlippedByteAndEveryTruncationIsRefused) {
    for (const Saved& saved : {sample(3, 4), search_sample(2), training_sample(false), training_sample(true)}) {
        TempDir dir;
        ASSERT_FALSE(write_checkpoint(dir / "good.bin", saved.state));
        const std::string good = read_file(dir / "good.bin");
        const std::string path = dir / "bad.bin";
        for (std::size_t at = 0; at < good.size(); ++at) {
            // Flips the lowest and then the highest bit. Which refusal results depends on the
            // field hit, so only the start of the message is compared.
            for (unsigned char mask : {0x01, 0x80}) {
                std::string bad = good;
                bad[at] = static_cast<char>(bad[at] ^ mask);
                write_file(path, bad);
                const std::string message = refusal(path);
                ASSERT_EQ(message.rfind("checkpoint '" + path + "' ", 0), 0u) << "byte " << at << ": " << message;
            }
        }
        // Stops one byte short of the full size, which is the valid file.
        for (std::size_t size = 0; size < good.size(); ++size) {
            write_file(path, good.substr(0, size));
            const std::string message = refusal(path);
            ASSERT_EQ(message.rfind("checkpoint '" + path + "' ", 0), 0u) << "size " << size << ": " << message;
        }
        write_file(path, good + "x");
        EXPECT_NE(refusal(path).find("is damaged"), std::string::npos);
    }
}

TEST(CheckpointFormat, RefusalsSayWhatIsWrong) {
    TempDir dir;
    const Saved saved = sample(3, 4);
    ASSERT_FALSE(write_checkpoint(dir / "good.bin", saved.state));
    const std::string good = read_file(dir / "good.bin");
    const auto with_byte = [&](std::size_t at, char value) {
        std::string bad = good;
        bad[at] = value;
        return bad;
    };
    struct Case {
        const char* name;
        std::string bytes;  // written to the file unless the case is the missing file
        std::string expected;
    };
    // Each expected text starts with the quote that closes the path. The 13 bytes of log text are
    // shorter than a header yet are refused for their tag, so the tag is judged before the length;
    // the changed version is likewise reported ahead of the checksum.
    const Case cases[] = {
        {"missing", "", "' cannot be opened: No such file or directory"},
        {"empty", "", "' is truncated: 0 bytes, shorter than its header (56 bytes)"},
        {"short tag", good.substr(0, 5), "' is truncated: 5 bytes, shorter than its header (56 bytes)"},
        {"log text", "0.123456\n0.1\n",
         "' is not a fuzzytune checkpoint (its first bytes are not the checkpoint tag)"},
        {"next version", with_byte(8, 4), "' has format version 4; this program reads versions 1, 2 and 3"},
        {"short header", good.substr(0, 30), "' is truncated: 30 bytes, shorter than its header (56 bytes)"},
        {"short rows", good.substr(0, good.size() - 9),
         ("' is truncated or damaged: " + std::to_string(good.size() - 9) + " bytes, its header calls for " +
          std::to_string(good.size()))},
        {"flipped row bit", with_byte(good.size() - 20, static_cast<char>(good[good.size() - 20] ^ 4)),
         "' is damaged: its checksum is 0x"},
    };
    for (const Case& c : cases) {
        const std::string path = dir / c.name;
        // "missing" and "empty" have the same bytes; what sets them apart is whether the file
        // exists.
        if (std::string(c.name) != "missing") {
            write_file(path, c.bytes);
        }
        const std::string message = refusal(path);
        EXPECT_NE(message.find("checkpoint '" + path + c.expected), std::string::npos)
            << c.name << ": " << message;
    }
    const std::string folder_path = dir.path();
    EXPECT_NE(refusal(folder_path).find("' is not a regular file"), std::string::npos)
        << refusal(folder_path);
}

}  // namespace
}  // namespace fuzzytune
