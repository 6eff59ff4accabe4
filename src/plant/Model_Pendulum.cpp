#include "plant/Model_Pendulum.hpp"

#include <cmath>

#include "fuzzy/Inference.hpp"

namespace fuzzytune {

double Model_Pendulum(const ParameterSet& row, Trajectory* trace) {
    const double h = kStep;
    double theta = 0;
    double omega = 0;
    double u = -100;
    double e_prev = 0;
    double cost = 0;
    for (int i = 0; i < kDuration / h; ++i) {
        // Angle: its derivative is the (old) velocity, so all three stages agree.
        {
            const double k1 = h * omega;
            const double k2 = h * omega;
            const double k3 = h * omega;
            theta = (4 * k2 + k1 + k3) / 6 + theta;
        }
        const double e = 0 - theta;
        const double de = (e - e_prev) / h;
        // Angular velocity with the new angle and the old force.
        {
            const double s = std::sin(theta);
            const double c = std::cos(theta);
            const auto hf = [&](double w) {
                return ((-u - s * (w * w * 0.25)) * c / 1.5 + s * 9.8) * h / ((4 - c * c) / 6);
            };
            const double k1 = hf(omega);
            const double k2 = hf(k1 / 2 + omega);
            const double k3 = hf(k2 + k2 + omega - k1);
            omega = (4 * k2 + k1 + k3) / 6 + omega;
        }
        const double M = Defuzzification(e, de, row);
        // Actuator force: first-order lag behind 5 * M.
        {
            const auto hf = [&](double v) { return (500 * M + v * (-100)) * h; };
            const double k1 = hf(u);
            const double k2 = hf(k1 / 2 + u);
            const double k3 = hf(k2 + k2 + u - k1);
            u = (4 * k2 + k1 + k3) / 6 + u;
        }
        e_prev = e;
        cost = std::fabs(e) + cost;
        if (trace != nullptr) {
            (*trace)[i] = theta;
        }
    }
    return cost;
}

}  // namespace fuzzytune
