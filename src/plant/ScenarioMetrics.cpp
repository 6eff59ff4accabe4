#include "plant/ScenarioMetrics.hpp"

#include <cmath>

namespace fuzzytune {

namespace {
constexpr double kHalfPi = 1.5707963267948966;

// Running maximum in which the first NaN sticks, with the index where it was reached first.
struct Peak {
    double value = -1;
    long at = -1;

    void add(double v, long k) {
        if (std::isnan(value)) {
            return;
        }
        if (std::isnan(v) || v > value) {
            value = v;
            at = k;
        }
    }
};
}  // namespace

ScenarioMetrics measure(const ScenarioSteps& steps, double band) {
    return measure(steps.angle.data(), steps.force.data(), steps.size(), band);
}

ScenarioMetrics measure(const double* angles, const double* forces, long n, double band) {
    const double h = kStep;
    ScenarioMetrics m;
    double squares = 0;
    double timed = 0;
    double force = 0;
    Peak angle_peak;
    Peak force_peak;
    for (long i = 0; i < n; ++i) {
        const double t = static_cast<double>(i + 1) * h;
        const double a = std::fabs(angles[i]);
        const double f = std::fabs(forces[i]);
        m.cost = a + m.cost;
        squares = a * a + squares;
        timed = t * a + timed;
        force = f + force;
        angle_peak.add(a, i);
        force_peak.add(f, i);
        m.fell = m.fell || !(a <= kHalfPi);
    }
    m.iae = h * m.cost;
    m.ise = h * squares;
    m.itae = h * timed;
    m.effort = h * force;
    m.peak_angle = angle_peak.value;
    m.peak_time = static_cast<double>(angle_peak.at + 1) * h;
    m.peak_force = force_peak.value;
    m.final_angle = angles[n - 1];

    Peak residual;
    for (long i = n - (n + 4) / 5; i < n; ++i) {
        residual.add(std::fabs(angles[i]), i);
    }
    m.residual = residual.value;

    long first_inside = n;  // the first step of the final stretch within the band
    while (first_inside > 0 && std::fabs(angles[first_inside - 1]) <= band) {
        --first_inside;
    }
    // One rule for both: settled when the last fifth stays within the band (and the pole
    // stood), and only a settled scenario has a settling time. The angle may enter the band for
    // the last few steps while it still swings: that is neither.
    m.settled = !m.fell && m.residual <= band;
    if (m.settled) {
        m.settling_time = static_cast<double>(first_inside + 1) * h;
    }
    return m;
}

}  // namespace fuzzytune
