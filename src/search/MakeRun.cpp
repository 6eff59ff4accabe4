#include "search/MakeRun.hpp"

#include "search/SearchRun.hpp"
#include "tuner/TuningRun.hpp"

namespace fuzzytune {

std::unique_ptr<Run> make_run(const Settings& settings, const MethodChoice& method, const SearchBox& box) {
    if (method.is_ga()) {
        return std::make_unique<TuningRun>(settings);
    }
    return std::make_unique<SearchRun>(settings, method, box);
}

}  // namespace fuzzytune
