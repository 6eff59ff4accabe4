/*
 * Writes one formatted cost a line to a log file that is emptied on opening. Any failed step
 * throws Failure with the path and the system's error text, except in the destructor, which
 * ignores errors.
 */
#include "tuner/LogFile.hpp"

#include <cerrno>
#include <cstring>

#include "plant/FixedFormat.hpp"
#include "tuner/Failure.hpp"

namespace fuzzytune {

LogFile::LogFile(std::string path) : path_(std::move(path)) {
    file_ = std::fopen(path_.c_str(), "w");
    if (file_ == nullptr) {
        fail("cannot create log file", errno);
    }
}

LogFile::~LogFile() {
    if (file_ != nullptr) {
        std::fclose(file_);
    }
}

void LogFile::fail(const char* what, int error) {
    throw Failure(kExitIo, std::string(what) + " '" + path_ + "': " + std::strerror(error));
}

void LogFile::write_line(double cost) {
    const std::string line = format_fixed(cost) + "\n";
    // The stream may buffer the line, so a full disk can show up only in flush or close.
    if (std::fputs(line.c_str(), file_) == EOF) {
        fail("cannot write log file", errno);
    }
}

void LogFile::flush() {
    if (std::fflush(file_) != 0) {
        fail("cannot write log file", errno);
    }
}

void LogFile::close() {
    // Cleared first because fclose ends the stream even when it fails; the destructor must not
    // close it again.
    std::FILE* file = file_;
    file_ = nullptr;
    if (std::fclose(file) != 0) {
        fail("cannot close log file", errno);
    }
}

}  // namespace fuzzytune
