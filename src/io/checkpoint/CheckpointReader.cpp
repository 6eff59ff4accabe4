/*
 * Loads a checkpoint in file order while keeping a running CRC-32 of the bytes taken through
 * `read`. The constructor opens the file, proves its tag, version and size, and loads what
 * precedes the rows; `read_rows` then continues from the same stream position, so it must be
 * called once, after construction. Faults of shape are thrown at once, while faults of content
 * wait in `content_fault_` until the checksum has been compared. Until `read_rows` returns, what
 * `state()` shows has not been confirmed by the checksum.
 */
#include "io/checkpoint/CheckpointReader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>

#include "base/Failure.hpp"
#include "io/checkpoint/CheckpointContent.hpp"
#include "io/checkpoint/CheckpointFormat.hpp"

namespace fuzzytune {

namespace {
// Builds the value from single bytes, lowest first, so it works on a host of either byte order and
// at any alignment. The bytes 04 03 02 01 give 0x01020304. Each byte is widened before its shift,
// because shifting a promoted int by 24 could reach the sign bit.
std::uint32_t u32_at(const unsigned char* b) {
    return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
           static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

std::uint64_t u64_at(const unsigned char* b) {
    return static_cast<std::uint64_t>(u32_at(b)) | static_cast<std::uint64_t>(u32_at(b + 4)) << 32;
}

// The bits are copied, not converted, so infinities and NaNs come through as they were stored.
double f64_at(const unsigned char* b) {
    const std::uint64_t bits = u64_at(b);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::string hex(std::uint32_t value) {
    // Two characters for "0x", eight digits and the terminating NUL make 11.
    char text[11];
    std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(value));
    return text;
}
}  // namespace

CheckpointReader::CheckpointReader(std::string path)
    : path_(std::move(path)), crc_(::crc32_z(0, nullptr, 0)) {
    // Not blocking: a FIFO nobody writes to would hold the open for ever. It is refused below,
    // by what the descriptor is, so that no swap after a check can slip another file in.
    const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        refuse(std::string("cannot be opened: ") + std::strerror(errno));
    }
    file_.reset(::fdopen(fd, "rb"));
    if (!file_) {
        // No stream owns the descriptor yet, so it is closed by hand, and errno is saved first
        // because close may change it. Past this point `file_` closes it, also when a later check
        // throws.
        const int error = errno;
        ::close(fd);
        refuse(std::string("cannot be opened: ") + std::strerror(error));
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        refuse(std::string("cannot be read: ") + std::strerror(errno));
    }
    if (!S_ISREG(info.st_mode)) {
        refuse("is not a regular file");
    }
    const auto file_size = static_cast<std::uint64_t>(info.st_size);

    // The tag is checked first, so that another file is not called a truncated checkpoint.
    unsigned char header[kCheckpointHeaderSize];
    // Only bytes the file has are asked for, so a short file gets the message about truncation and
    // not one about a failed read.
    const std::size_t present =
        file_size < kCheckpointHeaderSize ? static_cast<std::size_t>(file_size) : kCheckpointHeaderSize;
    read(header, present);
    // A file shorter than the tag is compared over the bytes it has. An empty file therefore
    // matches, and is refused as truncated just below.
    const std::size_t tag_present = present < sizeof kCheckpointTag ? present : sizeof kCheckpointTag;
    if (std::memcmp(header, kCheckpointTag, tag_present) != 0) {
        refuse("is not a fuzzytune checkpoint (its first bytes are not the checkpoint tag)");
    }
    if (present < kCheckpointHeaderSize) {
        refuse("is truncated: " + std::to_string(file_size) + " bytes, shorter than its header (" +
               std::to_string(kCheckpointHeaderSize) + " bytes)");
    }
    const unsigned char* field = header + sizeof kCheckpointTag;
    // Each call moves `field` on by four bytes, so the order of the statements below is the order
    // of the fields in the file.
    const auto next_u32 = [&] {
        const std::uint32_t value = u32_at(field);
        field += 4;
        return value;
    };
    const std::uint32_t version = next_u32();
    if (version != kCheckpointVersion && version != kSearchCheckpointVersion && version != kTrainingCheckpointVersion) {
        refuse("has format version " + std::to_string(version) + "; this program reads versions " +
               std::to_string(kCheckpointVersion) + ", " + std::to_string(kSearchCheckpointVersion) + " and " +
               std::to_string(kTrainingCheckpointVersion));
    }
    // The four settings are stored as 32-bit patterns; an iteration count of 2^31 or more turns
    // negative here and is refused by checkpoint_header_fault.
    state_.run.settings.pop_size = static_cast<int>(next_u32());
    state_.run.settings.mutation = static_cast<int>(next_u32());
    state_.run.settings.new_pop = static_cast<int>(next_u32());
    state_.run.settings.iteration = static_cast<int>(next_u32());
    state_.run.seed = next_u32();
    state_.run.random_state = next_u32();
    state_.run.mutation_step = f64_at(field);
    field += 8;
    const std::uint32_t generations = next_u32();
    const std::uint32_t folder_length = next_u32();
    const std::uint32_t row_count = next_u32();
    std::uint32_t method_length = 0;
    std::uint32_t state_length = 0;
    std::uint32_t training_length = 0;
    // The sum is made in 64 bits, where 32-bit counts cannot overflow it. A version 1 file with a
    // 10-byte folder, 3 generations and 2 rows takes 56 + 10 + 24 + 352 + 4 = 446 bytes.
    std::uint64_t expected = checkpoint_size(folder_length, generations, row_count);
    if (version != kCheckpointVersion) {
        const std::size_t header_size =
            version == kSearchCheckpointVersion ? kSearchCheckpointHeaderSize : kTrainingCheckpointHeaderSize;
        if (file_size < header_size) {
            refuse("is truncated: " + std::to_string(file_size) + " bytes, shorter than its header (" +
                   std::to_string(header_size) + " bytes)");
        }
        // Version 2 fills 8 of these bytes and version 3 all 12. The order is method, state,
        // training, so the first two lengths sit at the same place in both versions.
        unsigned char lengths[12];
        read(lengths, header_size - kCheckpointHeaderSize);
        method_length = u32_at(lengths);
        state_length = u32_at(lengths + 4);
        if (version == kTrainingCheckpointVersion) {
            training_length = u32_at(lengths + 8);
            expected = training_checkpoint_size(folder_length, method_length, training_length, generations, row_count,
                                                state_length);
        } else {
            expected = search_checkpoint_size(folder_length, method_length, generations, row_count, state_length);
        }
    }

    // Sizes are checked against the file before anything is allocated from them.
    if (file_size != expected) {
        refuse(std::string(file_size < expected ? "is truncated or damaged" : "is damaged") + ": " +
               std::to_string(file_size) + " bytes, its header calls for " + std::to_string(expected));
    }
    // Then against the header's own settings: every count is bounded by both before anything
    // is allocated from it.
    const std::string header_fault = checkpoint_header_fault(state_.run.settings, method_length > 0, generations,
                                                             folder_length, row_count, state_.run.mutation_step);
    if (!header_fault.empty()) {
        refuse("is damaged: " + header_fault);
    }
    if (const std::string text_fault = checkpoint_text_fault(method_length, training_length); !text_fault.empty()) {
        refuse("is damaged: " + text_fault);
    }
    // From here the order of the reads is the file's own order: folder, method text, training
    // text, costs. Moving one of them would shift everything after it.
    state_.run.row_count = row_count;
    state_.folder.resize(folder_length);
    read(state_.folder.data(), folder_length);
    // Kept for read_rows and not refused here, because the checksum that tells damage from odd
    // content is at the end of the file.
    if (const std::string folder_fault = checkpoint_folder_fault(state_.folder); !folder_fault.empty()) {
        content_fault_ = "is damaged: " + folder_fault;
    }
    state_.run.method.resize(method_length);
    read(state_.run.method.data(), method_length);
    state_.training.resize(training_length);
    read(state_.training.data(), training_length);
    // The saved state comes after the rows, so its length is remembered for read_rows.
    state_length_ = state_length;
    state_.run.best_costs.resize(generations);
    for (std::size_t g = 0; g < state_.run.best_costs.size(); ++g) {
        unsigned char b[8];
        read(b, sizeof b);
        state_.run.best_costs[g] = f64_at(b);
        const std::string cost_fault = checkpoint_cost_fault(state_.run.best_costs[g]);
        // The first fault found is the one reported. Later costs are still read, as the checksum
        // needs their bytes.
        if (content_fault_.empty() && !cost_fault.empty()) {
            content_fault_ = "is damaged: the best cost of generation " + std::to_string(g) + " is " + cost_fault;
        }
    }
}

void CheckpointReader::refuse(const std::string& what) const {
    throw Failure(kExitUsage, "checkpoint '" + path_ + "' " + what);
}

// The one way bytes enter the checksum, so anything read past it would make the final comparison
// fail. A short read without a stream error means the file shrank after its size was taken, since
// that size had matched the header.
void CheckpointReader::read(void* data, std::size_t size) {
    if (size > 0 && std::fread(data, 1, size, file_.get()) != size) {
        refuse(std::ferror(file_.get()) ? std::string("cannot be read: ") + std::strerror(errno)
                                        : std::string("ended early (it changed while being read)"));
    }
    crc_ = ::crc32_z(crc_, static_cast<const Bytef*>(data), size);
}

// The caller must provide room for state().row_count rows; with a count of 0 the pointer is not
// used. Rows go straight into that storage and may already be filled when a fault is thrown, so
// they are to be used only after a normal return.
void CheckpointReader::read_rows(ParameterSet* rows) {
    // A piece holds 1048576 / 176 = 5957 whole rows. For 6000 rows the loop runs twice, with n =
    // 5957 and then n = 43.
    constexpr std::size_t kPieceRows = (1 << 20) / kCheckpointRowSize;
    for (std::size_t done = 0; done < state_.run.row_count; done += kPieceRows) {
        const std::size_t n = state_.run.row_count - done < kPieceRows ? state_.run.row_count - done : kPieceRows;
        for (std::size_t r = done; r < done + n; ++r) {
            read(rows[r].data(), kCheckpointRowSize);
        }
        // Each piece is put in the host's order and checked while it is still in cache.
        for (std::size_t r = done; r < done + n; ++r) {
            // The checksum was taken over the bytes as the file has them, so swapping them in
            // place afterwards does not disturb it.
            if (!kHostIsLittleEndian) {
                for (std::size_t k = 0; k < kCheckpointRowWidth; ++k) {
                    double& value = rows[r][k];
                    unsigned char b[8];
                    std::memcpy(b, &value, sizeof b);
                    value = f64_at(b);
                }
            }
            if (content_fault_.empty()) {
                const std::string row_fault = checkpoint_row_fault(rows[r]);
                if (!row_fault.empty()) {
                    content_fault_ = "is damaged: row " + std::to_string(r) + " " + row_fault;
                }
            }
        }
    }
    if (state_length_ > 0) {
        state_.run.method_state.resize(state_length_);
        read(state_.run.method_state.data(), state_length_);
    }
    // Taken before the stored checksum is read, because `read` adds those four bytes to `crc_` as
    // well.
    const auto computed = static_cast<std::uint32_t>(crc_);
    unsigned char b[kCheckpointCrcSize];
    read(b, sizeof b);
    const std::uint32_t stored = u32_at(b);
    if (stored != computed) {
        refuse("is damaged: its checksum is " + hex(stored) + ", its contents give " + hex(computed));
    }
    // One more byte here means the file grew after its size was compared with the header.
    if (std::fgetc(file_.get()) != EOF) {
        refuse("ended late (it changed while being read)");
    }
    // A damaged file is called damaged by its checksum first; what is left is a file made or
    // edited to hold what no run leaves behind.
    if (!content_fault_.empty()) {
        refuse(content_fault_);
    }
}

}  // namespace fuzzytune
