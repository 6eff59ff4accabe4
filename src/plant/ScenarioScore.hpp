#pragma once

#include "plant/ScenarioMetrics.hpp"

namespace fuzzytune {

// What one scenario's run costs a row being tuned: the summed absolute angle, plus
// effort * (h sum |u|) when that weight is set, plus settle * residual / band when that one
// is, so that a controller still swinging at the end pays for it.
struct ScoreWeights {
    double effort = 0;
    double settle = 0;
    double band = kDefaultBand;  // rad, > 0
};

// In the order cost + effort term + settle term; a weight of 0 adds nothing (not even 0 times
// a value that is not a number).
inline double scenario_score(double cost, double effort, double residual, const ScoreWeights& w) {
    double score = cost;
    if (w.effort != 0) {
        score = score + w.effort * effort;
    }
    if (w.settle != 0) {
        score = score + w.settle * residual / w.band;
    }
    return score;
}

inline double scenario_score(const ScenarioMetrics& m, const ScoreWeights& w) {
    return scenario_score(m.cost, m.effort, m.residual, w);
}

}  // namespace fuzzytune
