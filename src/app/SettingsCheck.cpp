#include "app/SettingsCheck.hpp"

#include "base/Failure.hpp"
#include "tuner/SettingsFault.hpp"

namespace fuzzytune {

void validate_settings(const Settings& s) {
    const std::string fault = settings_fault(s);
    if (!fault.empty()) {
        throw Failure(kExitUsage, fault);
    }
}

}  // namespace fuzzytune
