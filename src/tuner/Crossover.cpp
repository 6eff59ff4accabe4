#include "tuner/Crossover.hpp"

#include "fuzzy/Reorder.hpp"

namespace fuzzytune {

void cross(const ParameterSet& a, const ParameterSet& b, const Cuts& cuts, ParameterSet& child_one,
           ParameterSet& child_two) {
    for (Group g : kGroups) {
        const int cut = cuts[static_cast<std::size_t>(g)];
        const auto from_one = group(a, g);
        const auto from_two = group(b, g);
        const auto one = group(child_one, g);
        const auto two = group(child_two, g);
        for (int i = 0; i < kGroupSize; ++i) {
            const bool from_a = i <= cut;
            one[i] = from_a ? from_one[i] : from_two[i];
            two[i] = from_a ? from_two[i] : from_one[i];
        }
    }
}

void fill_offspring(PopulationStore& pop, const Blocks& blocks, const SelectionWheel& wheel,
                    RandomSource& random, const std::function<void(int)>& written) {
    for (int c = blocks.half; c < blocks.offspring_end; c += 2) {
        const int parent_a = wheel.pick(random.next() / 32768.0);
        const int parent_b = wheel.pick(random.next() / 32768.0);
        // Copies, so that writing a child can never change a parent being read.
        ParameterSet a{};
        ParameterSet b{};
        copy_breakpoint_row(a, pop[parent_a]);
        copy_breakpoint_row(b, pop[parent_b]);
        Cuts cuts{};
        for (int& cut : cuts) {
            cut = random.next() % 5 + 1;
        }
        ParameterSet one{};
        ParameterSet two{};
        cross(a, b, cuts, one, two);
        // The seven passes touch each child's own slots only, so sorting the two children one
        // after the other gives what interleaving them would.
        reorder_groups(one);
        reorder_groups(two);
        copy_breakpoint_row(pop[c], one);
        if (c + 1 < blocks.pop_size) {
            copy_breakpoint_row(pop[c + 1], two);
        }
        if (written) {
            written(c + 2 < blocks.offspring_end ? c + 2 : blocks.offspring_end);
        }
    }
}

}  // namespace fuzzytune
