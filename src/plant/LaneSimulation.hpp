#pragma once

#include <limits>

#include "base/KernelChoice.hpp"
#include "fuzzy/ControllerStructure.hpp"
#include "fuzzy/ParameterSet.hpp"
#include "plant/Model_Pendulum.hpp"

namespace fuzzytune {

// Hands out the rows to simulate, one at a time. Implementations may be shared by threads.
class RowFeed {
public:
    // A row index, or -1 when none is left.
    virtual int next() = 0;

protected:
    ~RowFeed() = default;
};

// Lane counts the simulation is built for.
constexpr int kLaneCounts[] = {1, 2, 4, 8, 16};
constexpr int kDefaultLanes = 16;

// Running cost at which a simulation may stop; NaN never stops one.
constexpr double kNoStop = std::numeric_limits<double>::quiet_NaN();

// Simulates the rows that `feed` hands out, `lanes` (one of kLaneCounts) at a time, and
// writes each cost to the row's slot 21. Each lane does exactly what Model_Pendulum does for
// its row, so every cost is the same bit for bit; a lane whose row ends takes the next row.
// A simulation whose running cost reaches `stop_at` ends there and stores that running sum:
// its full cost would be no smaller. When `traces` is given, traces[r] receives row r's
// angles as Model_Pendulum's trace would (steps never simulated are left as they are).
// Returns the number of steps simulated. `kernel` (available on this processor) changes only
// the speed. Every row is a controller of structure kind `kind`.
long simulate_rows(ParameterSet* rows, RowFeed& feed, int lanes, double stop_at = kNoStop,
                   Trajectory* traces = nullptr, Kernel kernel = chosen_kernel(),
                   ControllerKind kind = ControllerKind::breakpoints);

// Hands out first ... last - 1 in order, on one thread.
class RangeFeed final : public RowFeed {
public:
    RangeFeed(int first, int last) : next_(first), last_(last) {}
    int next() override { return next_ < last_ ? next_++ : -1; }

private:
    int next_;
    int last_;
};

}  // namespace fuzzytune
