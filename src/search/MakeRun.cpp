/*
 * Chooses between a maker that exists for the method's name and the general SearchRun, which
 * handles all other names.
 */
#include "search/MakeRun.hpp"

#include <stdexcept>
#include <string>

#include "search/SearchRun.hpp"

namespace fuzzytune {

std::unique_ptr<Run> make_run(const Settings& settings, const MethodChoice& method, const SearchBox& box,
                              int objectives, const ControllerStructure& structure) {
    if (const RunMaker make = own_run_maker(method.name)) {
        // The maker receives neither the structure nor the objectives, so an unsuitable structure
        // has to be stopped here.
        if (!structure.takes_ga_operators()) {
            throw std::logic_error(std::string("the built-in GA's operators do not apply to structure ") +
                                   structure.name());
        }
        return make(settings, method, box);
    }
    return std::make_unique<SearchRun>(settings, method, box, objectives, structure);
}

}  // namespace fuzzytune
