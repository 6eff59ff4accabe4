#pragma once

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "io/controller/ControllerDocument.hpp"

namespace fuzzytune {

// A Takagi-Sugeno structure (sugeno, pd, each also with force=own) as the interchange files
// state it, and its evaluation as their readers perform it. sugeno: five sets an input, each
// set's feet at its neighbours' peaks, the outer ones held at 1 beyond the outer peaks, one
// rule a pair of sets with the table's constant (with force=own, c - kf * estimate); pd one
// set an input that is 1 everywhere and one rule whose output is -ke * error - kde * rate
// (- kf * estimate). Product for "and", the output the degree-weighted average of the rules'
// outputs: in the order the rules are written, the program's arithmetic.
struct SugenoForm {
    struct Set {
        enum class Shape { all, falling, triangle, rising } shape;
        // falling: 1 up to a, 0 from b; rising: 0 up to a, 1 from b; triangle: feet a, c, peak b.
        double a = 0;
        double b = 0;
        double c = 0;
    };
    struct Input {
        const char* name;
        const char* unit;
        std::pair<double, double> range;
        std::vector<Set> sets;
    };
    struct Rule {
        int error_set;
        int rate_set;
        // Coefficients on each input, then the constant: the output's linear function.
        std::vector<double> output;
    };
    std::vector<Input> inputs;  // error, rate, and with the estimate a third, "estimate"
    std::vector<Rule> rules;
    bool linear = false;  // the outputs depend on the inputs; otherwise they are the constants
    // The sets' shapes are point lists (FCL), interpolated as the readers do.
    bool points = false;
};

// The form of a document of a Takagi-Sugeno structure; `strict`: repeated peaks moved up by
// a double's step each (a reader that takes only strictly ascending sets).
[[nodiscard]] SugenoForm sugeno_form(const ControllerDocument& document, bool strict);

// The fuzzy-logic library's comparison tolerance: numbers within it count as equal, and a
// rule of a degree within it of 0 is left out.
constexpr double kReaderTolerance = 1e-6;

// The form's output as a reader evaluates it, with comparisons within `tolerance` counted as
// equal (0: exact comparisons): the rules in their order, each taking part when its degree
// is above 0.
[[nodiscard]] double sugeno_form_output(const SugenoForm& form, double e, double de, double estimate,
                                        double tolerance);

// The measured deviation of the form from the exact controller (each the largest |difference|
// over its inputs), and the cost of the nominal run under each.
struct SugenoDeviation {
    double grid = 0;    // the 101 x 101 grid of error and rate (at three estimates)
    double sample = 0;  // kDeviationSample random inputs of the ranges
    double strips = 0;  // inputs within twice the tolerance of each set's corner
    double exact_cost = 0;
    double form_cost = 0;
};

[[nodiscard]] SugenoDeviation sugeno_deviation(const ControllerDocument& document, const SugenoForm& form,
                                               double tolerance);

// What keeps the document from being written as such a form, or "": ranges of no finite width.
[[nodiscard]] std::string sugeno_range_fault(const ControllerDocument& document);

// The top comment of such a file, without comment marks: origin, wiring (the estimate's step
// written out), inference, the deviation measured as fuzzylite evaluates the file, and the
// bounds on what its tolerance leaves out and on other orders of arithmetic (not for point
// lists, which readers interpolate by other operations).
[[nodiscard]] std::vector<std::string> sugeno_header(const ControllerDocument& document, const SugenoForm& form,
                                                     const SugenoDeviation& deviation);

// The names of the table's constants, "c00" ... "c44", error set first.
[[nodiscard]] std::string sugeno_term_name(int rule, const SugenoForm& form);

}  // namespace fuzzytune
