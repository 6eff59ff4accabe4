#include "tuner/Draw.hpp"

#include "tuner/DrawRanges.hpp"

namespace fuzzytune {

namespace {
void draw_row(ParameterSet& row, RandomSource& random, bool immigrant) {
    for (int group = 0; group < 3; ++group) {
        const double hi = kDrawRanges[group].maximum;
        double lo = kDrawRanges[group].minimum;
        const bool scaled = immigrant && kGroupStarts[group] == kRateSlot;
        for (int i = 0; i < kGroupSize; ++i) {
            const int r = random.next();
            double value = r / (32767.0 / (hi - lo)) + lo;
            if (scaled) {
                value = value / 10.0;
            }
            row[kGroupStarts[group] + i] = value;
            lo = value;
        }
    }
}
}  // namespace

void draw_ascending(ParameterSet& row, RandomSource& random) { draw_row(row, random, false); }

void draw_immigrant(ParameterSet& row, RandomSource& random) { draw_row(row, random, true); }

}  // namespace fuzzytune
