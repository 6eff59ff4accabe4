#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "tuner/GenerationSink.hpp"
#include "tuner/Run.hpp"

namespace fuzzytune {

// The population's costs of one generation taken together.
struct PopulationStats {
    double best = 0;
    double median = 0;  // of an even count, the mean of the middle two
    double mean = 0;       // of the finite costs
    double deviation = 0;  // of the finite costs, divided by their count
    double worst = 0;
};

// Of `costs` (not empty); a cost that is not a number ranks worst; the mean and the deviation
// leave out the costs that are not finite (none finite: not a number).
[[nodiscard]] PopulationStats population_stats(std::vector<double> costs);

constexpr const char* kStatsHeader = "generation,evaluations,best,median,mean,std,worst,elapsed_s\n";

// One CSV line a finished generation, after the header: its number (from 0), the candidates
// scored so far, the statistics of the population's costs and the seconds since the sink was
// made. Each line is written whole at once; a failure throws Failure (exit status 1).
class StatsFile : public GenerationSink {
public:
    StatsFile(std::string path, const Run& run);
    ~StatsFile() override;
    StatsFile(const StatsFile&) = delete;
    StatsFile& operator=(const StatsFile&) = delete;

    void generation_done(const GenerationRecord& record) override;

private:
    void write(const std::string& text);

    std::string path_;
    const Run& run_;
    int fd_ = -1;
    std::chrono::steady_clock::time_point started_;
};

}  // namespace fuzzytune
