#pragma once

#include <array>

#include "fuzzy/ParameterSet.hpp"

namespace fuzzytune {

// Up to four fired rule pairs: (strength, error set, rate set); unused entries are all zero.
using FiringTable = std::array<std::array<double, 3>, 4>;

[[nodiscard]] FiringTable FuzzySet(double e, double de, const ParameterSet& row);

// Area-weighted average of the fired output peaks; 0/0 (not a number) when nothing fires.
[[nodiscard]] double Defuzzification(double e, double de, const ParameterSet& row);

}  // namespace fuzzytune
