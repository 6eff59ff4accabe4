#pragma once

#include <stdexcept>
#include <string>

#include "base/ExitStatus.hpp"
#include "base/Messages.hpp"

namespace fuzzytune {

// Ends the program: `what()` is printed as an error message and `status` is the exit status.
// Control bytes that came in with quoted input are escaped, so that what() holds the whole
// message (a NUL would end it) on one line.
class Failure : public std::runtime_error {
public:
    Failure(int status, const std::string& message)
        : std::runtime_error(escape_controls(message)), status_(status) {}
    int status() const { return status_; }

private:
    int status_;
};

}  // namespace fuzzytune
