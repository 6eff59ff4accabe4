#include "app/SettingsCheck.hpp"

#include <string>

#include "base/Failure.hpp"

namespace fuzzytune {

void validate_settings(const Settings& s) {
    const auto refuse = [](const std::string& message) { throw Failure(kExitUsage, message); };
    if (s.pop_size < 2) {
        refuse("pop_size must be at least 2, got " + std::to_string(s.pop_size));
    }
    if (s.mutation < 0) {
        refuse("mutation must be at least 0, got " + std::to_string(s.mutation));
    }
    if (s.new_pop < 0) {
        refuse("new_pop must be at least 0, got " + std::to_string(s.new_pop));
    }
    const long long sum = static_cast<long long>(s.mutation) + s.new_pop;
    if (sum > s.pop_size) {
        refuse("mutation + new_pop must be at most pop_size (" + std::to_string(s.pop_size) +
               "), got " + std::to_string(s.mutation) + " + " + std::to_string(s.new_pop) + " = " +
               std::to_string(sum));
    }
}

}  // namespace fuzzytune
