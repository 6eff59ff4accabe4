/*
 * Keeps a stack of key sets, one per open object, and answers each parser event with a message or
 * an empty string.
 */
#include "io/json/StrictJson.hpp"

namespace fuzzytune {

std::string StrictJson::check(int depth, nlohmann::json::parse_event_t event, const nlohmann::json& parsed) {
    using Event = nlohmann::json::parse_event_t;
    switch (event) {
    case Event::object_start:
    case Event::array_start:
        // The outermost container has depth 0, so a bound of 2 admits depths 0 and 1.
        if (depth >= max_depth_) {
            return "the JSON document is nested more than " + std::to_string(max_depth_) + " levels deep";
        }
        if (event == Event::object_start) {
            keys_.emplace_back();
        }
        break;
    case Event::object_end:
        if (!keys_.empty()) {
            keys_.pop_back();
        }
        break;
    case Event::key:
        // Only the innermost open object's set is searched, so a nested object may reuse its
        // parent's key.
        if (!keys_.empty() && !keys_.back().insert(parsed.get<std::string>()).second) {
            return "key \"" + shown_text(parsed.get<std::string>()) + "\" appears twice in one object";
        }
        break;
    case Event::array_end:
    case Event::value:
        break;
    }
    return "";
}

// Counts bytes: 41 become 37 plus three dots.
std::string shown_text(const std::string& text) { return text.size() <= 40 ? text : text.substr(0, 37) + "..."; }

}  // namespace fuzzytune
