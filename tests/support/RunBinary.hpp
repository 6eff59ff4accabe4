#pragma once

// Runs the built program, whose path FUZZYTUNE_BINARY the app tests' target defines.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "TempFiles.hpp"

namespace fuzzytune::testing {

// A run's stderr without the verdict on its best controller ("fuzzytune: best controller:
// ..." and any requirement lines after it), which closes the stderr of every run that finished
// a generation; unchanged when that is not how it ends.
inline std::string without_verdict(const std::string& err) {
    const std::string mark = "fuzzytune: best controller: ";
    const std::size_t at = err.rfind(mark);
    if (at == std::string::npos || (at > 0 && err[at - 1] != '\n' && err[at - 1] != 'K') || err.back() != '\n') {
        return err;
    }
    return err.substr(0, at);
}

// The log's name inside the output folder.
inline const std::string kLogName = "Veltrano_Genetic_Algorithm.txt";

struct Result {
    int status = -1;  // exit status, or 128 + signal
    std::string out;
    std::string err;
};

// Runs the built program with `input` on stdin inside `dir`; `args` are already quoted, and
// so is `env`, variable assignments put before the command.
inline Result run_binary(const TempDir& dir, const std::string& input, const std::string& args,
                         const std::string& env = "") {
    write_file(dir / ".stdin", input);
    const std::string command = "cd " + quote(dir.path()) + " && " + env + (env.empty() ? "" : " ") +
                                quote(FUZZYTUNE_BINARY) + " " + args + " < .stdin > .stdout 2> .stderr";
    const int raw = std::system(command.c_str());
    Result r;
    if (WIFEXITED(raw)) {
        r.status = WEXITSTATUS(raw);
    } else if (WIFSIGNALED(raw)) {
        r.status = 128 + WTERMSIG(raw);
    }
    r.out = read_file(dir / ".stdout");
    r.err = read_file(dir / ".stderr");
    return r;
}

// Starts the built program inside `dir` with `input` on stdin and `args` as its arguments,
// stdout and stderr going to the files named (inside `dir`), and returns at once.
inline pid_t start_binary(const TempDir& dir, const std::string& input, std::vector<std::string> args,
                          const std::string& out = ".stdout", const std::string& err = ".stderr") {
    write_file(dir / ".stdin", input);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::chdir(dir.path().c_str());
        ::dup2(::open(".stdin", O_RDONLY), 0);
        ::dup2(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
        ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
        std::vector<char*> argv{const_cast<char*>(FUZZYTUNE_BINARY)};
        for (std::string& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        ::execv(FUZZYTUNE_BINARY, argv.data());
        ::_exit(127);
    }
    return pid;
}

// Waits (at most `limit`) until the log at `log` holds `lines` lines, and `file` exists when
// one is named.
inline void wait_for_log(const std::string& log, std::size_t lines, const std::string& file = "",
                         std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while ((lines_of(read_file(log)).size() < lines || (!file.empty() && !exists(file))) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Sends `signal` to the program started by start_binary and returns its exit status, or
// 128 + the signal that ended it.
inline int signal_and_wait(pid_t pid, int signal) {
    ::kill(pid, signal);
    int raw = 0;
    ::waitpid(pid, &raw, 0);
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}

}  // namespace fuzzytune::testing
