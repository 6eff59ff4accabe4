#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fuzzy/ParameterSet.hpp"
#include "plant/Model_Pendulum.hpp"
#include "tuner/Settings.hpp"

namespace fuzzytune {

// What the picture of a run shows: the best cost of every finished generation, and the
// current best row with its trajectory.
struct RunPicture {
    Settings settings;
    std::uint32_t seed = 0;
    std::vector<double> best_costs;
    ParameterSet best{};
    Trajectory angles{};  // valid once a generation has finished
};

// One self-contained SVG document: title, convergence chart, trajectory chart and the three
// membership-function charts of the best row. Values that are not finite are left out of the
// curves and counted in a note.
[[nodiscard]] std::string render_run_picture(const RunPicture& picture);

// The picture of one controller: `title`, its trajectory and its membership functions.
[[nodiscard]] std::string render_controller_picture(const ParameterSet& row, const Trajectory& angles, const std::string& title);

}  // namespace fuzzytune
