#pragma once

#include <optional>
#include <stdexcept>
#include <string>

#include "base/ExitStatus.hpp"
#include "base/Messages.hpp"

namespace fuzzytune {

// The one way a layer reports a failure: a message and the exit status the program ends with.
// What ends the program is thrown; a step whose failure the caller decides about (a file that
// may only warn) returns a MaybeFailure. Only the application turns a failure into text on
// stderr and an exit status.
// Control bytes that came in with quoted input are escaped, so that what() holds the whole
// message (a NUL would end it) on one line.
class Failure : public std::runtime_error {
public:
    Failure(int status, const std::string& message)
        : std::runtime_error(escape_controls(message)), status_(status) {}
    int status() const { return status_; }

    // The same failure, its message preceded by `context` and ": ".
    [[nodiscard]] Failure within(const std::string& context) const {
        return Failure(status_, context + ": " + what());
    }

private:
    int status_;
};

// What a step that can fail gives back: nothing when it succeeded.
using MaybeFailure = std::optional<Failure>;

}  // namespace fuzzytune
