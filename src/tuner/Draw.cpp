/*
 * Fills a row's breakpoints group by group through one routine shared by both kinds of row, each
 * stored value becoming the next lower bound. Both kinds use the same number of draws.
 */
#include "tuner/Draw.hpp"

#include "tuner/DrawRanges.hpp"

namespace fuzzytune {

namespace {
void draw_row(ParameterSet& row, RandomSource& random, bool immigrant) {
    for (Group g : kGroups) {
        const DrawRange& range = kDrawRanges[static_cast<int>(g)];
        const double hi = range.maximum;
        double lo = range.minimum;
        const bool scaled = immigrant && g == Group::rate;
        const auto slots = group(row, g);
        for (int i = 0; i < kGroupSize; ++i) {
            const int r = random.next();
            // A draw of 0 gives `lo`. Once `lo` equals `hi`, the divisor is infinite and the value
            // stays at `lo`.
            double value = r / (32767.0 / (hi - lo)) + lo;
            if (scaled) {
                value = value / 10.0;
            }
            slots[i] = value;
            lo = value;
        }
    }
}
}  // namespace

void draw_ascending(ParameterSet& row, RandomSource& random) { draw_row(row, random, false); }

void draw_immigrant(ParameterSet& row, RandomSource& random) { draw_row(row, random, true); }

}  // namespace fuzzytune
