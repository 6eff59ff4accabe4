/*
 * Turns each finished generation into one CSV line of cost statistics. The constructor empties the
 * file, writes the header and starts the clock. After that, generation_done reads the costs and
 * the evaluation count from the run it refers to, reduces the costs with population_stats and
 * appends the line through write. The run is held by reference, so it must still exist whenever a
 * generation is reported.
 */
#include "io/text/StatsFile.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "base/ExitStatus.hpp"
#include "base/Failure.hpp"
#include "base/ShortestFormat.hpp"

namespace fuzzytune {

PopulationStats population_stats(std::vector<double> costs) {
    // A cost that is not a number ranks after every other, as the worst.
    std::sort(costs.begin(), costs.end(),
              [](double a, double b) { return a < b || (!std::isnan(a) && std::isnan(b)); });
    const std::size_t n = costs.size();
    PopulationStats s;
    // front() and back() need at least one cost. For 3, NaN, 1, 2 the sorted order is 1, 2, 3,
    // NaN: best 1, median 2.5, worst NaN, while the mean 2 and the deviation 0.816 come from the
    // three finite costs.
    s.best = costs.front();
    s.worst = costs.back();
    s.median = n % 2 == 1 ? costs[n / 2] : (costs[n / 2 - 1] + costs[n / 2]) / 2;
    // A row whose simulation blew up would make every mean NaN: the spread is of the others.
    double sum = 0;
    std::size_t finite = 0;
    for (const double c : costs) {
        if (std::isfinite(c)) {
            sum += c;
            ++finite;
        }
    }
    s.mean = finite > 0 ? sum / static_cast<double>(finite) : NAN;
    double squares = 0;
    for (const double c : costs) {
        if (std::isfinite(c)) {
            squares += (c - s.mean) * (c - s.mean);
        }
    }
    s.deviation = finite > 0 ? std::sqrt(squares / static_cast<double>(finite)) : NAN;
    return s;
}

StatsFile::StatsFile(std::string path, const Run& run)
    : path_(std::move(path)), run_(run), started_(std::chrono::steady_clock::now()) {
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        throw Failure(kExitIo, "cannot create statistics file '" + path_ + "': " + std::strerror(errno));
    }
    write(kStatsHeader);
}

StatsFile::~StatsFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

void StatsFile::generation_done(const GenerationRecord& record) {
    // population_stats takes its vector by value, so its sorting leaves the run's own row order
    // alone.
    const PopulationStats s = population_stats(run_.population_costs());
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    std::string line = std::to_string(record.generation) + "," + std::to_string(run_.evaluations());
    for (const double v : {s.best, s.median, s.mean, s.deviation, s.worst}) {
        line += "," + format_shortest(v);
    }
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, ",%.3f\n", elapsed);
    write(line + seconds);
}

void StatsFile::write(const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
        // A signal arrived before any byte was written, so the same bytes are tried again.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            throw Failure(kExitIo, "cannot write statistics file '" + path_ + "': " + std::strerror(errno));
        }
        // write may take only part of the text; the loop goes on from the first byte not yet
        // written.
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace fuzzytune
