#include "io/LogFile.hpp"

#include <cerrno>
#include <cstring>

#include "io/FixedFormat.hpp"
#include "io/Failure.hpp"

namespace fuzzytune {

LogFile::LogFile(std::string path) : path_(std::move(path)) {
    file_ = std::fopen(path_.c_str(), "w");
    if (file_ == nullptr) {
        fail("cannot create log file '" + path_ + "'", errno);
    }
}

LogFile::~LogFile() {
    if (file_ != nullptr) {
        std::fclose(file_);
    }
}

void LogFile::fail(const std::string& what, int error) {
    throw Failure(kExitIo, what + ": " + std::strerror(error));
}

void LogFile::write_line(double cost, int generation) {
    const std::string line = format_fixed(cost) + "\n";
    if (std::fputs(line.c_str(), file_) == EOF || std::fflush(file_) != 0) {
        fail("cannot write log file '" + path_ + "' at generation " + std::to_string(generation),
             errno);
    }
}

void LogFile::close() {
    std::FILE* file = file_;
    file_ = nullptr;
    if (std::fclose(file) != 0) {
        fail("cannot close log file '" + path_ + "'", errno);
    }
}

}  // namespace fuzzytune
