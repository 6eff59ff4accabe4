/*
 * Judges a set of scenarios against requirements, each of which reduces one metric to a statistic
 * and compares that with a limit. For each requirement the metric's numbers are copied into a
 * shared scratch array, reduced and compared, and a miss is turned into a normalised, capped
 * violation. judge keeps the details and looks up the worst scenario of each failure, while
 * standing reduces the same results to one number for ranking. Because taking a statistic may
 * reorder the scratch array, it is filled again before each use.
 */
#include "plant/Requirement.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "plant/AssessmentSummary.hpp"

namespace fuzzytune {

namespace {
bool is_verdict(const MetricField& metric) { return std::holds_alternative<bool ScenarioMetrics::*>(metric); }

// The statistic of values[0 ... n - 1], the metric's numbers in scenario order; the order of
// `values` may change.
double statistic_of(const Requirement& r, double* values, long n) {
    // Returns an element of the array, never a blend of two: the median of an even number of
    // scenarios is one of their values. nth_element moves the others around it, which destroys the
    // scenario order.
    const auto rank_at = [&](int percent) {
        double* const at = values + nearest_rank_index(percent, static_cast<std::size_t>(n));
        std::nth_element(values, at, values + n, rank_before);
        return *at;
    };
    switch (r.statistic) {
    case Statistic::max:
        return rank_at(100);
    case Statistic::min:
        return *std::min_element(values, values + n, rank_before);
    case Statistic::median:
        return rank_at(50);
    case Statistic::percentile:
        return rank_at(r.percent);
    case Statistic::mean: {
        double sum = 0;
        for (long i = 0; i < n; ++i) {
            // Added in scenario order, since another order could round to a different mean.
            sum = sum + values[i];
        }
        return sum / static_cast<double>(n);
    }
    case Statistic::all:
    case Statistic::count:
    case Statistic::share:
        break;
    }
    // Verdicts arrive as 1 or 0. With three of four true, all gives 0, count gives 3 and share
    // gives 0.75.
    long count = 0;
    for (long i = 0; i < n; ++i) {
        count += values[i] != 0 ? 1 : 0;
    }
    if (r.statistic == Statistic::all) {
        return count == n ? 1 : 0;
    }
    return r.statistic == Statistic::count ? static_cast<double>(count)
                                           : static_cast<double>(count) / static_cast<double>(n);
}

// A NaN value fails all five relations, so it never meets a requirement.
bool holds(Relation c, double value, double limit) {
    switch (c) {
    case Relation::at_most:
        return value <= limit;
    case Relation::below:
        return value < limit;
    case Relation::at_least:
        return value >= limit;
    case Relation::above:
        return value > limit;
    case Relation::equal:
        break;
    }
    return value == limit;
}

// Whether a failed requirement wants lower values (else higher ones).
bool wants_lower(const Requirement& r, double value) {
    switch (r.relation) {
    case Relation::at_most:
    case Relation::below:
        return true;
    case Relation::at_least:
    case Relation::above:
        return false;
    case Relation::equal:
        break;
    }
    // A missed equality points back towards the limit: a value above it wants lower numbers, one
    // below it higher. A NaN counts as wanting lower.
    return !(value < r.limit);
}

// Meant for requirements that failed. A strict comparison missed exactly at its limit, such as
// below 5 with a value of 5, has a gap of 0 and so a violation of 0.
double violation_of(const Requirement& r, double value, long n) {
    double gap = 0;
    if (r.relation == Relation::equal) {
        gap = std::fabs(value - r.limit);
    } else {
        gap = wants_lower(r, value) ? value - r.limit : r.limit - value;
    }
    if (std::isnan(gap)) {
        return kViolationCap;
    }
    gap = std::max(gap, 0.0);
    // A count misses by a share of the scenarios; anything else relative to its limit.
    const double scale = r.statistic == Statistic::count ? static_cast<double>(n)
                         : r.limit != 0                  ? std::fabs(r.limit)
                                                         : 1.0;
    // A value of 3 against at most 2 gives 1 / 2 = 0.5. A count of 5 against at least 8 over 10
    // scenarios gives 3 / 10 = 0.3. With a limit of 0 the gap itself is used.
    const double v = gap / scale;
    // An infinite gap ends up at the cap here.
    return v <= kViolationCap ? v : kViolationCap;
}

void fill_values(const Requirement& r, const ScenarioMetrics* metrics, long n, double* values) {
    for (long i = 0; i < n; ++i) {
        values[i] = metric_number(r.metric, metrics[i]);
    }
}

// Needs n of at least 1, as the statistics read an element or divide by n. On return, values may
// no longer be in scenario order.
RequirementResult result_of(const Requirement& r, const ScenarioMetrics* metrics, long n, double* values) {
    fill_values(r, metrics, n, values);
    RequirementResult result;
    result.value = statistic_of(r, values, n);
    result.met = holds(r.relation, result.value, r.limit);
    result.violation = result.met ? 0 : violation_of(r, result.value, n);
    return result;
}

// The scenario that pulls a failed requirement furthest the wrong way: the first whose number
// is not a number, else the first of the highest (or lowest) numbers.
long worst_scenario(const Requirement& r, double value, const ScenarioMetrics* metrics, long n, double* values) {
    // Filled afresh because the index returned must be a scenario's, and statistic_of may have
    // moved the numbers.
    fill_values(r, metrics, n, values);
    const bool lower = wants_lower(r, value);
    long worst = 0;
    for (long i = 0; i < n; ++i) {
        if (std::isnan(values[i])) {
            return i;
        }
        // The strict comparison keeps the first of equals: for verdicts 1, 0, 1, 0 that should all
        // hold (at least 1), the result is scenario 1.
        if (lower ? values[i] > values[worst] : values[i] < values[worst]) {
            worst = i;
        }
    }
    return worst;
}
}  // namespace

// True when both sides are of the verdict kind or both of the number kind.
bool statistic_fits(const MetricField& metric, Statistic statistic) {
    const bool verdict_statistic =
        statistic == Statistic::all || statistic == Statistic::count || statistic == Statistic::share;
    return verdict_statistic == is_verdict(metric);
}

double metric_number(const MetricField& metric, const ScenarioMetrics& m) {
    if (const auto* number = std::get_if<double ScenarioMetrics::*>(&metric)) {
        return m.**number;
    }
    if (const auto* maybe = std::get_if<std::optional<double> ScenarioMetrics::*>(&metric)) {
        // One absent number is enough to make a maximum or a mean infinite, and an upper limit on
        // it is then missed by the full cap.
        return (m.**maybe).value_or(std::numeric_limits<double>::infinity());
    }
    return m.*std::get<bool ScenarioMetrics::*>(metric) ? 1 : 0;
}

Verdict judge(const std::vector<Requirement>& requirements, const std::vector<ScenarioMetrics>& metrics) {
    Verdict verdict;
    const long n = static_cast<long>(metrics.size());
    std::vector<double> values(metrics.size());
    for (const Requirement& r : requirements) {
        RequirementResult result = result_of(r, metrics.data(), n, values.data());
        if (!result.met) {
            // Comes after the statistic, because for an equality its value decides which direction
            // is worst.
            result.worst = worst_scenario(r, result.value, metrics.data(), n, values.data());
        }
        verdict.met += result.met ? 1 : 0;
        verdict.violation = verdict.violation + result.violation;
        verdict.results.push_back(result);
    }
    return verdict;
}

// Adds violations in the same order as judge, so both reach the same sum, but it skips the search
// for worst scenarios and stores no result list.
double standing(const std::vector<Requirement>& requirements, const ScenarioMetrics* metrics, long count,
                double* scratch) {
    // Tracked apart from the sum, because a strict requirement missed at its limit adds 0: a sum
    // of 0 does not prove that everything was met.
    bool all_met = true;
    double violation = 0;
    for (const Requirement& r : requirements) {
        const RequirementResult result = result_of(r, metrics, count, scratch);
        all_met = all_met && result.met;
        violation = violation + result.violation;
    }
    // Violations are never negative, so -1 sorts ahead of every row that misses something.
    return all_met ? kMeetsAll : violation;
}

}  // namespace fuzzytune
