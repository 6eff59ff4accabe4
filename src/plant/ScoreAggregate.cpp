/*
 * Reduces a row's scenario scores to one cost and converts the choice of aggregate to and from
 * text. The mean and the maximum read the scores directly, while cvar asks cvar_count how many of
 * the worst to take and sorts a copy in scratch. Summation order is fixed in each case, because
 * floating-point sums change with the order.
 */
#include "plant/ScoreAggregate.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "base/ShortestFormat.hpp"

namespace fuzzytune {

std::string Aggregate::text() const {
    switch (kind) {
    case AggregateKind::mean:
        return "mean";
    case AggregateKind::max:
        return "max";
    case AggregateKind::cvar:
        break;
    }
    return "cvar:" + format_shortest(alpha);
}

std::optional<Aggregate> parse_aggregate(const std::string& text) {
    if (text == "mean") {
        return Aggregate{AggregateKind::mean, 1};
    }
    if (text == "max") {
        return Aggregate{AggregateKind::max, 1};
    }
    // The prefix is five characters long, so a size of 5 means that no number follows; that test
    // also has to come before text[5] is read.
    if (text.rfind("cvar:", 0) != 0 || text.size() == 5 || text[5] == ' ' || text[5] == '+' || text[5] == '-') {
        return std::nullopt;
    }
    double alpha = 0;
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data() + 5, end, alpha);
    // The whole rest must be consumed, so "cvar:0.5x" fails. The range test is negated so that a
    // NaN, which from_chars can read, fails too.
    if (result.ec != std::errc() || result.ptr != end || !(alpha > 0 && alpha <= 1)) {
        return std::nullopt;
    }
    return Aggregate{AggregateKind::cvar, alpha};
}

long cvar_count(double alpha, long count) {
    const double product = alpha * static_cast<double>(count);
    const double whole = std::round(product);
    // For alpha 0.25 and 10 scores the product 2.5 is no whole number and rounds up to 3. A
    // product of 0.08 has whole = 0, fails the tolerance test and gives 1.
    const double k = std::fabs(product - whole) <= 1e-12 * whole ? whole : std::ceil(product);
    return std::clamp(static_cast<long>(k), 1L, count);
}

double aggregate_scores(const Aggregate& aggregate, const double* scores, long count, double* scratch) {
    switch (aggregate.kind) {
    case AggregateKind::mean: {
        double sum = 0;
        for (long i = 0; i < count; ++i) {
            sum = sum + scores[i];
        }
        return sum / static_cast<double>(count);
    }
    case AggregateKind::max: {
        double worst = scores[0];
        // A NaN compares false with everything, so it needs its own test, and the search ends once
        // one is held.
        for (long i = 1; i < count && !std::isnan(worst); ++i) {
            if (std::isnan(scores[i]) || scores[i] > worst) {
                worst = scores[i];
            }
        }
        return worst;
    }
    case AggregateKind::cvar:
        break;
    }
    const long k = cvar_count(aggregate.alpha, count);
    for (long i = 0; i < count; ++i) {
        // Has to come before the sort, whose comparison gives no valid order when a NaN is among
        // the values.
        if (std::isnan(scores[i])) {
            return scores[i];
        }
        scratch[i] = scores[i];
    }
    // The k largest, largest first: equal values are interchangeable, so the sum is fixed.
    std::partial_sort(scratch, scratch + k, scratch + count, [](double a, double b) { return a > b; });
    double sum = 0;
    for (long i = 0; i < k; ++i) {
        sum = sum + scratch[i];
    }
    return sum / static_cast<double>(k);
}

}  // namespace fuzzytune
