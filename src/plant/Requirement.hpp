#pragma once

#include <optional>
#include <variant>
#include <vector>

#include "plant/ScenarioMetrics.hpp"

namespace fuzzytune {

// A metric of one scenario by its field: a number, a number that may be absent (a settling
// time; none counts as +infinity in a statistic) or a verdict (true counts 1).
using MetricField =
    std::variant<double ScenarioMetrics::*, std::optional<double> ScenarioMetrics::*, bool ScenarioMetrics::*>;

// What a requirement takes of a metric over the scenarios of a set. The numbers take
// max, min, median, mean and percentile; the verdicts all, count and share.
enum class Statistic { max, min, median, mean, percentile, all, count, share };
enum class Relation { at_most, below, at_least, above, equal };  // <=, <, >=, >, =

struct Requirement {
    MetricField metric;
    Statistic statistic = Statistic::max;
    int percent = 0;  // a percentile's rank, 1 ... 100
    Relation relation = Relation::at_most;
    double limit = 0;  // finite
};

// Whether `statistic` applies to `metric`'s kind.
[[nodiscard]] bool statistic_fits(const MetricField& metric, Statistic statistic);

// The number of a requirement's metric in one scenario, as its statistics see it.
[[nodiscard]] double metric_number(const MetricField& metric, const ScenarioMetrics& m);

// Each requirement's normalised violation is capped here, and a statistic that is not a number
// or infinite counts as the cap: a sum of violations stays finite and orders rows by how far
// they miss.
constexpr double kViolationCap = 1e6;

// How one requirement fared over a set.
struct RequirementResult {
    double value = 0;      // the statistic
    bool met = false;
    double violation = 0;  // 0 when met (and for a strict comparison missed at the limit)
    long worst = -1;       // a failed requirement's worst scenario (index); -1 when met
};

struct Verdict {
    std::vector<RequirementResult> results;  // by requirement
    long met = 0;
    double violation = 0;  // summed in requirement order

    bool all_met() const { return met == static_cast<long>(results.size()); }
};

// Every requirement over `metrics` (one a scenario, at least one).
[[nodiscard]] Verdict judge(const std::vector<Requirement>& requirements, const std::vector<ScenarioMetrics>& metrics);

// A row's standing for ranking: kMeetsAll when it meets every requirement, else its summed
// violation (at least 0). `scratch` has room for `count` values.
constexpr double kMeetsAll = -1;
[[nodiscard]] double standing(const std::vector<Requirement>& requirements, const ScenarioMetrics* metrics,
                              long count, double* scratch);

}  // namespace fuzzytune
