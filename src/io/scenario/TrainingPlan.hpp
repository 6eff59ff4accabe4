#pragma once

#include <optional>
#include <string>
#include <vector>

#include "io/requirement/RequirementText.hpp"
#include "io/scenario/ObjectiveText.hpp"
#include "plant/Scenario.hpp"
#include "plant/ScenarioObjective.hpp"
#include "tuner/DrawRanges.hpp"

namespace fuzzytune {

// How a tuning run scores its rows and where its search may look, beyond the nominal run,
// as the run's checkpoint and controller file record it.
struct TrainingPlan {
    // The set as given (nominal, kicks, corners, robust[:N[:SEED]] or a scenario file's path); empty
    // when the rows are scored on the nominal run alone.
    std::string set;
    std::vector<Scenario> scenarios;  // the set itself, with the force limit applied
    std::optional<double> force_limit;
    ScoreWeights weights;
    Aggregate aggregate;
    std::optional<SearchBox> bounds;  // the box of a library method, when given
    RequirementList requirements;     // --require: the rows are ranked feasibility first
    ObjectiveList objectives;         // --objectives: a multi-objective run's, two or three

    bool scores_set() const { return !set.empty(); }
    ScenarioObjective objective() const {
        return {scenarios, weights, aggregate, requirements_of(requirements), measures_of(objectives)};
    }
};

// The scenarios of `set` with `force_limit`, when given, replacing each one's own.
std::vector<Scenario> training_scenarios(const std::string& set, std::optional<double> force_limit);

// A JSON object: "scenarios" (the set as given), "scenario_list" (the scenarios themselves,
// every field written, when `with_list` or when the set is a file, whose contents may change,
// unless their text would pass 8 MiB),
// "force_limit" when given, "effort_weight", "settle_weight", "band", "aggregate", and
// "bounds" [E, R, O] (half-widths) when given, "requirements" (their texts) when there are any,
// and "objectives" (their texts) when there are. Every number reads back to the same double.
std::string training_json(const TrainingPlan& plan, bool with_list);

// Reads training_json's object; a set given by name only is drawn again (or its file read). Throws Failure
// (exit status 2) naming `name` and the key for anything this program would not have written.
TrainingPlan parse_training(const std::string& text, const std::string& name);

// The box of half-widths E, R and O: [-E, E] for the error, [-R, R] for the rate and
// [-O, O] for the output breakpoints.
SearchBox box_of_half_widths(double error, double rate, double output);

}  // namespace fuzzytune
