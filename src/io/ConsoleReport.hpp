#pragma once

#include <csignal>
#include <cstdio>

#include "io/GenerationSink.hpp"

namespace fuzzytune {

// Prints every generation's block on the console and flushes it. When the console's reader
// has gone (EPIPE) it asks the run to stop as on SIGPIPE; a block that cannot be written for
// any other reason throws Failure (exit status 1).
class ConsoleReport : public GenerationSink {
public:
    explicit ConsoleReport(std::FILE* console) : console_(console) {}

    void generation_done(const GenerationRecord& record) override;
    int stop_requested() const override { return reader_gone_ ? SIGPIPE : 0; }

private:
    std::FILE* console_;
    bool reader_gone_ = false;
};

}  // namespace fuzzytune
