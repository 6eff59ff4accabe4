/*
 * Holds validate_settings to its limits: accepted settings pass silently, and refused ones throw a
 * Failure with status 2 whose message starts with the setting at fault.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/SettingsCheck.hpp"
#include "base/Failure.hpp"

namespace fuzzytune {
namespace {

TEST(Settings, RefusesSettingsOutsideTheStore) {
    struct Case {
        Settings s;
        const char* named;  // empty when accepted
    };
    // The last row's counts add up to 4294967294, which a 32-bit int would wrap to -2 and pass as
    // below 10. A negative fourth value is accepted.
    const Case cases[] = {
        {{2, 0, 0, 1}, ""},
        {{40, 30, 10, 1}, ""},
        {{40, 35, 0, -5}, ""},
        {{1, 0, 0, 1}, "pop_size"},
        {{-4, 0, 0, 1}, "pop_size"},
        {{10, -1, 0, 1}, "mutation"},
        {{10, 0, -1, 1}, "new_pop"},
        {{10, 6, 5, 1}, "mutation + new_pop"},
        {{10, 2147483647, 2147483647, 1}, "mutation + new_pop"},
    };
    for (const Case& c : cases) {
        if (*c.named == '\0') {
            EXPECT_NO_THROW(validate_settings(c.s));
            continue;
        }
        try {
            validate_settings(c.s);
            ADD_FAILURE() << c.named << " accepted";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.status(), 2);
            EXPECT_EQ(std::string(failure.what()).rfind(c.named, 0), 0u) << failure.what();
        }
    }
}

}  // namespace
}  // namespace fuzzytune
