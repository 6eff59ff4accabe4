/*
 * Writes each generation's report to the console at once, or when quiet keeps the newest as text
 * until run_ended prints it. A closed pipe sets reader_gone_, which silences later prints and
 * makes stop_requested return SIGPIPE.
 */
#include "io/console/ConsoleReport.hpp"

#include <cerrno>
#include <cstring>
#include <string>

#include "base/Failure.hpp"
#include "io/console/ReportText.hpp"

namespace fuzzytune {

void ConsoleReport::print(const std::string& text, int generation) {
    if (reader_gone_) {
        return;
    }
    // Flushing here brings up a write error while its generation is still known, instead of
    // leaving the text in the buffer.
    if (std::fputs(text.c_str(), console_) == EOF || std::fflush(console_) != 0) {
        if (errno == EPIPE) {
            reader_gone_ = true;
            return;
        }
        throw Failure(kExitIo, "cannot write the report of generation " + std::to_string(generation) +
                                   " to standard output: " + std::strerror(errno));
    }
}

void ConsoleReport::generation_done(const GenerationRecord& record) {
    if (quiet_) {
        // The record's rows change with the next generation, so the block is kept as text.
        last_ = format_report(record, *structure_);
        last_generation_ = record.generation;
        return;
    }
    print(format_report(record, *structure_), record.generation);
}

void ConsoleReport::run_ended(const RunEnd&) {
    if (quiet_ && last_generation_ >= 0) {
        print(last_, last_generation_);
        // Resetting both keeps a second call from printing the block again.
        last_.clear();
        last_generation_ = -1;
    }
}

}  // namespace fuzzytune
