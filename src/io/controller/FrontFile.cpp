/*
 * Writes a Pareto front as one JSON file and reads single controllers back out of it. front_json
 * wraps a controller document around each entry, read_front_entry picks one by index and leaves
 * its content to parse_controller, and front_entry_name splits the "path#index" form that names
 * such an entry. The sink remembers the newest front and writes it when the throttle allows and at
 * the end of the run.
 */
#include "io/controller/FrontFile.hpp"

#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "base/Failure.hpp"
#include "io/files/InputFile.hpp"
#include "io/json/StrictJson.hpp"

namespace fuzzytune {

namespace {
using Json = nlohmann::ordered_json;

constexpr std::size_t kMaxFrontFileSize = 256u << 20;
// The front, an entry, its controller, the training in it and what that nests: deeper than
// any front file is.
constexpr int kMaxFrontDepth = 32;
}  // namespace

std::string front_json(const ParetoFront& front, const ControllerDocument& base, int generation) {
    Json j;
    j["format"] = kFrontFormat;
    j["version"] = kFrontVersion;
    j["generation"] = generation;
    Json texts = Json::array();
    if (base.training) {
        for (const StatedObjective& stated : base.training->objectives) {
            texts.push_back(stated.text);
        }
    }
    j["objectives"] = std::move(texts);
    j["reference"] = front.reference();
    // The last hypervolume is the one written, or 0 when there is none yet.
    j["hypervolume"] = front.hypervolumes().empty() ? 0.0 : front.hypervolumes().back();
    j["knee"] = front.knee();
    Json entries = Json::array();
    for (const FrontEntry& entry : front.entries()) {
        // Seed, settings, method and training are shared by the whole run, so they come from the
        // copy of base; only the row and the generation are set per entry.
        ControllerDocument document = base;
        document.row = entry.row;
        document.generation = generation;
        Json values = Json::array();
        for (int k = 0; k < front.count(); ++k) {
            const double v = entry.objectives[static_cast<std::size_t>(k)];
            // JSON cannot hold infinity or NaN; null keeps the place, so values still line up with
            // the objectives by position.
            values.push_back(std::isfinite(v) ? Json(v) : Json(nullptr));
        }
        entries.push_back({{"objective_values", std::move(values)}, {"controller", Json::parse(controller_json(document))}});
    }
    j["entries"] = std::move(entries);
    return j.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

ControllerDocument read_front_entry(const std::string& path, long index) {
    const std::string text = read_input_file(path, "front file", kMaxFrontFileSize);
    const std::string name = "front file '" + path + "'";
    Json j;
    StrictJson rules(kMaxFrontDepth);
    const Json::parser_callback_t check = [&](int depth, Json::parse_event_t event, Json& parsed) {
        if (const std::string fault = rules.check(depth, event, parsed); !fault.empty()) {
            throw Failure(kExitUsage, name + ": " + fault);
        }
        return true;
    };
    try {
        j = Json::parse(text, check);
    } catch (const Json::exception& error) {
        throw Failure(kExitUsage, name + ": malformed JSON: " + error.what());
    }
    // find is called only on an object, and the short-circuit tests below keep the iterator from
    // being used unless it points at a string.
    const auto format = j.is_object() ? j.find("format") : j.end();
    if (!j.is_object() || format == j.end() || !format->is_string() || format->get<std::string>() != kFrontFormat) {
        throw Failure(kExitUsage, name + ": not a front file (its \"format\" is not \"" + kFrontFormat + "\")");
    }
    const auto entries = j.find("entries");
    if (entries == j.end() || !entries->is_array()) {
        throw Failure(kExitUsage, name + ": \"entries\" needs a list");
    }
    // The negative test must come first: cast to an unsigned size, -1 would be a huge number.
    // Valid indices run from 0 to the size less one.
    if (index < 0 || static_cast<std::size_t>(index) >= entries->size()) {
        throw Failure(kExitUsage, name + ": no entry " + std::to_string(index) + " (it has " +
                                      std::to_string(entries->size()) + ", from 0)");
    }
    const Json& entry = (*entries)[static_cast<std::size_t>(index)];
    if (!entry.is_object() || entry.find("controller") == entry.end()) {
        throw Failure(kExitUsage, name + ": entry " + std::to_string(index) + " has no \"controller\"");
    }
    // The name handed on makes later messages point at the entry, as in "run.json#3".
    return parse_controller(entry["controller"].dump(), path + "#" + std::to_string(index));
}

// Splits at the last "#", so the path may contain others: "a#b#12" gives "a#b" and 12. Without a
// number after it, the name is an ordinary path.
std::optional<std::pair<std::string, long>> front_entry_name(const std::string& name) {
    const std::size_t hash = name.rfind('#');
    // At most nine digits pass, so the index stays at or below 999999999 and fits a long even
    // where that has 32 bits.
    if (hash == std::string::npos || hash + 1 == name.size() || hash + 10 < name.size()) {
        return std::nullopt;
    }
    long index = 0;
    for (std::size_t i = hash + 1; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') {
            return std::nullopt;
        }
        index = index * 10 + (name[i] - '0');
    }
    struct stat status {};
    // An existing file whose full name ends like this takes precedence and is treated as a plain
    // path.
    if (::stat(name.c_str(), &status) == 0) {
        return std::nullopt;
    }
    return std::make_pair(name.substr(0, hash), index);
}

FrontFileSink::FrontFileSink(std::string path, const Settings& settings, std::uint32_t seed, std::FILE* err,
                             std::optional<std::string> method, const TrainingPlan* training)
    : file_(std::move(path), "front file", "", err) {
    base_.seed = seed;
    base_.settings = settings;
    base_.method = std::move(method);
    if (training != nullptr) {
        base_.training = *training;
    }
}

void FrontFileSink::generation_done(const GenerationRecord& record) {
    // Remembered even when the throttle holds the write back, so that run_ended can still write
    // the last generation.
    front_ = record.front;
    generation_ = record.generation;
    if (throttle_.due()) {
        throttle_.wrote();
        write();
    }
}

void FrontFileSink::run_ended(const RunEnd&) {
    if (generation_ >= 0) {
        write();
    }
}

void FrontFileSink::write() {
    // A record may come without a front; then the file is left as it is.
    if (front_ != nullptr) {
        file_.replace(front_json(*front_, base_, generation_));
    }
}

}  // namespace fuzzytune
