#pragma once

#include <cstddef>
#include <cstdint>

#include "fuzzy/ParameterSet.hpp"

namespace fuzzytune {

// The checkpoint file layout, little-endian throughout (docs/checkpoint.md):
//   tag (8 bytes), version (u32), pop_size, mutation, new_pop, iteration (i32 each), seed,
//   random state (u32 each), mutation step (f64), generations done, folder length,
//   row count (u32 each) -- then the folder's bytes, one f64 best cost per generation,
//   22 f64 per row, and the CRC-32 of everything before it (u32).
// Version 2, for a run of one of the library's methods, adds method text length and state
// length (u32 each) to the header, the method text after the folder, and the method's saved
// state after the rows.
// Version 3, for a run scored over a scenario set or given a search box, has the method text,
// training text and state lengths (u32 each) in the header, then the folder, the method text
// (empty for the built-in GA), the training text, the costs, the rows (none for a library
// method), the method's state (none for the GA).
constexpr char kCheckpointTag[8] = {'F', 'Z', 'T', 'C', 'K', 'P', 'T', '\0'};
constexpr std::uint32_t kCheckpointVersion = 1;
constexpr std::uint32_t kSearchCheckpointVersion = 2;
constexpr std::uint32_t kTrainingCheckpointVersion = 3;
constexpr std::size_t kCheckpointHeaderSize = 8 + 4 + 4 * 4 + 4 + 4 + 8 + 4 + 4 + 4;
constexpr std::size_t kSearchCheckpointHeaderSize = kCheckpointHeaderSize + 4 + 4;
constexpr std::size_t kTrainingCheckpointHeaderSize = kCheckpointHeaderSize + 4 + 4 + 4;
// A row of the built-in GA's, the only rows a checkpoint holds: the breakpoints and the cost.
constexpr std::size_t kCheckpointRowWidth = static_cast<std::size_t>(row_width(kBreakpointCount));
constexpr std::size_t kCheckpointRowSize = kCheckpointRowWidth * sizeof(double);
constexpr std::size_t kCheckpointCrcSize = 4;

static_assert(kCheckpointRowWidth == 22, "rows are streamed as 22 packed doubles");
static_assert(sizeof(double) == 8, "costs and breakpoints are stored as 64-bit IEEE 754 values");

// Rows are streamed straight from memory where the host's byte order is the file's.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr bool kHostIsLittleEndian = true;
#else
constexpr bool kHostIsLittleEndian = false;
#endif

// The bytes a checkpoint of this shape takes, from the tag to the checksum.
constexpr std::uint64_t checkpoint_size(std::uint64_t folder_length, std::uint64_t generations,
                                        std::uint64_t rows) {
    return kCheckpointHeaderSize + folder_length + 8 * generations + kCheckpointRowSize * rows +
           kCheckpointCrcSize;
}

// The same for version 2.
constexpr std::uint64_t search_checkpoint_size(std::uint64_t folder_length, std::uint64_t method_length,
                                               std::uint64_t generations, std::uint64_t rows,
                                               std::uint64_t state_length) {
    return checkpoint_size(folder_length, generations, rows) + (kSearchCheckpointHeaderSize - kCheckpointHeaderSize) +
           method_length + state_length;
}

// The same for version 3.
constexpr std::uint64_t training_checkpoint_size(std::uint64_t folder_length, std::uint64_t method_length,
                                                 std::uint64_t training_length, std::uint64_t generations,
                                                 std::uint64_t rows, std::uint64_t state_length) {
    return checkpoint_size(folder_length, generations, rows) + (kTrainingCheckpointHeaderSize - kCheckpointHeaderSize) +
           method_length + training_length + state_length;
}

}  // namespace fuzzytune
