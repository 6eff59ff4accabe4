#pragma once

#include <array>
#include <cstddef>

namespace fuzzytune {

// One candidate controller: three groups of seven breakpoints and its cost.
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

using ParameterSet = std::array<double, 22>;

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
