#pragma once

// A library method's saved state as bytes, and what a run checks of it before the library
// sees it. Only the search layer's sources include this.

#include <cstdint>
#include <string>
#include <vector>

#include <pagmo/algorithm.hpp>
#include <pagmo/population.hpp>

#include "fuzzy/ControllerStructures.hpp"
#include "fuzzy/ParameterSet.hpp"
#include "tuner/ParetoFront.hpp"
#include "search/Methods.hpp"
#include "tuner/DrawRanges.hpp"

namespace fuzzytune {

struct SavedLibrary {
    pagmo::algorithm algorithm;
    pagmo::population population;
    long long evaluations = 0;
    int distinct = 0;
    ParameterSet best{};
    ParameterSet second{};
    // A multi-objective run's front (its problem has several objectives).
    ParetoFront front;
};

// What the state must fit: the run it is taken up into.
struct SavedStateRun {
    const MethodChoice& method;
    long long pop_size;
    const SearchBox& box;
    std::uint32_t seed;
    const std::vector<double>& best_costs;  // one per finished generation
    int objectives = 1;                      // the problem's
    const ControllerStructure* structure = &default_structure();  // whose parameters the points are
};

// The bytes of a run's state as a checkpoint holds them, and those read back; reading throws
// what the archive throws.
// A multi-objective run's front goes after the best rows.
std::string write_saved_state(const pagmo::algorithm& algorithm, const pagmo::population& population,
                              long long evaluations, int distinct, const ParameterSet& best, const ParameterSet& second,
                              const ParetoFront* front = nullptr);
SavedLibrary read_saved_state(const std::string& bytes);

// What in `saved`, read from `bytes`, no run of `run` leaves behind, or "": a method of another
// kind or with other parameters than its name says, a problem of another dimension, objective
// count or box, a population of another size, points or costs of another length or not
// finite, a champion of another shape, counts and best rows that do not fit the run's best
// costs, bytes that are not what writing `saved` gives, a random generator's state that no
// generator has.
std::string saved_state_fault(const SavedLibrary& saved, const std::string& bytes, const SavedStateRun& run);

// Reads and checks the bytes, and lets the method take one generation from them (the nominal
// run scoring its rows), in a child process bounded in memory and time: what the library does
// with a state it cannot use (read past a vector, allocate by a crafted length, loop) ends
// there. Returns what is wrong, or "". Only a process of one thread forks safely (the program
// resumes before it starts any other); with other threads running the trial is left out and
// the checks of saved_state_fault are what stands.
std::string tried_saved_state(const std::string& bytes, const SavedStateRun& run, double memory_bytes);

}  // namespace fuzzytune
