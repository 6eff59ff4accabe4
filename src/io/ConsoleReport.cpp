/*
 * Formats a finished generation and flushes it at once, so that a lost reader shows up here and
 * stop_requested() can report it.
 */
#include "io/ConsoleReport.hpp"

#include <cerrno>
#include <cstring>
#include <string>

#include "io/Failure.hpp"
#include "io/ReportText.hpp"

namespace fuzzytune {

void ConsoleReport::generation_done(const GenerationRecord& record) {
    if (reader_gone_) {
        return;
    }
    const std::string text = format_report(record);
    if (std::fputs(text.c_str(), console_) == EOF || std::fflush(console_) != 0) {
        // The reading end is closed: later generations return early instead of throwing.
        if (errno == EPIPE) {
            reader_gone_ = true;
            return;
        }
        throw Failure(kExitIo, "cannot write the report of generation " + std::to_string(record.generation) +
                                   " to standard output: " + std::strerror(errno));
    }
}

}  // namespace fuzzytune
