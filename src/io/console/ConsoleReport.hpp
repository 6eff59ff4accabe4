#pragma once

#include <csignal>
#include <cstdio>
#include <string>

#include "fuzzy/ControllerStructures.hpp"
#include "tuner/GenerationSink.hpp"

namespace fuzzytune {

// Prints every generation's block on the console and flushes it; a quiet one prints only the
// last finished generation's block, once the run has ended. When the console's reader has
// gone (EPIPE) it asks the run to stop as on SIGPIPE; a block that cannot be written for any
// other reason throws Failure (exit status 1).
class ConsoleReport : public GenerationSink {
public:
    // The rows are controllers of `structure`.
    explicit ConsoleReport(std::FILE* console, bool quiet = false,
                           const ControllerStructure& structure = default_structure())
        : console_(console), quiet_(quiet), structure_(&structure) {}

    void generation_done(const GenerationRecord& record) override;
    void run_ended(const RunEnd& end) override;
    int stop_requested() const override { return reader_gone_ ? SIGPIPE : 0; }

private:
    void print(const std::string& text, int generation);

    std::FILE* console_;
    bool quiet_;
    const ControllerStructure* structure_;
    std::string last_;  // quiet: the latest block, not yet printed
    int last_generation_ = -1;
    bool reader_gone_ = false;
};

}  // namespace fuzzytune
