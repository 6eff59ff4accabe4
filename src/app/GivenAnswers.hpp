#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace fuzzytune {

// Answers to the dialogue given beforehand; a given one is not asked for.
struct GivenAnswers {
    std::optional<std::int32_t> pop_size;
    std::optional<std::int32_t> mutation;
    std::optional<std::int32_t> new_pop;
    std::optional<std::int32_t> iteration;  // also a resumed run's new total
    std::optional<std::string> folder;
};

}  // namespace fuzzytune
