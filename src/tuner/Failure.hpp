#pragma once

#include <stdexcept>
#include <string>

namespace fuzzytune {

// Ends the program: `what()` is printed after "fuzzytune: " and `status` is the exit status.
class Failure : public std::runtime_error {
public:
    Failure(int status, const std::string& message) : std::runtime_error(message), status_(status) {}
    int status() const { return status_; }

private:
    int status_;
};

constexpr int kExitIo = 1;
constexpr int kExitUsage = 2;

}  // namespace fuzzytune
