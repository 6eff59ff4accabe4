#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "tuner/GenerationSink.hpp"

namespace fuzzytune {

// The log's path inside the run's output folder.
inline std::string log_path(const std::string& folder) { return folder + "/Veltrano_Genetic_Algorithm.txt"; }

// The log of best costs, one "%f" line per generation. The run holds an exclusive lock on it,
// so a second run on the same folder is refused instead of mixing its lines in. The file
// always ends in a whole line: a write that fails is cut back before the run ends. Every
// failure throws Failure (exit status 1) naming the path and the system's reason.
class LogFile : public GenerationSink {
public:
    explicit LogFile(std::string path);  // locks, then creates or empties the file
    // Continues the log of a run taken up after `kept_costs.size()` generations: the file must
    // begin with one whole line per kept cost, reading as that cost; it is then locked, cut
    // after them (a killed run may have written more) and appended to. A missing or
    // unreadable file, or one that is shorter or reads otherwise, throws Failure (exit
    // status 2) before anything is cut.
    LogFile(std::string path, const std::vector<double>& kept_costs);
    ~LogFile() override;
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // The best cost of `generation`, written through at once so that a stopped run keeps
    // every generation it finished.
    // With a front, the line goes on with its size and hypervolume (front_log_text).
    void write_line(double cost, int generation, const ParetoFront* front = nullptr);
    void close();

    void generation_done(const GenerationRecord& record) override {
        write_line(record.best[kCostSlot], record.generation, record.front);
    }
    void run_ended(const RunEnd&) override { close(); }

private:
    [[noreturn]] void fail(const std::string& what, int error);
    // The bytes of the leading lines that read as `kept_costs`; throws Failure (exit status 2).
    off_t check_kept_lines(const std::vector<double>& kept_costs) const;
    // Opens the file without emptying it and takes the run's lock on it.
    void open_locked();
    // Writes `text` (whole lines) at the end; on failure cuts the file back to its last whole
    // line and returns the system's reason, else 0.
    int append_lines(const std::string& text);

    std::string path_;
    int fd_ = -1;
    bool regular_ = false;  // only a regular file can be cut back
    off_t whole_size_ = 0;  // the size after the last whole line
};

}  // namespace fuzzytune
