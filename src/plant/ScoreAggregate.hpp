#pragma once

#include <optional>
#include <string>

namespace fuzzytune {

// How the scores of a row over the scenarios of a set become the row's one cost.
enum class AggregateKind { mean, max, cvar };

struct Aggregate {
    AggregateKind kind = AggregateKind::mean;
    double alpha = 1;  // cvar: the share of the worst scores averaged, 0 < alpha <= 1

    // "mean", "max" or "cvar:ALPHA" with ALPHA's shortest text.
    std::string text() const;
};

// Reads text() back: "mean", "max" or "cvar:ALPHA" with 0 < ALPHA <= 1; nothing otherwise.
std::optional<Aggregate> parse_aggregate(const std::string& text);

// The number of worst scores cvar averages over `count` scores: ceil(alpha * count), where a
// product within a relative 1e-12 of a whole number counts as that number (0.07 * 100 is 7),
// at least 1 and at most count.
long cvar_count(double alpha, long count);

// The aggregate of scores[0 ... count - 1] (count >= 1), the same bits for the same scores:
// mean  (0 + s0 + s1 + ...) / count, in scenario order;
// max   the largest, where a score that is not a number beats every other;
// cvar  the mean of the cvar_count worst, summed from the worst down; not a number when one
//       of them is not. `scratch` (room for count values) is overwritten.
double aggregate_scores(const Aggregate& aggregate, const double* scores, long count, double* scratch);

}  // namespace fuzzytune
