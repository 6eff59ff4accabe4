#pragma once

#include <stdexcept>
#include <string>

#include <pybind11/pybind11.h>

#include "base/Failure.hpp"

namespace fuzzytune::python {

// A file the module was asked to read that cannot be opened as one: Python's OSError with the
// system's error number (FileNotFoundError, PermissionError, IsADirectoryError, ...) and the
// program's message.
class FileError : public std::runtime_error {
public:
    FileError(int error, const std::string& message) : std::runtime_error(message), error_(error) {}
    int error() const { return error_; }

private:
    int error_;
};

// The system's error number when `path` cannot be opened for reading as a file (missing,
// unreadable, a folder), else 0.
int open_error(const std::string& path);

// What a Failure met while reading `path` becomes: a FileError when the path itself cannot be
// opened, else the Failure as it is (bad content).
[[noreturn]] void rethrow_reading(const Failure& failure, const std::string& path);

// f(), with a Failure while reading `path` turned as rethrow_reading says.
template <typename F>
auto reading(const std::string& path, F&& f) {
    try {
        return f();
    } catch (const Failure& failure) {
        rethrow_reading(failure, path);
    }
}

// Python's exceptions for the program's failures: a FileError is OSError with its number, a
// Failure of bad input (exit status 2) ValueError, one of a failed file or stream (exit
// status 1) OSError; each with the program's message.
void register_errors();

}  // namespace fuzzytune::python
