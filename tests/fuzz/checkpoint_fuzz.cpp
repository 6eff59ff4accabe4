// libFuzzer target: arbitrary bytes as a checkpoint file, read as resuming reads it. Each
// input is read twice: as it is, and with its last four bytes made the checksum of the rest,
// so that the checks behind the checksum are reached too. The reader must never crash, hang,
// read out of bounds or allocate more than the file holds; a refusal is exit status 2 with
// a one-line message naming the file; and what it accepts, written again, is the same bytes.
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/Failure.hpp"
#include "io/checkpoint/CheckpointReader.hpp"
#include "io/checkpoint/CheckpointWriter.hpp"

namespace {
const std::string& scratch() {
    static const std::string folder = [] {
        std::string pattern = (access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + std::string("/ckfuzz-XXXXXX");
        if (mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        return pattern;
    }();
    return folder;
}

std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void read_back(const std::string& bytes) {
    const std::string path = scratch() + "/in.ckpt";
    {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }
    try {
        fuzzytune::CheckpointReader reader(path);
        std::vector<fuzzytune::ParameterSet> rows(reader.state().run.row_count);
        reader.read_rows(rows.data());
        fuzzytune::CheckpointState state = reader.state();
        state.run.rows = rows.data();
        const std::string again = scratch() + "/again.ckpt";
        if (fuzzytune::write_checkpoint(again, state) || contents(again) != bytes) {
            __builtin_trap();
        }
    } catch (const fuzzytune::Failure& failure) {
        const std::string message = failure.what();
        if (failure.status() != fuzzytune::kExitUsage || message.rfind("checkpoint '" + path + "' ", 0) != 0 ||
            message.find_first_of(std::string("\n\r\0", 3)) != std::string::npos) {
            __builtin_trap();
        }
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    read_back(bytes);
    if (bytes.size() >= 4) {
        const auto crc = static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size() - 4)));
        for (std::size_t i = 0; i < 4; ++i) {
            bytes[bytes.size() - 4 + i] = static_cast<char>(crc >> (8 * i) & 0xff);
        }
        read_back(bytes);
    }
    return 0;
}
