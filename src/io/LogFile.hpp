#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "io/GenerationSink.hpp"

namespace fuzzytune {

// The log's path inside the run's output folder.
inline std::string log_path(const std::string& folder) { return folder + "/Veltrano_Genetic_Algorithm.txt"; }

// The log of best costs, one "%f" line per generation. Every failure throws Failure
// (exit status 1) naming the path and the system's reason.
class LogFile : public GenerationSink {
public:
    explicit LogFile(std::string path);  // creates or empties the file
    // Continues the log of a run taken up after `kept_costs.size()` generations: the file must
    // begin with one whole line per kept cost, reading as that cost; it is cut after them
    // (a killed run may have written more) and appended to. A missing or unreadable file, or
    // one that is shorter or reads otherwise, throws Failure (exit status 2) before anything
    // is cut.
    LogFile(std::string path, const std::vector<double>& kept_costs);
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
