/*
 * Decides whether a controller can be written in a format, words the reason when it cannot, and
 * writes the file. write_export runs the checks in order, the controller itself, then its
 * structure, then the format's own faults and ranges, and produces the text only when they all
 * pass. ExportSink keeps the latest generation's best row during a run and hands it to
 * write_export at the end.
 */
#include "io/export/ExportSink.hpp"

#include "base/Failure.hpp"
#include "base/FixedFormat.hpp"
#include "fuzzy/ControllerStructures.hpp"
#include "io/export/CStructureExport.hpp"
#include "io/export/InterchangeRange.hpp"
#include "io/export/InterchangeStructure.hpp"
#include "io/files/ReplaceFile.hpp"

namespace fuzzytune {

std::string export_origin(const ControllerDocument& document) {
    const std::string unknown = "not recorded";
    return "cost " + format_fixed(document.row[kCostSlot]) + ", seed " +
           (document.seed ? std::to_string(*document.seed) : unknown) + ", generation " +
           (document.generation ? std::to_string(*document.generation) : unknown);
}

namespace {
// Compares addresses, not names: a structure counts as linear only if it is the very object
// find_structure returns.
bool is_linear(const ControllerStructure& structure) {
    return &structure == find_structure("pd") || &structure == find_structure("pd:force=own");
}
}  // namespace

bool writes_structure(const ExportFormat& format, const ControllerStructure& structure) {
    if (format.refuses != nullptr) {
        return format.refuses(structure).empty();
    }
    return &structure == &default_structure() || (is_linear(structure) && format.linear_structures) ||
           c_writes_structure(format, structure);
}

// Call this only where writes_structure is false; for a structure the format does write, the
// message would end without a reason. The cases run from the most specific to the general last
// one.
std::string structure_refusal(const ExportFormat& format, const ControllerStructure& structure) {
    if (format.refuses != nullptr) {
        return std::string("the ") + format.name + " export cannot write structure " + structure.name() + ": " +
               format.refuses(structure);
    }
    if (const std::string reason = c_structure_refusal(format, structure); !reason.empty()) {
        return std::string("the ") + format.name + " export cannot write structure " + structure.name() +
               " in fixed point: " + reason;
    }
    // Finds the listed format of the same name. For a C export in another number type that is the
    // double one, and if it can write the structure, the message points there. A listed format
    // finds itself and passes on.
    const ExportFormat* wider = find_export_format(format.name);
    if (wider != nullptr && wider != &format && writes_structure(*wider, structure)) {
        return std::string("the ") + format.name + " export writes structure " + structure.name() +
               " in double only (--c-type double): its file has no self-checked form in this type yet";
    }
    if (format.linear_refusal != nullptr && is_linear(structure)) {
        return std::string("the ") + format.name + " export cannot write structure " + structure.name() + ": " +
               format.linear_refusal;
    }
    return std::string("the ") + format.name + " export writes the breakpoints structure only, not structure " +
           structure.name();
}

std::string export_fault(const ExportFormat& format, const ControllerDocument& document) {
    if (!writes_structure(format, *document.structure)) {
        return structure_refusal(format, *document.structure);
    }
    // A format that measures its deviation states ranges, which must have a finite width: the
    // interchange formats those of the form they state of the structure.
    const std::string own = format.fault != nullptr ? format.fault(document) : "";
    // An exact format states no measured deviation, so its own fault is the whole answer; the
    // others go on to the range check.
    if (!own.empty() || format.exact) {
        return own;
    }
    return format.refuses != nullptr ? interchange_range_fault(document) : interchange_range_fault(document.row);
}

void write_export(const ExportFormat& format, const std::string& path, const ControllerDocument& document) {
    const std::string what = std::string(format.name) + " export";
    if (const std::string fault = controller_fault(document); !fault.empty()) {
        throw Failure(kExitIo, what + ": cannot write '" + path + "': the controller " + format.refusal + ": " + fault);
    }
    if (const std::string fault = export_fault(format, document); !fault.empty()) {
        throw Failure(kExitIo, what + ": cannot write '" + path + "': " + fault);
    }
    // The text is complete before replace_file is called, so an exception while producing it
    // leaves the file at `path` untouched.
    if (const MaybeFailure failure = replace_file(path, format.text(document))) {
        throw failure->within(what);
    }
}

// Keeps a reference to `format` and a pointer to `structure`, so both must outlive the sink. Row
// and generation are filled in later by generation_done.
ExportSink::ExportSink(const ExportFormat& format, std::string path, const Settings& settings, std::uint32_t seed,
                       const ControllerStructure& structure)
    : format_(format), path_(std::move(path)) {
    document_.structure = &structure;
    document_.seed = seed;
    document_.settings = settings;
}

// Each call overwrites the one before, so at the end the row is that of the last finished
// generation.
void ExportSink::generation_done(const GenerationRecord& record) {
    document_.row = record.best;
    document_.generation = record.generation;
}

void ExportSink::run_ended(const RunEnd&) {
    // The generation doubles as the mark that a row has been stored.
    if (document_.generation) {
        write_export(format_, path_, document_);
    }
}

}  // namespace fuzzytune
