#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

#include "io/checkpoint/CheckpointState.hpp"

namespace fuzzytune {

// Reads a checkpoint in two steps, so the rows can go straight into storage sized from the
// settings: the constructor reads and checks everything before the rows, `read_rows` the
// rows and the checksum. Every fault throws Failure (exit status 2) naming the file and what
// is wrong: a missing or unreadable file or one that is not regular, another format or
// version, a size that does not match the header (truncated or damaged), counts or settings
// the header cannot hold, a wrong checksum, content no run leaves behind
// (io/checkpoint/CheckpointContent.hpp).
class CheckpointReader {
public:
    explicit CheckpointReader(std::string path);
    CheckpointReader(const CheckpointReader&) = delete;
    CheckpointReader& operator=(const CheckpointReader&) = delete;

    // Everything but the rows (`rows` is null; `row_count` is what the file holds).
    const CheckpointState& state() const { return state_; }

    // Fills `rows` (state().row_count of them), then a library method's saved state, and
    // checks the checksum and the file's end.
    void read_rows(ParameterSet* rows);

private:
    [[noreturn]] void refuse(const std::string& what) const;
    void read(void* data, std::size_t size);

    std::string path_;
    struct Closer {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::unique_ptr<std::FILE, Closer> file_;  // closed also when the constructor refuses
    unsigned long crc_;                        // zlib's running CRC-32
    std::uint32_t state_length_ = 0;
    std::string content_fault_;  // told once the checksum has been checked
    CheckpointState state_;
};

}  // namespace fuzzytune
