/*
 * Checks the limits one at a time and returns a message for the first one broken, so settings with
 * several faults report only one.
 */
#include "tuner/SettingsFault.hpp"

namespace fuzzytune {

std::string settings_fault(const Settings& s, const SettingNames& names) {
    if (s.pop_size < 2) {
        return names.pop_size + " must be at least 2, got " + std::to_string(s.pop_size);
    }
    if (s.mutation < 0) {
        return names.mutation + " must be at least 0, got " + std::to_string(s.mutation);
    }
    if (s.new_pop < 0) {
        return names.new_pop + " must be at least 0, got " + std::to_string(s.new_pop);
    }
    // Both terms are non-negative here, but two large ints could overflow int, so the sum is
    // widened first. With pop_size 10, 6 + 4 passes and 6 + 5 is refused.
    const long long sum = static_cast<long long>(s.mutation) + s.new_pop;
    if (sum > s.pop_size) {
        return names.mutation + " + " + names.new_pop + " must be at most " + names.pop_size + " (" + std::to_string(s.pop_size) + "), got " +
               std::to_string(s.mutation) + " + " + std::to_string(s.new_pop) + " = " + std::to_string(sum);
    }
    return "";
}

}  // namespace fuzzytune
