/*
 * Checks a search box group by group and returns text naming the first range that cannot be drawn
 * from, or an empty string when every range passes.
 */
#include "search/SearchBox.hpp"

#include <charconv>
#include <cmath>

namespace fuzzytune {

namespace {
std::string number_text(double value) {
    // The shortest form of a double takes at most 24 characters, so 32 hold it. to_chars writes no
    // terminator, which is why the string ends at result.ptr.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}
}  // namespace

std::string search_box_fault(const SearchBox& box) {
    static const char* const kGroupNames[] = {"error", "rate", "output", "fourth", "fifth"};
    static_assert(sizeof kGroupNames / sizeof *kGroupNames == kMaxGroups, "a name a group");
    for (std::size_t g = 0; g < box.size(); ++g) {
        const DrawRange& range = box[g];
        const std::string group = std::string("the ") + kGroupNames[g] + " range [" + number_text(range.minimum) +
                                  ", " + number_text(range.maximum) + "]";
        if (!std::isfinite(range.minimum) || !std::isfinite(range.maximum) || !(range.minimum < range.maximum)) {
            return group + " is not a finite range of some width";
        }
        // Finite ends can still lie too far apart: from -1e308 to 1e308 the difference overflows
        // to infinity.
        if (!std::isfinite(range.maximum - range.minimum)) {
            return group + " is wider than the library draws from (half-widths of at most " +
                   number_text(kMaxSearchHalfWidth) + ")";
        }
    }
    return "";
}

}  // namespace fuzzytune
