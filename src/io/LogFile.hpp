#pragma once

#include <cstdio>
#include <string>

#include "io/GenerationSink.hpp"

namespace fuzzytune {

// The log of best costs, one "%f" line per generation. Every failure throws Failure
// (exit status 1) naming the path and the system's reason.
class LogFile : public GenerationSink {
public:
    explicit LogFile(std::string path);  // creates or empties the file
    ~LogFile() override;
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // The best cost of `generation`, written through at once so that a stopped run keeps
    // every generation it finished.
    void write_line(double cost, int generation);
    void close();

    void generation_done(const GenerationRecord& record) override {
        write_line(record.best[kCostSlot], record.generation);
    }
    void run_ended(const RunEnd&) override { close(); }

private:
    [[noreturn]] void fail(const std::string& what, int error);

    std::string path_;
    std::FILE* file_ = nullptr;
};

}  // namespace fuzzytune
