// libFuzzer target: arbitrary bytes as the answers to the dialogue (four integers, then the
// folder). The reader must never crash, hang or read out of bounds.
#include <cstdint>
#include <cstdio>
#include <string>

#include "app/Dialogue.hpp"
#include "base/Failure.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;  // a memory stream needs at least one byte
    }
    std::string bytes(reinterpret_cast<const char*>(data), size);
    std::FILE* in = fmemopen(bytes.data(), bytes.size(), "r");
    if (in == nullptr) {
        return 0;
    }
    try {
        for (const char* setting : {"pop_size", "mutation", "new_pop", "iteration"}) {
            fuzzytune::getint(in, setting);
        }
        const std::string folder = fuzzytune::read_folder_token(in);
        // A token is never empty and holds neither white space nor NUL bytes.
        if (folder.empty() || folder.find_first_of(std::string(" \t\n\v\f\r\0", 7)) != std::string::npos) {
            __builtin_trap();
        }
    } catch (const fuzzytune::Failure& failure) {
        if (failure.status() != fuzzytune::kExitUsage) {
            __builtin_trap();
        }
    }
    std::fclose(in);
    return 0;
}
