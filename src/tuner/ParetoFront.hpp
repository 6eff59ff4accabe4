#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "fuzzy/ParameterSet.hpp"
#include "plant/ObjectiveVector.hpp"

namespace fuzzytune {

// A row of a multi-objective run with its objectives' values (the first `count` of them).
struct FrontEntry {
    ParameterSet row{};
    std::array<double, kMaxObjectives> objectives{};
};

// Every row a multi-objective run found that no other it found dominates (no worse in every
// objective and better in one), in the order they were found; with the hypervolume the front
// attains after each finished generation and the reference point it is measured from, fixed
// for the run once set. Depends only on the order of the offers.
class ParetoFront {
public:
    explicit ParetoFront(int count = 2) : count_(count) {}

    int count() const { return count_; }
    const std::vector<FrontEntry>& entries() const { return entries_; }

    // Takes the row in unless an entry dominates it, has the same values or the same
    // breakpoints, or one of its values is not a number; drops the entries it dominates.
    void offer(const ParameterSet& row, const double* objectives);
    // For restoring a run: the entries as saved.
    void restore(std::vector<FrontEntry> entries) { entries_ = std::move(entries); }

    // The knee of the front: on each objective's values scaled to [0, 1] by the front's range
    // (an objective of no range, or one not finite, counts 0), the entry of the smallest sum;
    // the earlier found of equal sums. For two objectives the entry furthest below the line
    // through the two extremes. `skip` (an index) is passed over: the second knee. -1 for an
    // empty front (or one of a single entry skipped).
    int knee(int skip = -1) const;

    const std::vector<double>& reference() const { return reference_; }
    void set_reference(std::vector<double> reference) { reference_ = std::move(reference); }
    // One a finished generation.
    std::vector<double>& hypervolumes() { return hypervolumes_; }
    const std::vector<double>& hypervolumes() const { return hypervolumes_; }

private:
    int count_;
    std::vector<FrontEntry> entries_;
    std::vector<double> reference_;
    std::vector<double> hypervolumes_;
};

// Whether `a` dominates `b` over `count` objectives.
bool dominates(const double* a, const double* b, int count);

// The reference point of a front measured from the rows of a run's first generation, their
// values `count` a row side by side: for each objective the worst finite value plus a tenth of
// the objective's range over them (a tenth of the worst value's size when the range is 0, 1
// when the value is 0 too; 1 when no value is finite).
std::vector<double> reference_point(const std::vector<double>& values, int count);

}  // namespace fuzzytune
