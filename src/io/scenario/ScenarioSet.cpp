/*
 * Turns the text of a --scenarios value into a list of scenarios. scenario_set compares the value
 * with the fixed set names, hands "robust" and its longer forms to robust_set for the count and
 * seed, and takes any other text as a file path. names_builtin_set repeats the same tests without
 * building a set, so a name added to one has to be added to the other.
 */
#include "io/scenario/ScenarioSet.hpp"

#include <charconv>
#include <cstdint>

#include "base/Failure.hpp"
#include "io/scenario/ScenarioFile.hpp"
#include "plant/ScenarioSets.hpp"

namespace fuzzytune {

namespace {
constexpr long kMaxRobustCount = 1000000;

// Digits only, the whole text, within the type.
template <typename T>
bool parse_whole(const std::string& text, T& out) {
    // from_chars takes a minus sign for a signed type, so "-5" has to be stopped here.
    if (text.empty() || text[0] < '0' || text[0] > '9') {
        return false;
    }
    const auto result = std::from_chars(text.data(), text.data() + text.size(), out);
    // "12x" parses as 12 but leaves the end pointer short of the text; a number too large for the
    // type sets ec.
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

std::vector<Scenario> robust_set(const std::string& value) {
    const std::string rest = value.substr(6);  // after "robust"
    long count = kDefaultRobustCount;
    std::uint64_t seed = kDefaultRobustSeed;
    if (!rest.empty()) {
        // The search starts past the leading colon. For "robust:300:7" the rest is ":300:7", the
        // second colon is at 4, the count is "300" and the seed "7".
        const std::size_t colon = rest.find(':', 1);
        const std::string count_text = rest.substr(1, colon == std::string::npos ? std::string::npos : colon - 1);
        if (!parse_whole(count_text, count) || count < 1 || count > kMaxRobustCount) {
            throw Failure(kExitUsage, "--scenarios " + value + ": the count '" + count_text +
                                          "' needs to be a whole number from 1 to " + std::to_string(kMaxRobustCount));
        }
        if (colon != std::string::npos) {
            const std::string seed_text = rest.substr(colon + 1);
            // "robust:300:" has an empty seed and is refused; the default seed applies when the
            // second colon is absent too.
            if (!parse_whole(seed_text, seed)) {
                throw Failure(kExitUsage, "--scenarios " + value + ": the seed '" + seed_text +
                                              "' needs to be a whole number from 0 to 18446744073709551615");
            }
        }
    }
    return robust_scenarios(count, seed);
}
}  // namespace

bool names_builtin_set(const std::string& value) {
    return value == "nominal" || value == "kicks" || value == "corners" || value == "robust" ||
           value.rfind("robust:", 0) == 0;
}

std::vector<Scenario> scenario_set(const std::string& value) {
    if (value == "nominal") {
        return nominal_scenarios();
    }
    if (value == "kicks") {
        return kick_scenarios();
    }
    if (value == "corners") {
        return corner_scenarios();
    }
    if (value == "robust" || value.rfind("robust:", 0) == 0) {
        return robust_set(value);
    }
    return read_scenario_file(value);
}

}  // namespace fuzzytune
