#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "fuzzy/ParameterSet.hpp"

namespace fuzzytune {

// pop_size parameter sets addressed by row number. Rows are fixed storage: ranking moves
// contents between rows. Rows start as zeros; every row is drawn before it is read.
class PopulationStore {
public:
    explicit PopulationStore(int rows);  // throws Failure (exit status 1) when allocation fails

    int size() const { return size_; }
    ParameterSet& operator[](int row) { return rows_[static_cast<std::size_t>(row)]; }
    const ParameterSet& operator[](int row) const { return rows_[static_cast<std::size_t>(row)]; }
    ParameterSet* data() { return rows_.get(); }

    // Each row's standing against a run's requirements (plant/Requirement.hpp: kMeetsAll or
    // the summed violation), which ranking moves with the row; none until keep_standing().
    void keep_standing() { standing_.assign(static_cast<std::size_t>(size_), 0.0); }
    bool has_standing() const { return !standing_.empty(); }
    double& standing(int row) { return standing_[static_cast<std::size_t>(row)]; }
    double standing(int row) const { return standing_[static_cast<std::size_t>(row)]; }

    // Each row's values of a multi-objective run's `count` objectives, side by side; none
    // until keep_objectives(). Ranking does not move them: only the library's methods use them.
    void keep_objectives(int count) {
        objective_count_ = count;
        objectives_.assign(static_cast<std::size_t>(size_) * static_cast<std::size_t>(count), 0.0);
    }
    int objective_count() const { return objective_count_; }
    double* objectives(int row) { return objectives_.data() + static_cast<std::size_t>(row) * objective_count_; }
    const double* objectives(int row) const {
        return objectives_.data() + static_cast<std::size_t>(row) * objective_count_;
    }

private:
    int size_;
    std::unique_ptr<ParameterSet[]> rows_;
    std::vector<double> standing_;
    int objective_count_ = 0;
    std::vector<double> objectives_;
};

}  // namespace fuzzytune
