#pragma once

#include <string>
#include <vector>

#include "plant/Requirement.hpp"

namespace fuzzytune {

// A requirement as the engineer stated it: its metric's name and unit (nullptr for a
// verdict), its text with the statistic spelled out and the limit in its shortest form
// ("settling_time.p99 <= 0.5"), which reads back as the same requirement, and the requirement.
struct StatedRequirement {
    std::string text;
    const char* metric = "";
    const char* unit = nullptr;
    Requirement requirement;
};

using RequirementList = std::vector<StatedRequirement>;

// The grammar, one requirement a piece: METRIC[.STAT] OP VALUE, with
//   METRIC  a per-scenario metric of the assessment (cost, iae, ..., settled, fell)
//   STAT    max, min, median, mean or pNN (nearest rank, NN from 1 to 100) for a number;
//           all, count or share for a verdict, which needs one; a number's default is min
//           with >= and >, else max
//   OP      <=, <, >=, > or =
//   VALUE   a finite decimal number, in the metric's unit as the assessment prints it
// with spaces allowed between the parts and '#' starting a comment. `lines` splits `text` at
// line breaks (a file: blank lines are skipped), otherwise at commas (an option's text).
// Throws Failure (exit status 2) naming `source`, the line (or the requirement's number)
// and the token for a piece it cannot read, or for no requirement at all.
[[nodiscard]] RequirementList parse_requirements(const std::string& text, const std::string& source, bool lines);

// Whether --require's value names a file (holds none of '<', '>' and '='; not empty).
[[nodiscard]] bool requirement_file(const std::string& value);

// --require's value: text when it holds a comparison ('<', '>' or '='), else the path of a
// file of requirements, one a line. Throws Failure (exit status 2) naming the option and the
// file when it cannot be read.
[[nodiscard]] RequirementList read_requirements(const std::string& value, const std::string& option);

// The engine's requirements of a list, in order.
[[nodiscard]] std::vector<Requirement> requirements_of(const RequirementList& list);

}  // namespace fuzzytune
