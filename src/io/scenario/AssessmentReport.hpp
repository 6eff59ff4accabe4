#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/Failure.hpp"
#include "fuzzy/PreparedController.hpp"
#include "io/requirement/VerdictText.hpp"
#include "plant/Assessment.hpp"
#include "plant/Scenario.hpp"

namespace fuzzytune {

// A report's format, from the path's extension: ".json" or ".csv"; none for any other.
enum class ReportFormat { json, csv };
std::optional<ReportFormat> report_format(const std::string& path);

// What was assessed: the set as given and the controller file with what it tells of itself.
struct ReportSource {
    std::string set;
    std::string controller;              // the file's path
    std::optional<double> stored_cost;   // the cost the file records
    std::optional<std::uint32_t> seed;
    std::optional<int> generation;
    std::optional<std::string> method;   // "ga" or a search method as given
};

// {"set", "controller": {"file", "cost", "seed", "generation", "method"}, "band": B,
// "scenarios": [{"name", "cost", ..., "scenario": {every field}}, ...], "summary": {...}};
// what the file does not record is left out. With a verdict also "requirements": {"met": K,
// "of": N, "results": [{"requirement", "met", "value", "unit", "limit", "worst_scenario"},
// ...]} (the worst scenario's number from 1, or null). Every number reads back as the same
// double; not finite, or no settling, is null.
std::string assessment_json(const std::vector<Scenario>& scenarios, const Assessment& assessment,
                            const StatedVerdict* verdict = nullptr, const ReportSource& source = {});

// A header line and a line per scenario with the JSON's per-scenario columns, then the
// scenario's fields; a value that is not finite, or no settling or force limit, is an empty
// field. With a verdict, a blank line follows and then its table:
// "requirement,met,value,unit,limit,worst_scenario" and a line a requirement.
std::string assessment_csv(const std::vector<Scenario>& scenarios, const Assessment& assessment,
                           const StatedVerdict* verdict = nullptr);

// The report at `path` (a ReportFormat path), replaced whole.
[[nodiscard]] MaybeFailure write_assessment_report(const std::string& path, const std::vector<Scenario>& scenarios,
                                                   const Assessment& assessment,
                                                   const StatedVerdict* verdict = nullptr,
                                                   const ReportSource& source = {});

// Every step of every scenario, simulated again as the file is written: "scenario,t,angle,
// angular_rate,error,error_rate,output,force", the scenario numbered from 1, t with two
// decimals, the rest as in the report. Replaced whole.
[[nodiscard]] MaybeFailure write_scenario_trace(const std::string& path, const PreparedController& controller,
                                                const std::vector<Scenario>& scenarios);

}  // namespace fuzzytune
