#pragma once

#include <cstdio>

#include "io/GenerationSink.hpp"

namespace fuzzytune {

// Prints every generation's block on the console and flushes it. A block that cannot be
// written throws Failure (exit status 1).
class ConsoleReport : public GenerationSink {
public:
    explicit ConsoleReport(std::FILE* console) : console_(console) {}

    void generation_done(const GenerationRecord& record) override;

private:
    std::FILE* console_;
};

}  // namespace fuzzytune
