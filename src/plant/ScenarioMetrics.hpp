#pragma once

#include <optional>

#include "plant/ScenarioRun.hpp"

namespace fuzzytune {

// How one scenario went, from the true angle theta_k and the force u_k after step k, at
// t_k = k h. A value that is not a number somewhere makes the peaks and sums not a number.
struct ScenarioMetrics {
    double cost = 0;          // sum of |theta_k| in step order (rad)
    double iae = 0;           // h * cost (rad s)
    double ise = 0;           // h * sum theta_k^2 (rad^2 s)
    double itae = 0;          // h * sum t_k |theta_k| (rad s^2)
    double peak_angle = 0;    // max |theta_k| (rad)
    double peak_time = 0;     // the first t_k of the peak (s)
    std::optional<double> settling_time;  // when settled: from here on |theta| stays within the band (s)
    double residual = 0;      // max |theta| over the last ceil(n / 5) steps (rad)
    bool fell = false;        // some |theta_k| above pi/2, or not finite
    bool settled = false;     // not fallen and residual within the band
    double final_angle = 0;   // theta_n (rad)
    double peak_force = 0;    // max |u_k| (N)
    double effort = 0;        // h * sum |u_k| (N s)
};

constexpr double kDefaultBand = 0.01;  // rad

ScenarioMetrics measure(const ScenarioSteps& steps, double band);
// The same from the angles and forces after steps 1 ... n (n at least 1).
ScenarioMetrics measure(const double* angles, const double* forces, long n, double band);

}  // namespace fuzzytune
