#pragma once

#include <cstdint>
#include <string>

#include "io/controller/ControllerDocument.hpp"
#include "io/export/ExportFormat.hpp"
#include "tuner/GenerationSink.hpp"
#include "tuner/Settings.hpp"

namespace fuzzytune {

// Where an exported controller comes from, for the file's top comment: "cost 311.959450, seed
// 1, generation 19", "not recorded" for what the document does not know.
[[nodiscard]] std::string export_origin(const ControllerDocument& document);

// Writes `document` in `format` to `path`, replacing the file whole; throws Failure (exit
// status 1) naming the export with the path and the system's reason, or what in the document
// would keep the file from being written.
void write_export(const ExportFormat& format, const std::string& path, const ControllerDocument& document);

// What keeps `document` from being written in `format` beyond what controller_fault says (for
// a format that states its ranges, a range of no finite width), or "".
[[nodiscard]] std::string export_fault(const ExportFormat& format, const ControllerDocument& document);

// Whether `format` writes a controller of `structure`: as its `refuses` says (the
// interchange formats), else the breakpoints, and the linear references where it says so
// (the C export, double).
[[nodiscard]] bool writes_structure(const ExportFormat& format, const ControllerStructure& structure);

// Why `format` does not write `structure`, in messages.
[[nodiscard]] std::string structure_refusal(const ExportFormat& format, const ControllerStructure& structure);

// The final best row in an export format (--export-c and the like), written once when the run
// ends, also when it was stopped; nothing when no generation finished. A failure throws
// Failure (exit status 1): the file is what the run was for.
class ExportSink : public GenerationSink {
public:
    // `structure`: the run's controller structure, which its rows are of.
    ExportSink(const ExportFormat& format, std::string path, const Settings& settings, std::uint32_t seed,
               const ControllerStructure& structure = default_structure());

    void take_up(const GenerationRecord& record) override { generation_done(record); }
    void generation_done(const GenerationRecord& record) override;
    void run_ended(const RunEnd& end) override;

private:
    const ExportFormat& format_;
    std::string path_;
    ControllerDocument document_;
};

}  // namespace fuzzytune
