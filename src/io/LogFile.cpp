#include "io/LogFile.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "io/FixedFormat.hpp"
#include "io/Failure.hpp"

namespace fuzzytune {

LogFile::LogFile(std::string path) : path_(std::move(path)) {
    file_ = std::fopen(path_.c_str(), "w");
    if (file_ == nullptr) {
        fail("cannot create log file '" + path_ + "'", errno);
    }
}

LogFile::LogFile(std::string path, const std::vector<double>& kept_costs) : path_(std::move(path)) {
    struct Closer {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    // Closed when a check below refuses the file; handed to file_ once it is cut.
    std::unique_ptr<std::FILE, Closer> file(std::fopen(path_.c_str(), "r+"));
    if (!file) {
        throw Failure(kExitUsage,
                      "cannot open log file '" + path_ + "' to continue it: " + std::strerror(errno));
    }
    long kept_bytes = 0;
    std::string line;
    for (std::size_t g = 0; g < kept_costs.size(); ++g) {
        const std::string expected = format_fixed(kept_costs[g]);
        line.clear();
        int c;
        while ((c = std::getc(file.get())) != EOF && c != '\n') {
            if (line.size() <= expected.size()) {  // enough to tell a longer line apart
                line += static_cast<char>(c);
            }
        }
        if (c == EOF) {
            if (std::ferror(file.get())) {
                throw Failure(kExitUsage, "cannot read log file '" + path_ + "': " + std::strerror(errno));
            }
            throw Failure(kExitUsage, "log file '" + path_ + "' holds " + std::to_string(g) +
                                          " whole lines, fewer than the checkpoint's " +
                                          std::to_string(kept_costs.size()) + " generations");
        }
        if (line != expected) {
            throw Failure(kExitUsage, "log file '" + path_ + "' line " + std::to_string(g + 1) + " reads '" +
                                          line.substr(0, 40) + "', the checkpoint's cost is '" +
                                          expected + "': it is the log of another run");
        }
        kept_bytes += static_cast<long>(expected.size()) + 1;
    }
    if (::ftruncate(::fileno(file.get()), kept_bytes) != 0 ||
        std::fseek(file.get(), kept_bytes, SEEK_SET) != 0) {
        fail("cannot cut log file '" + path_ + "' back to " + std::to_string(kept_costs.size()) + " lines",
             errno);
    }
    file_ = file.release();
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
