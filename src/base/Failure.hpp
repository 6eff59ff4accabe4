#pragma once

#include <stdexcept>
#include <string>

#include "base/ExitStatus.hpp"

namespace fuzzytune {

// Ends the program: `what()` is printed as an error message and `status` is the exit status.
class Failure : public std::runtime_error {
public:
    Failure(int status, const std::string& message) : std::runtime_error(message), status_(status) {}
    int status() const { return status_; }

private:
    int status_;
};

}  // namespace fuzzytune
