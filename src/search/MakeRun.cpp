#include "search/MakeRun.hpp"

#include "search/SearchRun.hpp"

namespace fuzzytune {

std::unique_ptr<Run> make_run(const Settings& settings, const MethodChoice& method, const SearchBox& box,
                              int objectives) {
    if (const RunMaker make = own_run_maker(method.name)) {
        return make(settings, method, box);
    }
    return std::make_unique<SearchRun>(settings, method, box, objectives);
}

}  // namespace fuzzytune
