/*
 * Formats a Pareto front's size, newest hypervolume and reference point as short text.
 */
#include "io/text/FrontText.hpp"

#include "base/ShortestFormat.hpp"

namespace fuzzytune {

std::string front_log_text(const ParetoFront& front) {
    // back() on an empty list is undefined, so a front without any hypervolume yet prints 0.
    const double latest = front.hypervolumes().empty() ? 0.0 : front.hypervolumes().back();
    return " front " + std::to_string(front.entries().size()) + " hypervolume " + format_shortest(latest);
}

std::string reference_text(const ParetoFront& front) {
    std::string text = "(";
    for (std::size_t k = 0; k < front.reference().size(); ++k) {
        text += (k == 0 ? "" : ", ") + format_shortest(front.reference()[k]);
    }
    return text + ")";
}

}  // namespace fuzzytune
