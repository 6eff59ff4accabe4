#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "io/controller/ControllerDocument.hpp"
#include "io/files/ReplaceFile.hpp"
#include "io/files/WriteThrottle.hpp"
#include "tuner/GenerationSink.hpp"
#include "tuner/ParetoFront.hpp"

namespace fuzzytune {

constexpr const char* kFrontFormat = "fuzzytune-front";
constexpr int kFrontVersion = 1;

// The front as a JSON document: "format", "version", "generation", "objectives" (their texts),
// "reference" (the reference point), "hypervolume" (the latest), "knee" (the entry the best row
// is) and "entries", each {"objective_values": [...], "controller": a controller document of
// the entry's row, as --best writes one}. `base` gives the controller documents' seed,
// settings, method and training. Every number reads back to the same bits.
[[nodiscard]] std::string front_json(const ParetoFront& front, const ControllerDocument& base, int generation);

// Entry `index` of the front file at `path` as a controller document. Throws Failure (exit
// status 2) naming the file for one that is not a front file or has no such entry.
[[nodiscard]] ControllerDocument read_front_entry(const std::string& path, long index);

// A controller named as FILE#K, entry K of a front file: FILE and K when `name` ends in '#'
// and digits and is not itself a file's name, else nothing.
[[nodiscard]] std::optional<std::pair<std::string, long>> front_entry_name(const std::string& name);

// --front: the run's front, replaced as a whole file as --best is (after the first generation,
// then at most once a second, and at the end). A failure is reported once on `err`.
class FrontFileSink : public GenerationSink {
public:
    FrontFileSink(std::string path, const Settings& settings, std::uint32_t seed, std::FILE* err,
                  std::optional<std::string> method, const TrainingPlan* training);

    void generation_done(const GenerationRecord& record) override;
    void run_ended(const RunEnd& end) override;

private:
    void write();

    ReplacedFile file_;
    WriteThrottle throttle_;
    ControllerDocument base_;
    const ParetoFront* front_ = nullptr;
    int generation_ = -1;
};

}  // namespace fuzzytune
