#pragma once

#include <optional>
#include <string>
#include <vector>

#include "fuzzy/ControllerStructures.hpp"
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
    const ControllerStructure* structure = &default_structure();  // whose parameters a row holds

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
// "bounds" (a half-width a group of the structure: [E, R, O] for the breakpoints) when given,
// "requirements" (their texts) when there are any, "objectives" (their texts) when there are,
// and first "controller" (the structure's name) for a structure other than the breakpoints.
// Every number reads back to the same double.
std::string training_json(const TrainingPlan& plan, bool with_list);

// Reads training_json's object; a set given by name only is drawn again (or its file read). Throws Failure
// (exit status 2) naming `name` and the key for anything this program would not have written.
TrainingPlan parse_training(const std::string& text, const std::string& name);

// The box of half-widths E, R and O: [-E, E] for the error, [-R, R] for the rate and
// [-O, O] for the output breakpoints.
SearchBox box_of_half_widths(double error, double rate, double output);

// The box of a half-width a group of a structure (one to three): the last one stands for the
// groups the structure does not have.
SearchBox box_of_half_widths(const std::vector<double>& widths);

// A structure's draw ranges as a box, in the same way.
SearchBox draw_box(const ControllerStructure& structure);

// Where a run of `plan` (none: the nominal run of the breakpoints) searches: its bounds, or
// its structure's draw ranges.
SearchBox search_box_of(const TrainingPlan* plan);
const ControllerStructure& structure_of(const TrainingPlan* plan);

}  // namespace fuzzytune
