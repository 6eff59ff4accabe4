#pragma once

namespace fuzzytune {

// Every exit status the program ends with.
constexpr int kExitOk = 0;
constexpr int kExitIo = 1;     // a file, stream or memory failure
constexpr int kExitUsage = 2;  // a bad option, setting or input
constexpr int kExitUnmet = 3;  // --check: a requirement the evaluated controller fails

// A run stopped by a signal ends as the shell reports a process killed by it.
constexpr int exit_status_for_signal(int signal) { return 128 + signal; }

}  // namespace fuzzytune
