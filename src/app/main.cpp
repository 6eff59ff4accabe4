/*
 * Prepares the process and joins the cluster, which may refuse; a peer then only serves, while
 * process 0 runs the program and ends the cluster before returning.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "app/App.hpp"
#include "app/CommandLine.hpp"
#include "app/ProcessSetup.hpp"
#include "io/cluster/Cluster.hpp"

int main(int argc, char** argv) {
    fuzzytune::prepare_process();
    // Started by an MPI launcher, process 0 is the program and the others score for it.
    std::string fingerprint = fuzzytune::kVersionText;
    // The NUL after each argument keeps "ab" "c" distinct from "a" "bc".
    for (int i = 1; i < argc; ++i) {
        fingerprint += std::string(argv[i]) + '\0';
    }
    fuzzytune::Cluster cluster(argc, argv, fingerprint, stderr);
    if (cluster.refused() != 0) {
        return cluster.refused();
    }
    if (cluster.is_peer()) {
        return cluster.serve();
    }
    const std::vector<std::string> args(argv + 1, argv + argc);
    const int status = fuzzytune::run_program(args, stdin, stdout, stderr, cluster.peers());
    cluster.end();
    return status;
}
