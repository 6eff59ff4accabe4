// libFuzzer target: arbitrary bytes as a controller file, in whichever form they look like.
// The readers must never crash, hang, overflow the stack or throw anything but a refusal
// (exit status 2, a one-line message naming the file); and what they accept must write out
// as JSON that reads back to the same bits, and as C.
#include <cstdint>
#include <cstring>
#include <string>

#include "base/Failure.hpp"
#include "io/controller/ControllerDocument.hpp"
#include "io/export/ExportFormat.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        const fuzzytune::ControllerDocument document = fuzzytune::parse_controller(text, "fuzz");
        if (!fuzzytune::controller_fault(document).empty()) {
            __builtin_trap();
        }
        const fuzzytune::ControllerDocument back =
            fuzzytune::parse_controller(fuzzytune::controller_json(document), "again");
        for (int k = 0; k < fuzzytune::kBreakpointCount; ++k) {
            if (std::memcmp(&back.row[k], &document.row[k], sizeof(double)) != 0) {
                __builtin_trap();
            }
        }
        if (back.generation != document.generation || back.seed != document.seed ||
            back.settings.has_value() != document.settings.has_value()) {
            __builtin_trap();
        }
        static_cast<void>(fuzzytune::find_export_format("C")->text(document));
    } catch (const fuzzytune::Failure& failure) {
        const std::string message = failure.what();
        if (failure.status() != fuzzytune::kExitUsage || message.rfind("controller file 'fuzz': ", 0) != 0 ||
            message.find_first_of(std::string("\n\r\0", 3)) != std::string::npos) {
            __builtin_trap();
        }
    }
    return 0;
}
