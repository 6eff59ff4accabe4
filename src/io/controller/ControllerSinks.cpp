/*
 * Keeps the latest best row of a run in a document and writes it out as the run goes on. Each
 * record updates the document; the throttle decides whether the file follows, and the end of the
 * run writes what it held back.
 */
#include "io/controller/ControllerSinks.hpp"

#include "base/Failure.hpp"

namespace fuzzytune {

namespace {
ControllerDocument run_document(const Settings& settings, std::uint32_t seed) {
    ControllerDocument document;
    document.seed = seed;
    document.settings = settings;
    return document;
}

void take(ControllerDocument& document, const GenerationRecord& record) {
    document.row = record.best;
    document.generation = record.generation;
}
}  // namespace

BestFileSink::BestFileSink(std::string path, const Settings& settings, std::uint32_t seed, std::FILE* err,
                           std::optional<std::string> method, const TrainingPlan* training)
    : file_(std::move(path), "controller file", "", err), document_(run_document(settings, seed)) {
    document_.method = std::move(method);
    if (training != nullptr) {
        document_.training = *training;
        // The row is laid out by the plan's structure, so the document must name the same one.
        document_.structure = training->structure;
    }
}

void BestFileSink::generation_done(const GenerationRecord& record) {
    take(document_, record);
    if (throttle_.due()) {
        // Marked before writing, so a failed attempt also waits its turn.
        throttle_.wrote();
        write();
    }
}

void BestFileSink::run_ended(const RunEnd&) {
    // Set only by a record.
    if (document_.generation) {
        write();
    }
}

void BestFileSink::write() {
    const std::string fault = controller_fault(document_);
    if (!fault.empty()) {
        file_.fail(Failure(kExitIo, "cannot write '" + file_.path() + "': the controller would not read back: " + fault));
        return;
    }
    file_.replace(controller_json(document_));
}

}  // namespace fuzzytune
