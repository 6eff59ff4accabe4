#pragma once

#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace fuzzytune {

// The rules this program's readers of JSON add to JSON's own: no key twice in one object, and
// no nesting deeper than a bound (everything that walks a document, writing it out or copying
// it, recurses once a level). Fed every event of a parse through the parser's callback.
class StrictJson {
public:
    explicit StrictJson(int max_depth) : max_depth_(max_depth) {}

    // What is wrong at this event (ready for the message after the reader's name), or "".
    std::string check(int depth, nlohmann::json::parse_event_t event, const nlohmann::json& parsed);

private:
    int max_depth_;
    std::vector<std::set<std::string>> keys_;  // of every object open at the moment
};

// A key or value as a message shows it: long ones cut short.
std::string shown_text(const std::string& text);

}  // namespace fuzzytune
