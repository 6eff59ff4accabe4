#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "tuner/ScoringPeers.hpp"

namespace fuzzytune {

// The processes of one run started by an MPI launcher (mpirun, srun): process 0 is the
// program, the others score shares of its blocks. Without a launcher, or in a build without
// MPI, this process alone.
class Cluster {
public:
    // Joins the run's processes when a launcher started this one, and checks that each was
    // started with the same `fingerprint` (the program's version and arguments).
    Cluster(int& argc, char**& argv, const std::string& fingerprint, std::FILE* err);
    ~Cluster();
    Cluster(const Cluster&) = delete;
    Cluster& operator=(const Cluster&) = delete;

    // 0, or the exit status when a process was started with another fingerprint than process
    // 0 (each process then ends with it; process 0 names the others on err).
    int refused() const { return refused_; }
    // Whether this process scores for process 0 rather than running the program.
    bool is_peer() const { return rank_ > 0; }
    // A peer's life: scores shares until process 0 ends the run; returns the exit status.
    int serve();
    // Process 0 with others: the others, for its scorer; null otherwise.
    ScoringPeers* peers();
    // Process 0: tells the others the run is over.
    void end();

private:
    struct State;
    std::unique_ptr<State> state_;
    int rank_ = 0;
    int refused_ = 0;
};

}  // namespace fuzzytune
