#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fuzzy/ControllerStructures.hpp"
#include "tuner/DrawRanges.hpp"
#include "tuner/Run.hpp"
#include "tuner/Settings.hpp"

namespace fuzzytune {

// A search method and the parameters given for it, as `NAME[:key=value,...]` reads.
struct MethodChoice {
    std::string name = "ga";
    std::vector<std::pair<std::string, std::string>> values;  // in the order given, each key once

    bool is_ga() const { return name == "ga"; }
    // NAME, then ":key=value,..." when parameters were given: reads back as the same choice.
    std::string text() const;
};

// Reads `NAME[:key=value,...]`. An unknown method, an unknown or repeated key, or a value the
// method does not take throws Failure (exit status 2) naming it.
MethodChoice parse_method(const std::string& text);

// The run of a method of the program's own, as make_run makes it.
using RunMaker = std::unique_ptr<Run> (*)(const Settings&, const MethodChoice&, const SearchBox&);

// Every method by name, the built-in GA first.
const std::vector<std::string>& method_names();

// Whether a run of the method can be saved and taken up again exactly: it is then run one
// generation at a time. The others run their generations in one go and are watched through
// their evaluations.
bool method_resumes(const std::string& name);

// Whether the method minimises several objectives at once (--objectives), rather than one cost.
bool method_multi_objective(const std::string& name);

// The method's parameters with their defaults, one a line, for the user. Throws Failure
// (exit status 2) for an unknown method.
std::string method_help(const std::string& name);

// Checks that the method runs with these settings (some need a population of a certain
// size), by running one generation on a problem that costs nothing to evaluate. Throws
// Failure (exit status 2) with the method's own reason. `objectives`: how many the run's
// problem has; the problem has the parameters of `structure`.
void check_method_fits(const MethodChoice& method, const Settings& settings, int objectives = 1,
                       const ControllerStructure& structure = default_structure());

// The maker of a method of the program's own (the built-in GA among them), or nullptr for one
// of the library's. Throws Failure (exit status 2) for an unknown method.
RunMaker own_run_maker(const std::string& name);

}  // namespace fuzzytune
