#include "app/SettingsCheck.hpp"

#include "base/Failure.hpp"
#include "tuner/SettingsFault.hpp"

namespace fuzzytune {

void validate_settings(const Settings& s, const GivenAnswers& given) {
    // A setting given as an option is called by the option's name, one typed by its own.
    SettingNames names;
    if (given.pop_size) {
        names.pop_size = "--population";
    }
    if (given.mutation) {
        names.mutation = "--mutants";
    }
    if (given.new_pop) {
        names.new_pop = "--immigrants";
    }
    const std::string fault = settings_fault(s, names);
    if (!fault.empty()) {
        throw Failure(kExitUsage, fault);
    }
}

}  // namespace fuzzytune
