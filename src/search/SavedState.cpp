#include "search/SavedState.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>
#include <sstream>
#include <stdexcept>

#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/binary_oarchive.hpp>
#include <pagmo/s11n.hpp>

#include "search/DryRun.hpp"
#include "search/GeneratorText.hpp"
#include "search/SerialLibrary.hpp"
#include "search/MethodBuild.hpp"
#include "search/SearchProblem.hpp"

namespace fuzzytune {

namespace {
// The numbers of a row the state keeps: the row_width of its problem's dimension.
int saved_row_width(const pagmo::population& population) {
    const std::size_t dimension = population.get_problem().get_nx();
    if (dimension > static_cast<std::size_t>(kMaxParameters)) {
        throw std::length_error("a problem of more numbers than a controller has");
    }
    return row_width(static_cast<int>(dimension));
}

void read_row(boost::archive::binary_iarchive& archive, ParameterSet& row, int width) {
    for (int k = 0; k < width; ++k) {
        archive >> row[static_cast<std::size_t>(k)];
    }
}

// The front as write_saved_state writes it: the entries, the reference point and the
// hypervolumes, each a count and its numbers. A count beyond what the bytes can hold ends the
// read as a malformed archive does.
void read_front(boost::archive::binary_iarchive& archive, ParetoFront& front, int objectives, int width) {
    if (objectives > kMaxObjectives) {
        throw std::length_error("more objectives than a run takes");
    }
    front = ParetoFront(objectives);
    const auto read_count = [&](std::uint64_t most) {
        std::uint64_t count = 0;
        archive >> count;
        if (count > most) {
            throw std::length_error("a count beyond the saved state");
        }
        return static_cast<std::size_t>(count);
    };
    // Grown as the values are read, so that a crafted count ends at the end of the bytes
    // rather than in an allocation of its size.
    // (No more than a size_t holds, where that is 32 bits.)
    constexpr std::uint64_t kMost =
        std::min<std::uint64_t>(std::uint64_t{1} << 32, std::numeric_limits<std::size_t>::max());
    std::vector<FrontEntry> entries;
    for (std::size_t i = 0, n = read_count(kMost); i < n; ++i) {
        FrontEntry entry;
        read_row(archive, entry.row, width);
        for (int k = 0; k < objectives; ++k) {
            archive >> entry.objectives[static_cast<std::size_t>(k)];
        }
        entries.push_back(entry);
    }
    front.restore(std::move(entries));
    std::vector<double> reference;
    for (std::size_t i = 0, n = read_count(kMaxObjectives); i < n; ++i) {
        double value = 0;
        archive >> value;
        reference.push_back(value);
    }
    front.set_reference(std::move(reference));
    for (std::size_t i = 0, n = read_count(kMost); i < n; ++i) {
        double value = 0;
        archive >> value;
        front.hypervolumes().push_back(value);
    }
}

// The method's description without its random generator's state, which moves with every
// generation.
std::string settled_info(const pagmo::algorithm& algorithm) {
    std::istringstream lines(algorithm.get_extra_info());
    std::string kept;
    for (std::string line; std::getline(lines, line);) {
        if (line.find("random number generator") == std::string::npos) {
            kept += line + "\n";
        }
    }
    return algorithm.get_name() + "\n" + kept;
}


bool all_finite(const pagmo::vector_double& values) {
    for (double v : values) {
        if (!std::isfinite(v)) {
            return false;
        }
    }
    return true;
}

// A cost as the library sees it: not a number only ever as infinity, never below 0.
bool library_cost(const pagmo::vector_double& f) { return f.size() == 1 && f[0] >= 0; }

// Objectives as the library sees them: each at least 0 (with requirements, search_value's).
bool library_costs(const pagmo::vector_double& f, int objectives) {
    if (objectives == 1) {
        return library_cost(f);
    }
    if (f.size() != static_cast<std::size_t>(objectives)) {
        return false;
    }
    for (double v : f) {
        if (!(v >= 0)) {
            return false;
        }
    }
    return true;
}

// What no run leaves in its front: rows that are not finite, values below 0 or not a number,
// an entry another dominates, a reference point of another size, a hypervolume below 0.
std::string front_fault(const ParetoFront& front, int objectives, int parameters) {
    for (const FrontEntry& entry : front.entries()) {
        for (int k = 0; k < parameters; ++k) {
            if (!std::isfinite(entry.row[static_cast<std::size_t>(parameter_slot(k))])) {
                return "an entry of its front has a breakpoint that is not a finite number";
            }
        }
        for (int k = 0; k < objectives; ++k) {
            if (!(entry.objectives[static_cast<std::size_t>(k)] >= 0)) {
                return "an entry of its front has an objective below 0 or not a number";
            }
        }
        for (const FrontEntry& other : front.entries()) {
            if (dominates(other.objectives.data(), entry.objectives.data(), objectives)) {
                return "its front holds an entry another dominates";
            }
        }
    }
    if (front.reference().size() != static_cast<std::size_t>(objectives)) {
        return "its front's reference point is not of the run's objectives";
    }
    for (double v : front.hypervolumes()) {
        if (!(v >= 0)) {
            return "its front has a hypervolume below 0 or not a number";
        }
    }
    return "";
}

std::string row_fault(const ParameterSet& row, const char* which, int count) {
    for (int k = 0; k < count; ++k) {
        if (!std::isfinite(row[static_cast<std::size_t>(parameter_slot(k))])) {
            return std::string("its ") + which + " row has a breakpoint that is not a finite number";
        }
    }
    if (row[kCostSlot] < 0) {
        return std::string("its ") + which + " row has a cost below 0";
    }
    return "";
}
}  // namespace

std::string write_saved_state(const pagmo::algorithm& algorithm, const pagmo::population& population,
                              long long evaluations, int distinct, const ParameterSet& best, const ParameterSet& second,
                              const ParetoFront* front) {
    std::ostringstream bytes(std::ios::binary);
    {
        boost::archive::binary_oarchive archive(bytes);
        archive << algorithm;
        archive << population;
        archive << evaluations;
        archive << distinct;
        const int width = saved_row_width(population);
        const auto write_row = [&](const ParameterSet& row) {
            for (int k = 0; k < width; ++k) {
                archive << row[static_cast<std::size_t>(k)];
            }
        };
        write_row(best);
        write_row(second);
        if (front != nullptr) {
            // The entries (each row and its values), the reference point and the hypervolumes,
            // each list after its count.
            archive << static_cast<std::uint64_t>(front->entries().size());
            for (const FrontEntry& entry : front->entries()) {
                write_row(entry.row);
                for (int k = 0; k < front->count(); ++k) {
                    archive << entry.objectives[static_cast<std::size_t>(k)];
                }
            }
            for (const std::vector<double>* list : {&front->reference(), &front->hypervolumes()}) {
                archive << static_cast<std::uint64_t>(list->size());
                for (double value : *list) {
                    archive << value;
                }
            }
        }
    }
    return bytes.str();
}

SavedLibrary read_saved_state(const std::string& bytes) {
    SavedLibrary saved;
    std::istringstream stream(bytes, std::ios::binary);
    boost::archive::binary_iarchive archive(stream);
    archive >> saved.algorithm;
    archive >> saved.population;
    archive >> saved.evaluations;
    archive >> saved.distinct;
    const int width = saved_row_width(saved.population);
    read_row(archive, saved.best, width);
    read_row(archive, saved.second, width);
    if (saved.population.get_problem().get_nobj() > 1) {
        read_front(archive, saved.front, static_cast<int>(saved.population.get_problem().get_nobj()), width);
    }
    return saved;
}

std::string saved_state_fault(const SavedLibrary& saved, const std::string& bytes, const SavedStateRun& run) {
    const pagmo::algorithm fresh = build_algorithm(run.method, 1, run.seed, run.pop_size);
    if (settled_info(saved.algorithm) != settled_info(fresh)) {
        return "it holds the library's " + saved.algorithm.get_name() + " with other parameters or another seed than " +
               run.method.text() + " and seed " + std::to_string(run.seed);
    }
    const pagmo::problem& problem = saved.population.get_problem();
    if (problem.extract<SearchProblem>() == nullptr) {
        return "it holds another problem than the controller's";
    }
    const std::size_t dimension = static_cast<std::size_t>(run.structure->parameter_count());
    const std::string numbers = std::to_string(dimension) + " finite numbers";
    if (problem.get_nx() != dimension || problem.get_nobj() != static_cast<std::size_t>(run.objectives) ||
        problem.get_nec() != 0 || problem.get_nic() != 0 || problem.get_nix() != 0) {
        return run.objectives == 1 ? "its problem is not of the controller's " + std::to_string(dimension) +
                                         " numbers and one cost"
                                   : "its problem is not of the controller's " + std::to_string(dimension) +
                                         " numbers and the run's " + std::to_string(run.objectives) + " objectives";
    }
    const auto bounds = problem.get_bounds();
    const auto wanted = SearchProblem(nullptr, run.box, run.objectives, *run.structure).get_bounds();
    for (std::size_t k = 0; k < wanted.first.size(); ++k) {
        if (!same_bits(bounds.first[k], wanted.first[k]) || !same_bits(bounds.second[k], wanted.second[k])) {
            return "its bounds are not the run's search box";
        }
    }
    const auto& ids = saved.population.get_ID();
    const auto& xs = saved.population.get_x();
    const auto& fs = saved.population.get_f();
    if (ids.size() != static_cast<std::size_t>(run.pop_size) || xs.size() != ids.size() || fs.size() != ids.size()) {
        return "its population is not of the run's " + std::to_string(run.pop_size) + " members";
    }
    for (std::size_t i = 0; i < xs.size(); ++i) {
        if (xs[i].size() != dimension || !all_finite(xs[i]) || !library_costs(fs[i], run.objectives)) {
            return "member " + std::to_string(i) + " of its population is not " + numbers + " and a cost";
        }
    }
    const pagmo::vector_double champion_x = run.objectives == 1 ? saved.population.champion_x() : pagmo::vector_double{};
    const pagmo::vector_double champion_f = run.objectives == 1 ? saved.population.champion_f() : pagmo::vector_double{};
    // A population of several objectives has no champion.
    if (run.objectives == 1 &&
        (champion_x.size() != dimension || !all_finite(champion_x) || !library_cost(champion_f))) {
        return "its champion is not " + numbers + " and a cost";
    }
    if (run.objectives > 1) {
        if (const std::string fault = front_fault(saved.front, run.objectives, run.structure->parameter_count()); !fault.empty()) {
            return fault;
        }
        if (saved.front.hypervolumes().size() != run.best_costs.size()) {
            return "its front's hypervolumes are not one a finished generation";
        }
    }
    if (saved.evaluations < run.pop_size || saved.distinct < 0 || saved.distinct > 2) {
        return "its counts are not those of a run";
    }
    for (const auto& [row, which] : {std::pair{&saved.best, "best"}, std::pair{&saved.second, "second"}}) {
        if (const std::string fault = row_fault(*row, which, run.structure->parameter_count()); !fault.empty()) {
            return fault;
        }
    }
    // A multi-objective run's best row is its front's knee.
    const int knee = run.objectives > 1 ? saved.front.knee() : -1;
    const ParameterSet& best = knee >= 0 ? saved.front.entries()[static_cast<std::size_t>(knee)].row : saved.best;
    if (!run.best_costs.empty() && !same_bits(best[kCostSlot], run.best_costs.back())) {
        return "its best row's cost is not the last generation's best cost";
    }
    // Written again, a state the program wrote gives its own bytes; the library reads fields
    // such as its random generators' texts leniently, and would go on from something else.
    if (write_saved_state(saved.algorithm, saved.population, saved.evaluations, saved.distinct, saved.best,
                          saved.second, run.objectives > 1 ? &saved.front : nullptr) != bytes) {
        return "it is not in the form the program writes it";
    }
    // The trial cannot show this: a generator draws a word past its maximum only when it
    // comes to it, which may be generations on.
    if (!generator_texts_sound(bytes)) {
        return "a random generator's state in it holds numbers no generator holds";
    }
    return "";
}

namespace {
// The child's side of tried_saved_state: the fault, or "" once a generation is under way.
std::string try_state(const std::string& bytes, const SavedStateRun& run) {
    SavedLibrary saved;
    try {
        saved = read_saved_state(bytes);
    } catch (const std::exception& error) {
        return std::string("it cannot be read: ") + error.what();
    }
    if (std::string fault = saved_state_fault(saved, bytes, run); !fault.empty()) {
        return fault;
    }
    // The saved population itself, scored one row at a time on this thread on the nominal
    // run, until a generation's worth of evaluations is done.
    Evaluations scoring;
    scoring.set_structure(*run.structure);
    scoring.set_finite_costs(run.method.name == "bee_colony");
    scoring.set_trial_objectives(run.objectives);
    DryCount count;
    scoring.set_observer([&count] { count.add(1); });
    try {
        saved.population.get_problem().extract<SearchProblem>()->attach(&scoring);
        count.arm(run.pop_size);
        saved.algorithm.evolve(saved.population);
    } catch (const DryRunEnds&) {
    } catch (const std::exception& error) {
        return "the method cannot go on from it: " + library_reason(error);
    }
    return "";
}

// The number after `key` in this process's /proc status, or -1 where there is none.
long long process_status(const char* key) {
    std::FILE* status = std::fopen("/proc/self/status", "re");
    if (status == nullptr) {
        return -1;
    }
    const std::size_t length = std::strlen(key);
    long long value = -1;
    char line[256];
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::strncmp(line, key, length) == 0 && std::sscanf(line + length, "%lld", &value) == 1) {
            break;
        }
    }
    std::fclose(status);
    return value;
}

// The limit of the child's data: what it has, and what the state and a generation of the
// method may take beside it.
void limit_memory(double memory_bytes, std::size_t state_bytes) {
    const long long kilobytes = process_status("VmData:");
    const double data = kilobytes > 0 ? static_cast<double>(kilobytes) * 1024 : 0;
    const double allowed = data + 2 * memory_bytes + 32.0 * static_cast<double>(state_bytes) + (256 << 20);
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_DATA, &limit) == 0 &&
        (limit.rlim_cur == RLIM_INFINITY || static_cast<double>(limit.rlim_cur) > allowed)) {
        limit.rlim_cur = static_cast<rlim_t>(allowed);
        ::setrlimit(RLIMIT_DATA, &limit);
    }
}

// What a generation may take on a busy machine: half a minute, its simulations, and for the
// bees, whose onlookers draw about a population of times for each visit, the square of it.
unsigned trial_seconds(long long pop_size) {
    const double n = static_cast<double>(pop_size);
    return static_cast<unsigned>(30 + n * 1e-4 + n * n * 4e-9);
}
// Whether this process runs more threads than the calling one: a child forked then may find
// something another thread was in the middle of (a lock held, a pool expecting its workers)
// and wait for ever.
bool other_threads() {
    return process_status("Threads:") != 1;
}
}  // namespace

std::string tried_saved_state(const std::string& bytes, const SavedStateRun& run, double memory_bytes) {
    if (other_threads()) {
        return "";
    }
    int pipe_ends[2];
    if (::pipe2(pipe_ends, O_CLOEXEC) != 0) {
        return std::string("it cannot be tried: ") + std::strerror(errno);
    }
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) {
        const int error = errno;
        ::close(pipe_ends[0]);
        ::close(pipe_ends[1]);
        return std::string("it cannot be tried: ") + std::strerror(error);
    }
    if (child == 0) {
        // Whatever ends the child ends it quietly, as the signal or the limit does.
        ::close(pipe_ends[0]);
        for (int number : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGALRM, SIGINT, SIGTERM, SIGHUP}) {
            ::signal(number, SIG_DFL);
        }
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null >= 0) {
            ::dup2(null, 2);
        }
        limit_memory(memory_bytes, bytes.size());
        // The library's pool threads, where the parent started some, were not forked: its
        // parallel loops must not wait for them.
        keep_library_serial();
        ::alarm(trial_seconds(run.pop_size));
        std::string fault;
        try {
            fault = try_state(bytes, run);
        } catch (const std::bad_alloc&) {
            fault = "it needs more memory than a run of its size";
        } catch (const std::exception& error) {
            fault = std::string("it cannot be read: ") + error.what();
        }
        fault = fault.empty() ? "ok" : fault;
        const char* at = fault.data();
        std::size_t left = fault.size();
        while (left > 0) {
            const ssize_t n = ::write(pipe_ends[1], at, left);
            if (n <= 0) {
                break;
            }
            at += n;
            left -= static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(pipe_ends[1]);
    std::string said;
    char buffer[512];
    for (;;) {
        const ssize_t n = ::read(pipe_ends[0], buffer, sizeof buffer);
        if (n > 0) {
            said.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(pipe_ends[0]);
    int raw = 0;
    while (::waitpid(child, &raw, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(raw) && WEXITSTATUS(raw) == 0 && said == "ok") {
        return "";
    }
    if (WIFEXITED(raw) && WEXITSTATUS(raw) == 0 && !said.empty()) {
        return said;
    }
    if (WIFSIGNALED(raw) && WTERMSIG(raw) == SIGALRM) {
        return "the method did not get through a generation from it in " + std::to_string(trial_seconds(run.pop_size)) +
               " s";
    }
    if (WIFSIGNALED(raw)) {
        return "the method fails on it (signal " + std::to_string(WTERMSIG(raw)) + ")";
    }
    return "the method fails on it";
}

}  // namespace fuzzytune
