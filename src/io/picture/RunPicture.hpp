#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fuzzy/ControllerStructure.hpp"
#include "fuzzy/ParameterSet.hpp"
#include "plant/Model_Pendulum.hpp"
#include "plant/Scenario.hpp"
#include "tuner/ParetoFront.hpp"
#include "tuner/Settings.hpp"

namespace fuzzytune {

// What the picture of a run shows: the best cost of every finished generation, and the
// current best row with its trajectory and the force on the cart at every step.
struct RunPicture {
    Settings settings;
    std::string method;  // a library method as given; empty for the built-in GA
    std::uint32_t seed = 0;
    std::vector<double> best_costs;
    ParameterSet best{};
    ControllerKind kind = ControllerKind::breakpoints;  // of the best row; only the breakpoints have sets to draw
    Trajectory angles{};  // valid once a generation has finished
    Trajectory forces{};  // likewise
    // A run scored over a scenario set: the set as given, its scenarios and band. The costs
    // are then the aggregates over it, and the best row's angle is drawn in every scenario.
    std::string set;
    std::string aggregate;  // "mean", "max" or "cvar:ALPHA"
    const std::vector<Scenario>* scenarios = nullptr;
    double band = 0;
    std::optional<double> force_limit;  // the scenarios' (--force-limit), drawn on the force chart
    // The last word on the best row in the title, such as "best controller settled in 0.19 s
    // on the nominal run"; empty: none.
    std::string verdict;
    // A multi-objective run: its front's entries, the objectives' texts and the knee (the best
    // row) among the entries; no entries: none drawn.
    std::vector<FrontEntry> front;
    std::vector<std::string> objectives;
    int knee = -1;
};

// One self-contained SVG document: title (with the latest best cost), convergence chart,
// angle and force charts and the three membership-function charts of the best row, with
// units; for a multi-objective run the front (two objectives: its points and the line they
// attain; three: its three pairwise projections), the knee marked, in the convergence chart's
// place. Values that are not finite are left out of the
// curves and counted in a note.
[[nodiscard]] std::string render_run_picture(const RunPicture& picture);

// The picture of one controller: `title`, its trajectory and its membership functions (a
// structure without sets: none).
[[nodiscard]] std::string render_controller_picture(const ParameterSet& row, const Trajectory& angles, const std::string& title,
                                                    ControllerKind kind = ControllerKind::breakpoints);

}  // namespace fuzzytune
