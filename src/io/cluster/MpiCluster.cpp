/*
 * Spreads scoring over the processes of an MPI run: rank 0 sends shares of rows as tagged
 * messages, and the other ranks loop in serve, score each share and answer with one result
 * message. The constructor joins the run and settles whether all ranks were started alike.
 * MpiPeers is rank 0's side and serve the peers' side, so both must agree on the layout of each
 * message. The setup must be sent before any kind, objective or share, since serve builds its
 * scorer from it. The destructor finalizes MPI, so end must come first to release the peers.
 */
#include <mpi.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "base/Messages.hpp"
#include "base/StopSignalList.hpp"
#include "fuzzy/ControllerStructures.hpp"
#include "io/cluster/Cluster.hpp"
#include "io/cluster/ObjectiveBytes.hpp"
#include "tuner/PopulationStore.hpp"
#include "tuner/Scorer.hpp"

namespace fuzzytune {

namespace {
enum Tag : int { kSetup = 1, kObjective, kKind, kShare, kResult, kEnd };
// These numbers lead a share as doubles, so header and rows travel in one message of one type;
// whole numbers up to 2^53 stay exact that way.
constexpr int kHeader = 5;  // pairs, rows, pair_begin, pair_end, stop_at

// Whether a launcher started this process as one of several: only then is MPI set up, so a
// run started by hand is the program alone, as in a build without MPI.
bool launched() {
    // One variable being present is enough and its value is not read, so a launcher that starts a
    // single process still gets MPI set up, with no peers.
    for (const char* name : {"OMPI_COMM_WORLD_SIZE", "PMIX_RANK", "PMI_RANK", "PMI_SIZE"}) {
        if (std::getenv(name) != nullptr) {
            return true;
        }
    }
    return false;
}

// Waits without holding a core for long: MPI's own blocking calls poll. A spin of up to
// kSpin first (a share's results, and the next share, come soon), then naps of kNap.
constexpr std::chrono::microseconds kSpin{200};
constexpr std::chrono::microseconds kNap{40};

template <typename Ready>
void wait_until(Ready ready) {
    const auto began = std::chrono::steady_clock::now();
    bool spinning = true;
    while (!ready()) {
        if (spinning) {
            spinning = std::chrono::steady_clock::now() - began < kSpin;
        } else {
            std::this_thread::sleep_for(kNap);
        }
    }
}

// Leaves the message queued: MPI_Iprobe fills status with its tag and size, and the caller then
// makes the matching MPI_Recv, which finds it already there.
void wait_message(int source, int tag, MPI_Status& status) {
    wait_until([&] {
        int flag = 0;
        MPI_Iprobe(source, tag, MPI_COMM_WORLD, &flag, &status);
        return flag != 0;
    });
}

// MPI_Test sets a finished request to MPI_REQUEST_NULL, so waiting on it again returns at once, as
// does waiting for a peer that was never sent a share.
void wait_sent(MPI_Request& request) {
    wait_until([&] {
        int done = 1;
        if (request != MPI_REQUEST_NULL) {
            MPI_Test(&request, &done, MPI_STATUS_IGNORE);
        }
        return done != 0;
    });
}
}  // namespace

// The other processes seen from process 0: one buffer and one pending send each.
class MpiPeers final : public ScoringPeers {
public:
    explicit MpiPeers(int size) : size_(size), out_(static_cast<std::size_t>(size)), sent_(static_cast<std::size_t>(size), MPI_REQUEST_NULL) {}

    int count() const override { return size_ - 1; }

    void start(int threads, int lanes) override {
        int setup[2] = {threads, lanes};
        for (int peer = 1; peer < size_; ++peer) {
            MPI_Send(setup, 2, MPI_INT, peer, kSetup, MPI_COMM_WORLD);
        }
    }

    void set_objective(const ScenarioObjective* objective, int rows) override {
        std::vector<char> bytes;
        if (objective != nullptr) {
            bytes = objective_bytes(*objective);
        }
        // The row count goes behind the objective's bytes, so a null objective is a message of
        // sizeof(int) bytes alone, which serve recognises once it has taken the count off.
        const std::size_t at = bytes.size();
        bytes.resize(at + sizeof(int));
        std::memcpy(bytes.data() + at, &rows, sizeof(int));
        for (int peer = 1; peer < size_; ++peer) {
            MPI_Send(bytes.data(), static_cast<int>(bytes.size()), MPI_BYTE, peer, kObjective, MPI_COMM_WORLD);
        }
    }

    void set_kind(ControllerKind kind) override {
        const int sent = structure_index(kind);
        for (int peer = 1; peer < size_; ++peer) {
            MPI_Send(&sent, 1, MPI_INT, peer, kKind, MPI_COMM_WORLD);
        }
    }

    void send(int peer, const PeerShare& share) override {
        std::vector<double>& out = out_[static_cast<std::size_t>(peer)];
        // MPI_Isend may read the buffer until it completes, so the previous share to this peer
        // must be finished before the buffer is resized and refilled. The new send is only posted
        // below, which lets rank 0 go on while the peer scores.
        wait_sent(sent_[static_cast<std::size_t>(peer)]);
        const std::size_t n = static_cast<std::size_t>(share.row_count) * kRowWidth;
        out.resize(kHeader + n);
        out[0] = share.pairs ? 1 : 0;
        out[1] = share.row_count;
        out[2] = static_cast<double>(share.pair_begin);
        out[3] = static_cast<double>(share.pair_end);
        out[4] = share.stop_at;
        std::memcpy(out.data() + kHeader, share.rows, n * sizeof(double));
        MPI_Isend(out.data(), static_cast<int>(out.size()), MPI_DOUBLE, peer, kShare, MPI_COMM_WORLD,
                  &sent_[static_cast<std::size_t>(peer)]);
    }

    long receive(int peer, const PeerShare& share, const PeerResult& result) override {
        // The share must be the one sent to this peer, as the reply's length is worked out from it
        // here and in serve alike. With 10 rows and pairs 4 to 9, end excluded, that is 1 step
        // count, 5 costs and 10 flags: 16 doubles.
        const std::size_t scores =
            share.pairs ? static_cast<std::size_t>(share.pair_end - share.pair_begin) : static_cast<std::size_t>(share.row_count);
        const std::size_t flags = share.pairs ? static_cast<std::size_t>(share.row_count) : 0;
        in_.resize(1 + scores + flags);
        MPI_Status status;
        wait_message(peer, kResult, status);
        MPI_Recv(in_.data(), static_cast<int>(in_.size()), MPI_DOUBLE, peer, kResult, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
        // The buffer serves all peers in turn, so its values are copied to the caller's arrays
        // before another receive overwrites them.
        std::copy(in_.begin() + 1, in_.begin() + 1 + static_cast<long>(scores), result.costs);
        for (std::size_t r = 0; r < flags; ++r) {
            result.dropped[r] = in_[1 + scores + r] != 0 ? 1 : 0;
        }
        wait_sent(sent_[static_cast<std::size_t>(peer)]);
        return static_cast<long>(in_[0]);
    }

    void end() {
        for (int peer = 1; peer < size_; ++peer) {
            // A share still being sent is completed first; the end message itself is empty, as its
            // tag alone makes serve return.
            wait_sent(sent_[static_cast<std::size_t>(peer)]);
            MPI_Send(nullptr, 0, MPI_BYTE, peer, kEnd, MPI_COMM_WORLD);
        }
    }

private:
    // Rows are sent as this many doubles and copied back in serve by sizeof(ParameterSet), so the
    // two match only while that size is a whole number of doubles.
    static constexpr std::size_t kRowWidth = sizeof(ParameterSet) / sizeof(double);
    int size_;
    std::vector<std::vector<double>> out_;
    std::vector<MPI_Request> sent_;
    std::vector<double> in_;
};

struct Cluster::State {
    bool joined = false;
    int size = 1;
    // Stays null on a peer, without a launcher and when rank 0 is alone; peers and end rely on
    // that.
    std::unique_ptr<MpiPeers> peers;
    std::FILE* err = nullptr;
};

Cluster::Cluster(int& argc, char**& argv, const std::string& fingerprint, std::FILE* err)
    : state_(std::make_unique<State>()) {
    state_->err = err;
    if (!launched()) {
        return;
    }
    int provided = 0;
    // At this level only the thread that made this call may call MPI, so the methods that send or
    // receive belong on it.
    MPI_Init_thread(&argc, &argv, MPI_THREAD_FUNNELED, &provided);
    state_->joined = true;
    MPI_Comm_rank(MPI_COMM_WORLD, &rank_);
    MPI_Comm_size(MPI_COMM_WORLD, &state_->size);
    // Every process compares its version and arguments with process 0's.
    int length = static_cast<int>(fingerprint.size());
    // The length goes first because another fingerprint may differ in length too, and every rank
    // must give the second broadcast the same count. All ranks must reach these collective calls
    // in the same order.
    MPI_Bcast(&length, 1, MPI_INT, 0, MPI_COMM_WORLD);
    std::string first(static_cast<std::size_t>(length), '\0');
    if (rank_ == 0) {
        first = fingerprint;
    }
    MPI_Bcast(first.data(), length, MPI_CHAR, 0, MPI_COMM_WORLD);
    int same = first == fingerprint ? 1 : 0;
    std::vector<int> all(static_cast<std::size_t>(state_->size));
    MPI_Gather(&same, 1, MPI_INT, all.data(), 1, MPI_INT, 0, MPI_COMM_WORLD);
    int refused = 0;
    if (rank_ == 0) {
        std::string others;
        for (int r = 1; r < state_->size; ++r) {
            if (all[static_cast<std::size_t>(r)] == 0) {
                others += (others.empty() ? "" : ", ") + std::to_string(r);
            }
        }
        if (!others.empty()) {
            print_message(err, "MPI rank " + others +
                                   " started with other arguments or another version of the program than rank 0: "
                                   "every rank must run the same program with the same arguments");
            refused = 2;
        }
    }
    // Spreads the verdict, so that ranks whose own fingerprint matched report the refusal as well.
    MPI_Bcast(&refused, 1, MPI_INT, 0, MPI_COMM_WORLD);
    refused_ = refused;
    if (rank_ == 0 && state_->size > 1) {
        state_->peers = std::make_unique<MpiPeers>(state_->size);
    }
    if (rank_ > 0) {
        // The launcher forwards the stop signals to every process: process 0 stops at the next
        // generation boundary and ends the others; here they must not end the process first.
        for_each_boundary_signal([](int signal) {
            if (signal != SIGINT && signal != SIGTERM) {
                std::signal(signal, SIG_IGN);
            }
        });
    }
}

Cluster::~Cluster() {
    if (state_->joined) {
        MPI_Finalize();
    }
}

ScoringPeers* Cluster::peers() { return state_->peers.get(); }

void Cluster::end() {
    if (state_->peers) {
        state_->peers->end();
    }
}

int Cluster::serve() {
    std::unique_ptr<Scorer> scorer;
    // The scorer is given a pointer to this object, so it is kept outside the loop, where it
    // outlives the message it came from.
    ScenarioObjective objective;
    std::unique_ptr<PopulationStore> pop;
    std::vector<char> bytes;
    std::vector<double> in;
    std::vector<double> out;
    std::vector<unsigned char> dropped;
    for (;;) {
        MPI_Status status;
        // MPI keeps messages from one sender in order, so probing for any tag handles them as rank
        // 0 sent them, and a new kind or objective applies to the shares that follow it.
        wait_message(0, MPI_ANY_TAG, status);
        if (status.MPI_TAG == kEnd) {
            MPI_Recv(nullptr, 0, MPI_BYTE, 0, kEnd, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
            return 0;
        }
        if (status.MPI_TAG == kSetup) {
            int setup[2] = {0, 0};
            MPI_Recv(setup, 2, MPI_INT, 0, kSetup, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
            scorer = std::make_unique<Scorer>(setup[0], setup[1], state_->err);
        } else if (status.MPI_TAG == kKind) {
            int kind = 0;
            MPI_Recv(&kind, 1, MPI_INT, 0, kKind, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
            scorer->set_kind(structure_at(kind).kind());
        } else if (status.MPI_TAG == kObjective) {
            int size = 0;
            MPI_Get_count(&status, MPI_BYTE, &size);
            bytes.resize(static_cast<std::size_t>(size));
            MPI_Recv(bytes.data(), size, MPI_BYTE, 0, kObjective, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
            int rows = 1;
            std::memcpy(&rows, bytes.data() + size - sizeof(int), sizeof(int));
            bytes.resize(bytes.size() - sizeof(int));
            // A real objective is never empty, since its bytes begin with an eight-byte scenario
            // count, so nothing left means null.
            if (bytes.empty()) {
                scorer->set_objective(nullptr);
            } else {
                objective = objective_from_bytes(bytes);
                scorer->set_objective(&objective, rows);
            }
        } else {
            int size = 0;
            MPI_Get_count(&status, MPI_DOUBLE, &size);
            in.resize(static_cast<std::size_t>(size));
            MPI_Recv(in.data(), size, MPI_DOUBLE, 0, kShare, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
            PeerShare share;
            share.pairs = in[0] != 0;
            share.row_count = static_cast<int>(in[1]);
            share.pair_begin = static_cast<long>(in[2]);
            share.pair_end = static_cast<long>(in[3]);
            share.stop_at = in[4];
            // The store only grows, and a new one need not take over old rows, as each share
            // brings its own. The share's row_count, not the store's size, says how many rows are
            // filled.
            if (!pop || pop->size() < share.row_count) {
                pop = std::make_unique<PopulationStore>(share.row_count);
            }
            std::memcpy(pop->data(), in.data() + kHeader, static_cast<std::size_t>(share.row_count) * sizeof(ParameterSet));
            const std::size_t scores = share.pairs ? static_cast<std::size_t>(share.pair_end - share.pair_begin)
                                                   : static_cast<std::size_t>(share.row_count);
            const std::size_t flags = share.pairs ? static_cast<std::size_t>(share.row_count) : 0;
            out.resize(1 + scores + flags);
            dropped.resize(flags);
            const long steps = scorer->score_share(*pop, share, PeerResult{out.data() + 1, dropped.data()});
            out[0] = static_cast<double>(steps);
            for (std::size_t r = 0; r < flags; ++r) {
                out[1 + scores + r] = dropped[r];
            }
            MPI_Send(out.data(), static_cast<int>(out.size()), MPI_DOUBLE, 0, kResult, MPI_COMM_WORLD);
        }
    }
}

}  // namespace fuzzytune
