/*
 * Writes a training plan as a JSON object and reads it back, and works out the box a search draws
 * from. training_json leaves out what equals the default or was not given, and parse_training
 * takes an absent key to mean just that, so the two have to change together. Reading follows a
 * fixed order: the controller first, because the number of bounds depends on its groups, then the
 * scenarios and their aggregate, which the requirements and objectives rely on. The box functions
 * turn half-widths or a structure's draw ranges into the same SearchBox form.
 */
#include "io/scenario/TrainingPlan.hpp"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "base/Failure.hpp"
#include "io/json/StrictJson.hpp"
#include "io/scenario/ScenarioFile.hpp"
#include "io/scenario/ScenarioJson.hpp"
#include "io/scenario/ScenarioSet.hpp"
#include "search/SearchBox.hpp"

namespace fuzzytune {

namespace {
using Json = nlohmann::ordered_json;

// 8 MiB, as 8 * 2^20 = 8388608 bytes, measured on the list's compact text.
constexpr std::size_t kMaxListBytes = 8u << 20;

// The training object, its list, a scenario: deeper than any training text is nested.
constexpr int kMaxDepth = 32;

// Throws in every case, so callers may use a value straight after the check that calls this.
[[noreturn]] void refuse(const std::string& name, const std::string& what) {
    throw Failure(kExitUsage, name + ": key \"training\": " + what);
}

// An absent key and a value of another type get the same message. The finite test comes last
// because get<double> throws on a value that is not a number.
double number_at(const Json& j, const char* key, const std::string& name) {
    const auto it = j.find(key);
    if (it == j.end() || !it->is_number() || !std::isfinite(it->get<double>())) {
        refuse(name, std::string("\"") + key + "\" needs a finite number");
    }
    return it->get<double>();
}

}  // namespace

// With a limit given, each scenario's own limit is overwritten, even a lower one; without one they
// stay as the set defines them.
std::vector<Scenario> training_scenarios(const std::string& set, std::optional<double> force_limit) {
    std::vector<Scenario> scenarios = scenario_set(set);
    if (force_limit) {
        for (Scenario& s : scenarios) {
            s.force_limit = force_limit;
        }
    }
    return scenarios;
}

std::string training_json(const TrainingPlan& plan, bool with_list) {
    Json j = Json::object();
    // Structures are compared by address, not by name: the plan has to point at the shared object
    // that default_structure returns, or the key is written for the default too.
    if (plan.structure != &default_structure()) {
        j["controller"] = plan.structure->name();
    }
    if (plan.scores_set()) {
        j["scenarios"] = plan.set;
        // A built-in set can be drawn again from its name, so its list is needed only on request.
        // A file may have changed by the time the plan is read.
        if (with_list || !names_builtin_set(plan.set)) {
            Json list = Json::array();
            for (const Scenario& s : plan.scenarios) {
                list.push_back(scenario_json(s));
            }
            // A controller file holds the scenarios of a set file unless they are too many
            // for it; then it names the file only.
            if (with_list || list.dump().size() <= kMaxListBytes) {
                // Past the limit the key is simply absent, and parse_training then reads the
                // scenarios from the file that "scenarios" names. With with_list the size is not
                // looked at.
                j["scenario_list"] = std::move(list);
            }
        }
        if (plan.force_limit) {
            j["force_limit"] = *plan.force_limit;
        }
        j["effort_weight"] = plan.weights.effort;
        j["settle_weight"] = plan.weights.settle;
        j["band"] = plan.weights.band;
        j["aggregate"] = plan.aggregate.text();
    }
    if (plan.bounds) {
        const SearchBox& box = *plan.bounds;
        Json widths = Json::array();
        for (std::size_t g = 0; g < plan.structure->groups().size(); ++g) {
            // The upper end alone is enough, because a box made by box_of_half_widths is symmetric
            // about zero. Groups beyond the structure's own are not written; reading fills them in
            // again from the last width.
            widths.push_back(box[g].maximum);
        }
        j["bounds"] = std::move(widths);
    }
    if (!plan.requirements.empty()) {
        Json texts = Json::array();
        for (const StatedRequirement& stated : plan.requirements) {
            texts.push_back(stated.text);
        }
        j["requirements"] = std::move(texts);
    }
    if (!plan.objectives.empty()) {
        Json texts = Json::array();
        for (const StatedObjective& stated : plan.objectives) {
            texts.push_back(stated.text);
        }
        j["objectives"] = std::move(texts);
    }
    // A set's path is bytes: where they are not UTF-8, JSON can only hold a replacement.
    return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

TrainingPlan parse_training(const std::string& text, const std::string& name) {
    Json j;
    StrictJson rules(kMaxDepth);
    // The callback runs while the text is being parsed, so a breach of the strict rules ends the
    // parse at once instead of showing up in a finished object. Returning true keeps the parsed
    // value.
    const Json::parser_callback_t check = [&](int depth, Json::parse_event_t event, Json& parsed) {
        if (const std::string fault = rules.check(depth, event, parsed); !fault.empty()) {
            refuse(name, fault);
        }
        return true;
    };
    try {
        j = Json::parse(text, check);
    } catch (const Json::exception& error) {
        refuse(name, std::string("malformed JSON: ") + error.what());
    }
    if (!j.is_object()) {
        refuse(name, "needs an object");
    }
    // Holds each key training_json can write; a new key missing here would make the program refuse
    // its own output.
    static const char* const kKeys[] = {"scenarios", "scenario_list", "force_limit", "effort_weight",
                                        "settle_weight", "band", "aggregate", "bounds", "requirements",
                                        "objectives", "controller"};
    for (const auto& item : j.items()) {
        bool known = false;
        for (const char* key : kKeys) {
            known = known || item.key() == key;
        }
        if (!known) {
            refuse(name, "unknown key \"" + item.key() + "\"");
        }
    }
    TrainingPlan plan;
    if (const auto controller = j.find("controller"); controller != j.end()) {
        const ControllerStructure* structure =
            controller->is_string() ? find_structure(controller->get<std::string>()) : nullptr;
        // Naming the default structure is refused as well, since training_json expresses it by
        // leaving the key out.
        if (structure == nullptr || structure == &default_structure()) {
            refuse(name, "\"controller\" needs the name of a structure other than " +
                             std::string(default_structure().name()));
        }
        plan.structure = structure;
    }
    if (const auto set = j.find("scenarios"); set != j.end()) {
        if (!set->is_string() || set->get<std::string>().empty()) {
            refuse(name, "\"scenarios\" needs the set as given");
        }
        plan.set = set->get<std::string>();
        if (const auto limit = j.find("force_limit"); limit != j.end()) {
            const double value = number_at(j, "force_limit", name);
            // Written as a negated comparison, like the tests of the band and the widths below, so
            // that a NaN would fail it too.
            if (!(value > 0)) {
                refuse(name, "\"force_limit\" needs a number above 0");
            }
            plan.force_limit = value;
        }
        if (const auto list = j.find("scenario_list"); list != j.end()) {
            // The stored list is wrapped in an object with a "scenarios" key, the form
            // parse_scenarios is given. The force limit is not applied again here: the plan's
            // scenarios had it when they were written.
            plan.scenarios = parse_scenarios(Json{{"scenarios", *list}}.dump(), name + " (key \"training\")");
        } else {
            // Without a list the set is built from its name or path, so the limit has to be put on
            // each scenario now.
            plan.scenarios = training_scenarios(plan.set, plan.force_limit);
        }
        // These three numbers and the aggregate are required beside "scenarios", because
        // training_json writes them whenever a set is given. A weight of 0 passes, a band of 0
        // does not.
        plan.weights.effort = number_at(j, "effort_weight", name);
        plan.weights.settle = number_at(j, "settle_weight", name);
        plan.weights.band = number_at(j, "band", name);
        if (plan.weights.effort < 0 || plan.weights.settle < 0 || !(plan.weights.band > 0)) {
            refuse(name, "the weights need to be at least 0 and the band above 0");
        }
        const auto aggregate = j.find("aggregate");
        if (aggregate == j.end() || !aggregate->is_string()) {
            refuse(name, "\"aggregate\" needs mean, max or cvar:ALPHA");
        }
        const auto read = parse_aggregate(aggregate->get<std::string>());
        if (!read) {
            refuse(name, "\"aggregate\" is '" + aggregate->get<std::string>() +
                             "', not mean, max or cvar:ALPHA with 0 < ALPHA <= 1");
        }
        plan.aggregate = *read;
    }
    if (const auto bounds = j.find("bounds"); bounds != j.end()) {
        // Uses the structure read above; looked at before "controller", a plan for another
        // structure would be measured against the default's groups.
        const std::size_t groups = plan.structure->groups().size();
        const std::string count = groups == 3 ? "three" : std::to_string(groups);
        if (!bounds->is_array() || bounds->size() != groups) {
            refuse(name, "\"bounds\" needs " + count + " half-widths");
        }
        std::vector<double> w;
        for (std::size_t i = 0; i < groups; ++i) {
            const Json& v = (*bounds)[i];
            // is_number is tested first so that get<double> is not asked to convert a text or
            // null.
            if (!v.is_number() || !(v.get<double>() > 0) || !std::isfinite(v.get<double>())) {
                refuse(name, "\"bounds\" needs " + count + " finite half-widths above 0");
            }
            w.push_back(v.get<double>());
        }
        plan.bounds = box_of_half_widths(w);
        // Widths that pass one by one can still make a box the search refuses, so the whole box is
        // checked once more; an empty text means no fault.
        if (const std::string fault = search_box_fault(*plan.bounds); !fault.empty()) {
            refuse(name, "\"bounds\": " + fault);
        }
    }
    if (const auto requirements = j.find("requirements"); requirements != j.end()) {
        if (!plan.scores_set() || !requirements->is_array() || requirements->empty()) {
            refuse(name, "\"requirements\" needs a list of requirements beside \"scenarios\"");
        }
        for (const Json& item : *requirements) {
            if (!item.is_string()) {
                refuse(name, "\"requirements\" needs a list of texts");
            }
            const RequirementList read =
                parse_requirements(item.get<std::string>(), name + ": key \"training\": \"requirements\"", true);
            // One text may parse to several requirements or to none. training_json writes one for
            // each text, so any other number is refused.
            if (read.size() != 1) {
                refuse(name, "\"requirements\" needs one requirement a text");
            }
            plan.requirements.push_back(read.front());
        }
    }
    if (const auto objectives = j.find("objectives"); objectives != j.end()) {
        std::string texts;
        if (!plan.scores_set() || !objectives->is_array()) {
            refuse(name, "\"objectives\" needs a list of objectives beside \"scenarios\"");
        }
        for (const Json& item : *objectives) {
            // The texts are joined with commas below and parsed as one list. A comma inside an
            // item would turn it into two objectives, so it is refused first.
            if (!item.is_string() || item.get<std::string>().find(',') != std::string::npos) {
                refuse(name, "\"objectives\" needs a list of texts, one objective each");
            }
            texts += (texts.empty() ? "" : ",") + item.get<std::string>();
        }
        // The plan's aggregate is passed along, so it has to be read before this. Parsing the
        // joined text judges the objectives as a list, not one at a time.
        plan.objectives = parse_objectives(texts, plan.aggregate, name + ": key \"training\": \"objectives\"");
    }
    return plan;
}

SearchBox box_of_half_widths(double error, double rate, double output) {
    return {{{-error, error}, {-rate, rate}, {-output, output}}};
}

// Widths {2, 5} give [-2, 2], [-5, 5] and [-5, 5]: the index stops at the last width. The list
// must not be empty, since size() - 1 would then wrap around to a huge index.
SearchBox box_of_half_widths(const std::vector<double>& widths) {
    SearchBox box{};
    for (std::size_t g = 0; g < box.size(); ++g) {
        const double w = widths[std::min(g, widths.size() - 1)];
        box[g] = {-w, w};
    }
    return box;
}

// The plan's own bounds win over any draw ranges. A null plan is handled first, because the lines
// after it read through the pointer.
SearchBox search_box_of(const TrainingPlan* plan) {
    if (plan == nullptr) {
        return kDrawRanges;
    }
    if (plan->bounds) {
        return *plan->bounds;
    }
    return plan->structure == &default_structure() ? kDrawRanges : draw_box(*plan->structure);
}

// Returns a reference to the structure the plan points at, not a copy, so that object has to
// outlive the use of the result.
const ControllerStructure& structure_of(const TrainingPlan* plan) {
    return plan == nullptr ? default_structure() : *plan->structure;
}

// Takes the ends of each group's range as they are, so unlike a box of half-widths this one need
// not be symmetric. The last group is repeated for the missing ones, and the structure needs at
// least one group.
SearchBox draw_box(const ControllerStructure& structure) {
    SearchBox box{};
    const std::vector<ParameterGroup>& groups = structure.groups();
    for (std::size_t g = 0; g < box.size(); ++g) {
        const ParameterGroup& group = groups[std::min(g, groups.size() - 1)];
        box[g] = {group.draw_minimum, group.draw_maximum};
    }
    return box;
}

}  // namespace fuzzytune
