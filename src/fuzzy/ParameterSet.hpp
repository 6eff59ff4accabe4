#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace fuzzytune {

inline bool same_bits(double a, double b) {
    std::uint64_t x;
    std::uint64_t y;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x == y;
}

// One candidate controller: its parameters and its cost. The breakpoints' three groups of seven
// fill slots 0 ... 20 and the cost slot 21, as rows have always been laid out; a structure with
// more parameters continues from slot 22 (parameter_slot).
constexpr int kGroupSize = 7;
constexpr int kSetCount = 5;
// The sets' names, by index, from the most negative: as the exports and pictures call them.
inline constexpr const char* kSetNames[kSetCount] = {"NB", "NS", "Z", "PS", "PB"};
constexpr int kErrorSlot = 0;
constexpr int kRateSlot = 7;
constexpr int kOutputSlot = 14;
constexpr int kCostSlot = 21;
constexpr int kBreakpointCount = 21;
constexpr int kGroupCount = 3;
constexpr int kGroupStarts[kGroupCount] = {kErrorSlot, kRateSlot, kOutputSlot};

// The most parameters a structure has (sugeno:force=own).
constexpr int kMaxParameters = 36;

using ParameterSet = std::array<double, kMaxParameters + 1>;

// The slot of a structure's parameter `index`: the cost keeps slot 21 whatever the structure.
constexpr int parameter_slot(int index) { return index < kCostSlot ? index : index + 1; }

// The numbers a row of a structure of `parameters` keeps, from slot 0: all of slots 0 ... 21
// for up to 21 parameters (a breakpoints row's 22 numbers), else its parameters and the cost.
// What the files and messages carry of a row.
constexpr int row_width(int parameters) { return parameters <= kCostSlot ? kCostSlot + 1 : parameters + 1; }

// Copies a breakpoints row: its 21 breakpoints and the cost, what the built-in GA's rows hold
// (their other slots stay 0), 22 of a row's 37 numbers.
inline void copy_breakpoint_row(ParameterSet& to, const ParameterSet& from) {
    std::copy_n(from.begin(), kCostSlot + 1, to.begin());
}

// Whether two rows hold the same parameters, bit for bit (every slot but the cost: the slots a
// structure does not use are 0 in every row).
inline bool same_parameters(const ParameterSet& a, const ParameterSet& b) {
    for (std::size_t k = 0; k < a.size(); ++k) {
        if (k != static_cast<std::size_t>(kCostSlot) && !same_bits(a[k], b[k])) {
            return false;
        }
    }
    return true;
}

// The three groups of breakpoints, in slot order.
enum class Group { error = 0, rate = 1, output = 2 };
constexpr std::array<Group, kGroupCount> kGroups = {Group::error, Group::rate, Group::output};

constexpr int first_slot(Group g) { return kGroupStarts[static_cast<int>(g)]; }

// The seven breakpoints of one group of a row, indexed 0 ... 6.
template <typename Row>
class GroupView {
public:
    constexpr GroupView(Row& row, Group g) : row_(&row), first_(first_slot(g)) {}

    constexpr auto& operator[](int i) const { return (*row_)[static_cast<std::size_t>(first_ + i)]; }
    constexpr auto begin() const { return row_->begin() + first_; }
    constexpr auto end() const { return row_->begin() + first_ + kGroupSize; }

private:
    Row* row_;
    int first_;
};

inline GroupView<ParameterSet> group(ParameterSet& row, Group g) { return {row, g}; }
inline GroupView<const ParameterSet> group(const ParameterSet& row, Group g) { return {row, g}; }

}  // namespace fuzzytune
