/*
 * Checks a run's state against the reader's rules and then streams it out as a checkpoint with a
 * trailing CRC-32. Header, texts and costs are checked before the file replacement starts; rows
 * are checked piece by piece as they stream, and a bad one stops the write by an exception that is
 * turned into a returned failure. ChecksummedWriter sits between the layout code and the output,
 * so the checksum follows the bytes in the order they are written. That order must match
 * CheckpointReader's reads.
 */
#include "io/checkpoint/CheckpointWriter.hpp"

#include <zlib.h>

#include <cstring>

#include "io/checkpoint/CheckpointContent.hpp"
#include "io/checkpoint/CheckpointFormat.hpp"
#include "io/files/ReplaceFile.hpp"

namespace fuzzytune {

namespace {
// A row the reader would refuse, found while the rows stream out.
struct UnreadableRow {
    std::string what;
};

// Writes pieces through the replaced file's buffer and keeps the CRC-32 of all of them.
class ChecksummedWriter {
public:
    explicit ChecksummedWriter(ContentWriter& out) : out_(out), crc_(::crc32_z(0, nullptr, 0)) {}

    // The other writers here end in this one, so the checksum covers whatever they put out.
    void bytes(const void* data, std::size_t size) {
        crc_ = ::crc32_z(crc_, static_cast<const Bytef*>(data), size);
        out_.write(data, size);
    }
    // Lowest byte first whatever the host's order: 0x01020304 goes out as 04 03 02 01, which the
    // reader's u32_at puts together again.
    void u32(std::uint32_t value) {
        unsigned char b[4];
        for (int i = 0; i < 4; ++i) {
            b[i] = static_cast<unsigned char>(value >> (8 * i));
        }
        bytes(b, sizeof b);
    }
    void i32(int value) { u32(static_cast<std::uint32_t>(value)); }
    void u64(std::uint64_t value) {
        unsigned char b[8];
        for (int i = 0; i < 8; ++i) {
            b[i] = static_cast<unsigned char>(value >> (8 * i));
        }
        bytes(b, sizeof b);
    }
    // Copies the bits without converting them, so the reader gets back the very same double,
    // including an infinity.
    void f64(double value) {
        std::uint64_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        u64(bits);
    }
    void rows(const ParameterSet* rows, std::size_t count) {
        // Pieces small enough to stay in cache between the check, the checksum and the write.
        constexpr std::size_t kPieceRows = (1 << 20) / kCheckpointRowSize;
        for (std::size_t done = 0; done < count; done += kPieceRows) {
            const std::size_t n = count - done < kPieceRows ? count - done : kPieceRows;
            // The whole piece is checked before its first row is written. With 5957 rows to a
            // piece, a fault in row 6000 is found after the first piece has gone out, which is why
            // it has to abandon the write by throwing.
            for (std::size_t r = done; r < done + n; ++r) {
                const std::string fault = checkpoint_row_fault(rows[r]);
                if (!fault.empty()) {
                    throw UnreadableRow{"row " + std::to_string(r) + " " + fault};
                }
            }
            for (std::size_t r = done; r < done + n; ++r) {
                if (kHostIsLittleEndian) {
                    // The row's memory already has the file's layout here, 22 doubles in 176
                    // bytes; the other branch yields the same bytes one value at a time.
                    bytes(rows[r].data(), kCheckpointRowSize);
                } else {
                    for (std::size_t k = 0; k < kCheckpointRowWidth; ++k) {
                        f64(rows[r][k]);
                    }
                }
            }
        }
    }
    std::uint32_t crc() const { return static_cast<std::uint32_t>(crc_); }

private:
    ContentWriter& out_;
    uLong crc_;
};

MaybeFailure write_all(const std::string& path, const CheckpointState& state) {
    return replace_file(
        path,
        [&](ContentWriter& out) {
            ChecksummedWriter w(out);
            w.bytes(kCheckpointTag, sizeof kCheckpointTag);
            const bool training = !state.training.empty();
            // True when the header has the extra lengths, which is also the case for the genetic
            // algorithm with a training text. Its method text is then empty and written with
            // length 0, and the version is 3.
            const bool search = !state.run.method.empty() || training;
            w.u32(training ? kTrainingCheckpointVersion : search ? kSearchCheckpointVersion : kCheckpointVersion);
            w.i32(state.run.settings.pop_size);
            w.i32(state.run.settings.mutation);
            w.i32(state.run.settings.new_pop);
            w.i32(state.run.settings.iteration);
            w.u32(state.run.seed);
            w.u32(state.run.random_state);
            w.f64(state.run.mutation_step);
            // These casts lose nothing: write_checkpoint has already held generations and rows to
            // the int settings and the folder to less than PATH_MAX.
            w.u32(static_cast<std::uint32_t>(state.run.best_costs.size()));
            w.u32(static_cast<std::uint32_t>(state.folder.size()));
            w.u32(static_cast<std::uint32_t>(state.run.row_count));
            if (search) {
                // The reader takes these lengths by position, method, state and then training,
                // though the training text itself is written before the state.
                w.u32(static_cast<std::uint32_t>(state.run.method.size()));
                w.u32(static_cast<std::uint32_t>(state.run.method_state.size()));
            }
            if (training) {
                w.u32(static_cast<std::uint32_t>(state.training.size()));
            }
            w.bytes(state.folder.data(), state.folder.size());
            if (search) {
                w.bytes(state.run.method.data(), state.run.method.size());
            }
            if (training) {
                w.bytes(state.training.data(), state.training.size());
            }
            for (double cost : state.run.best_costs) {
                w.f64(cost);
            }
            w.rows(state.run.rows, state.run.row_count);
            if (search) {
                w.bytes(state.run.method_state.data(), state.run.method_state.size());
            }
            // The value is fixed before it is written, so the stored checksum covers what precedes
            // it and not itself.
            const std::uint32_t crc = w.crc();
            w.u32(crc);
        },
        ReplaceOptions{true});
}

}  // namespace

MaybeFailure write_checkpoint(const std::string& path, const CheckpointState& state) {
    // What the reader would refuse is not written: the previous checkpoint stays.
    const auto unreadable = [&path](const std::string& fault) {
        return Failure(kExitIo, "cannot write '" + path + "': the checkpoint would not read back: " + fault);
    };
    // Whether rows are expected depends on the method text alone, as in the reader. A training
    // text by itself does not make the run a library method's, so its rows must still match
    // pop_size.
    std::string fault = checkpoint_header_fault(state.run.settings, !state.run.method.empty(), state.run.best_costs.size(),
                                                state.folder.size(), state.run.row_count, state.run.mutation_step);
    if (fault.empty()) {
        fault = checkpoint_text_fault(state.run.method.size(), state.training.size());
    }
    if (fault.empty()) {
        fault = checkpoint_folder_fault(state.folder);
    }
    // The loop ends at the first fault, and does not start when an earlier check has found one.
    for (std::size_t g = 0; g < state.run.best_costs.size() && fault.empty(); ++g) {
        const std::string cost = checkpoint_cost_fault(state.run.best_costs[g]);
        if (!cost.empty()) {
            fault = "the best cost of generation " + std::to_string(g) + " is " + cost;
        }
    }
    if (!fault.empty()) {
        return unreadable(fault);
    }
    // Rows are not checked beforehand, which would mean a second pass over them; the fault thrown
    // from the middle of the stream gets the same wording as the early ones.
    try {
        return write_all(path, state);
    } catch (const UnreadableRow& row) {
        return unreadable(row.what);
    }
}

}  // namespace fuzzytune
