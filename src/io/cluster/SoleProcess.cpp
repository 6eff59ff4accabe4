#include "io/cluster/Cluster.hpp"

namespace fuzzytune {

// A build without MPI: every process runs alone.
struct Cluster::State {};

Cluster::Cluster(int&, char**&, const std::string&, std::FILE*) {}
Cluster::~Cluster() = default;
int Cluster::serve() { return 0; }
ScoringPeers* Cluster::peers() { return nullptr; }
void Cluster::end() {}

}  // namespace fuzzytune
