#include "search/MethodMemory.hpp"

#include <algorithm>
#include <cstdlib>

namespace fuzzytune {

namespace {
// Measured as the largest resident size over a generation, by population size, for every
// method (1.0 to 1.6 kB a member), with room to spare.
constexpr double kBytesPerMember = 2048;
// An index of a neighbour in a swarm's lists, with the lists' growth.
constexpr double kBytesPerLink = 16;

double value_of(const MethodChoice& method, const char* key, double fallback) {
    for (const auto& [name, value] : method.values) {
        if (name == key) {
            return std::strtod(value.c_str(), nullptr);
        }
    }
    return fallback;
}
}  // namespace

double method_memory_bytes(const MethodChoice& method, const Settings& settings) {
    if (method.is_ga()) {
        return 0;
    }
    const double members = settings.pop_size > 0 ? settings.pop_size : 0;
    double bytes = kBytesPerMember * members;
    if (method.name == "pso" || method.name == "pso_gen") {
        // lbest and the adaptive random topology keep up to neighb_param links a particle,
        // within the ranges the method takes (a value beyond them is refused by its check).
        const double type = value_of(method, "neighb_type", 2);
        if (type == 2 || type == 4) {
            const double links = std::min(value_of(method, "neighb_param", 4), type == 2 ? 2 * members + 1 : members);
            bytes += kBytesPerLink * members * (links + 1);
        }
    }
    return bytes;
}

}  // namespace fuzzytune
