/*
 * Loads scenarios from a JSON file and turns every fault into a message that says where it lies.
 * read_scenario_file opens the file, checks what it is and reads it whole within a size limit;
 * parse_scenarios then checks the document's form while and after parsing, and read_scenario fills
 * one Scenario per object. The first fault ends the reading with a Failure, so a caller gets the
 * full list or nothing.
 */
#include "io/scenario/ScenarioFile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <nlohmann/json.hpp>

#include "base/Failure.hpp"
#include "io/json/StrictJson.hpp"

namespace fuzzytune {

namespace {
// Room for a million scenarios spelled out; a larger file is not one of these.
constexpr std::size_t kMaxScenarioFileSize = 256u << 20;

// Deeper than any scenario file is nested (the document, its list, a scenario), yet shallow
// enough for everything that walks a document recursively, as a message showing a value does.
constexpr int kMaxDepth = 32;

using Json = nlohmann::json;

// Throws on every call, so code after a refuse can rely on the condition it tested.
[[noreturn]] void refuse(const std::string& name, const std::string& what) {
    throw Failure(kExitUsage, "scenario file '" + name + "': " + what);
}

// Keeps a quoted value to 40 bytes: longer text is cut to 37 and gets three dots.
std::string shown(const Json& value) {
    const std::string text = value.dump();
    return text.size() <= 40 ? text : text.substr(0, 37) + "...";
}

std::string scenario_at(std::size_t index) {
    return "scenario " + std::to_string(index + 1) + " (index " + std::to_string(index) + ")";
}

std::string known_keys() {
    std::string keys = "name";
    for (const ScenarioNumberField& f : kScenarioNumberFields) {
        keys += std::string(", ") + f.key;
    }
    return keys + ", noise_seed, force_limit";
}

Scenario read_scenario(const Json& object, std::size_t index, const std::string& name) {
    const std::string where = scenario_at(index);
    if (!object.is_object()) {
        refuse(name, where + " needs an object, got " + shown(object));
    }
    Scenario s;
    // The default name holds unless the object gives its own, so a scenario without one can still
    // be told apart by its number.
    s.name = "scenario " + std::to_string(index + 1);
    for (const auto& [key, value] : object.items()) {
        const std::string at = where + ": key \"" + key + "\"";
        if (key == "name") {
            if (!value.is_string()) {
                refuse(name, at + " needs a string, got " + shown(value));
            }
            s.name = value.get<std::string>();
            continue;
        }
        if (key == "noise_seed") {
            // A number written as 3.0 or 1e3 is stored as floating point and refused, as is a
            // negative one; reading either as unsigned would change its value silently.
            const bool whole = value.is_number_unsigned() || (value.is_number_integer() && value.get<long long>() >= 0);
            if (!whole) {
                refuse(name, at + " needs a whole number from 0 to 18446744073709551615, got " + shown(value));
            }
            s.noise_seed = value.get<std::uint64_t>();
            continue;
        }
        if (key == "force_limit") {
            if (!value.is_number() && !value.is_null()) {
                refuse(name, at + " needs a number, or null for no limit, got " + shown(value));
            }
            // The limit is cleared first, so that null removes whatever limit a Scenario starts
            // with; leaving the key out keeps that default.
            s.force_limit.reset();
            if (value.is_number()) {
                s.force_limit = value.get<double>();
            }
            continue;
        }
        bool known = false;
        for (const ScenarioNumberField& f : kScenarioNumberFields) {
            if (key == f.key) {
                if (!value.is_number()) {
                    refuse(name, at + " needs a number, got " + shown(value));
                }
                // Whole numbers are accepted too and converted, so 2 reads as 2.0.
                s.*f.field = value.get<double>();
                known = true;
            }
        }
        if (!known) {
            refuse(name, where + ": unknown key \"" + key + "\"; the keys are " + known_keys());
        }
    }
    // Ranges are checked once all keys are in, on the finished scenario, so the order of the keys
    // in the file does not matter.
    if (const auto problem = scenario_problem(s)) {
        refuse(name, where + ": key \"" + problem->field + "\" " + problem->reason);
    }
    return s;
}

// Where the parser is, for a number too large for a double: the library reports it without
// a position, so the scenario and the key are followed as they are read.
struct ReadPosition {
    bool in_scenarios = false;
    long scenario = -1;
    std::string key;
};
}  // namespace

std::vector<Scenario> parse_scenarios(const std::string& text, const std::string& name) {
    ReadPosition position;
    StrictJson rules(kMaxDepth);
    // Called by the parser at each event. The root object's keys come at depth 1, the start of an
    // object in a list under such a key at depth 2, and that object's keys at depth 3. A refuse in
    // here leaves the parser by exception, ending the parse at the first fault.
    const Json::parser_callback_t follow = [&](int depth, Json::parse_event_t event, Json& parsed) {
        if (const std::string fault = rules.check(depth, event, parsed); !fault.empty()) {
            const bool in_scenario = position.scenario >= 0 && depth >= 2;
            refuse(name, (in_scenario ? scenario_at(static_cast<std::size_t>(position.scenario)) + ": " : "") + fault);
        }
        if (event == Json::parse_event_t::key && depth == 1) {
            position.in_scenarios = parsed == "scenarios";
        } else if (event == Json::parse_event_t::key && depth == 3) {
            position.key = parsed.get<std::string>();
        } else if (event == Json::parse_event_t::object_start && depth == 2 && position.in_scenarios) {
            ++position.scenario;
            // Clears the previous scenario's last key, which would otherwise be blamed for a fault
            // before this one's first key.
            position.key.clear();
        }
        // Returning false would make the parser drop the value from the document.
        return true;
    };
    Json document;
    try {
        // For 1e400 under "gravity" in the first scenario, the parser throws out_of_range and the
        // position followed so far gives: scenario 1 (index 0): key "gravity" is not a finite
        // number. This handler has to come before the one for Json::exception, its base class,
        // which would take the error first.
        document = Json::parse(text, follow);
    } catch (const Json::out_of_range& error) {
        if (position.scenario >= 0 && !position.key.empty()) {
            refuse(name, scenario_at(static_cast<std::size_t>(position.scenario)) + ": key \"" + position.key +
                             "\" is not a finite number");
        }
        refuse(name, "a number is too large for a double");
    } catch (const Json::exception& error) {
        // The library's messages start with a tag in square brackets; the text after the first "]
        // " is what the user needs.
        const std::string what = error.what();
        const std::size_t tag_end = what.find("] ");
        refuse(name, "malformed JSON: " + (tag_end == std::string::npos ? what : what.substr(tag_end + 2)));
    }
    if (!document.is_object()) {
        refuse(name, std::string("the JSON document is ") + document.type_name() +
                         ", not an object {\"scenarios\": [...]}");
    }
    // Unknown keys are refused before "scenarios" is looked up, so a misspelled key is named
    // itself rather than reported as a missing one.
    for (const auto& item : document.items()) {
        if (item.key() != "scenarios") {
            refuse(name, "unknown key \"" + item.key() + "\"; the document holds only \"scenarios\"");
        }
    }
    const auto list = document.find("scenarios");
    if (list == document.end()) {
        refuse(name, "missing key \"scenarios\"");
    }
    if (!list->is_array()) {
        refuse(name, "key \"scenarios\" needs an array of scenario objects, got " + shown(*list));
    }
    if (list->empty()) {
        refuse(name, "key \"scenarios\" is an empty list; give at least one scenario");
    }
    std::vector<Scenario> scenarios;
    scenarios.reserve(list->size());
    for (std::size_t i = 0; i < list->size(); ++i) {
        scenarios.push_back(read_scenario((*list)[i], i, name));
    }
    return scenarios;
}

std::vector<Scenario> read_scenario_file(const std::string& path) {
    // Not blocking: a FIFO nobody writes to would hold the open for ever. What the descriptor
    // is decides, so that no swap after a check can slip another file in.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        throw Failure(kExitUsage, "cannot open scenario file '" + path + "': " + std::strerror(errno));
    }
    // From here the stream owns the descriptor, and fclose closes both. If fdopen fails there is
    // no stream to do so, and the descriptor is closed by hand; errno is saved first because close
    // may change it.
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(::fdopen(fd, "rb"), std::fclose);
    if (!file) {
        const int error = errno;
        ::close(fd);
        throw Failure(kExitUsage, "cannot open scenario file '" + path + "': " + std::strerror(error));
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        throw Failure(kExitUsage, "cannot read scenario file '" + path + "': " + std::strerror(errno));
    }
    // Opening a directory for reading succeeds, so it has to be turned away here, with the
    // system's own wording.
    if (S_ISDIR(status.st_mode)) {
        throw Failure(kExitUsage, "cannot read scenario file '" + path + "': " + std::strerror(EISDIR));
    }
    if (!S_ISREG(status.st_mode)) {
        refuse(path, "is not a regular file");
    }
    std::string text;
    char buffer[1 << 16];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
        text.append(buffer, n);
        // Checked after each block, so the text passes the limit by at most one buffer of 64 KiB
        // before it is refused; exactly 256 MiB is still accepted.
        if (text.size() > kMaxScenarioFileSize) {
            refuse(path, "is larger than " + std::to_string(kMaxScenarioFileSize >> 20) + " MiB");
        }
    }
    // fread returns 0 both at the end and on an error; without this test a failed read would pass
    // as a shorter file.
    if (std::ferror(file.get())) {
        throw Failure(kExitUsage, "cannot read scenario file '" + path + "': " + std::strerror(errno));
    }
    return parse_scenarios(text, path);
}

}  // namespace fuzzytune
