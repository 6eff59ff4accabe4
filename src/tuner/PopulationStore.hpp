#pragma once

#include <cstddef>
#include <memory>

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

private:
    int size_;
    std::unique_ptr<ParameterSet[]> rows_;
};

}  // namespace fuzzytune
