#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "fuzzy/ControllerStructures.hpp"
#include "fuzzy/ParameterSet.hpp"
#include "io/scenario/TrainingPlan.hpp"
#include "tuner/Settings.hpp"

namespace fuzzytune {

// A tuned controller as a file: its structure's parameters (the 21 breakpoints unless it names
// another structure) and what is known of where it came from. The JSON form carries all of it,
// its structure by name ("controller", written for a structure other than the breakpoints);
// the plain text form (21 numbers in slot order, as the report block prints them) carries the
// breakpoints only.
struct ControllerDocument {
    const ControllerStructure* structure = &default_structure();
    ParameterSet row{};  // parameters from slot 0, the stored cost in slot 21 (NaN: unknown)
    std::optional<int> generation;  // counting from 0
    std::optional<std::uint32_t> seed;
    std::optional<Settings> settings;
    std::optional<std::string> method;       // a search method other than the built-in GA, as given
    std::optional<TrainingPlan> training;    // a run scored over a scenario set, or given a box
};

constexpr const char* kControllerFormat = "fuzzytune-controller";
constexpr int kControllerVersion = 1;

// The JSON document, ending in a line break. Every number reads back to the same bits; a
// cost that is not finite is written as null.
[[nodiscard]] std::string controller_json(const ControllerDocument& document);

// Reads either form; `name` is the file's path, for messages. Throws Failure (exit status 2)
// naming the file and the key or line that is wrong. Both forms read numbers by one grammar
// (io/controller/ControllerNumber.hpp); a JSON document may not repeat a key in an object,
// nor nest deeper than any controller file does.
[[nodiscard]] ControllerDocument parse_controller(const std::string& text, const std::string& name);

// Reads the file at `path` and parses it; a missing or unreadable file, or one that is not a
// regular file, is refused like bad content, without waiting on a FIFO.
[[nodiscard]] ControllerDocument read_controller_file(const std::string& path);

// What in `document` its readers would refuse once written (a breakpoint that is not finite,
// settings no run takes), or an empty string. Nothing is written from a document with a fault.
[[nodiscard]] std::string controller_fault(const ControllerDocument& document);

}  // namespace fuzzytune
