#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "tuner/WorkerTeam.hpp"

namespace fuzzytune {
namespace {

// Counts the runs of each part of the current round and keeps the part count each saw; part p
// reports p + 1 units of work.
struct CountedWork final : TeamWork {
    std::vector<std::atomic<int>> runs = std::vector<std::atomic<int>>(16);
    std::vector<std::atomic<int>> parts_seen = std::vector<std::atomic<int>>(16);

    long run(int part, int parts) override {
        runs[static_cast<std::size_t>(part)].fetch_add(1);
        parts_seen[static_cast<std::size_t>(part)].store(parts);
        return part + 1;
    }
};

// Every part of every round runs exactly once, on a worker or on the caller, whether the
// caller finishes at once (parts not yet taken up are its own) or after a while; and the
// round's work is the sum of its parts'. A lost wake-up would hang here.
TEST(WorkerTeam, EveryPartOfEveryRoundRunsOnce) {
    WorkerTeam team(8, nullptr);
    CountedWork work;
    for (int round = 0; round < 3000; ++round) {
        const int asked = 1 + round % 8;
        for (auto& r : work.runs) {
            r.store(0);
        }
        const int parts = team.start(work, asked);
        ASSERT_GE(parts, 1);
        ASSERT_LE(parts, asked);
        if (round % 3 == 0) {
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        const long total = team.finish();
        EXPECT_EQ(total, static_cast<long>(parts) * (parts + 1) / 2) << "round " << round;
        for (int p = 0; p < 16; ++p) {
            ASSERT_EQ(work.runs[static_cast<std::size_t>(p)].load(), p < parts ? 1 : 0)
                << "round " << round << " part " << p << " of " << parts;
            if (p < parts) {
                ASSERT_EQ(work.parts_seen[static_cast<std::size_t>(p)].load(), parts) << "round " << round;
            }
        }
    }
    EXPECT_LE(team.started(), 8);
}

TEST(WorkerTeam, StartsOnlyTheThreadsRoundsAskFor) {
    WorkerTeam team(12, nullptr);
    CountedWork work;
    team.start(work, 1);
    team.finish();
    EXPECT_EQ(team.started(), 1);
    for (int round = 0; round < 50; ++round) {
        team.start(work, 3);
        team.finish();
    }
    EXPECT_LE(team.started(), 3);
    EXPECT_EQ(team.threads(), 12);
}

}  // namespace
}  // namespace fuzzytune
