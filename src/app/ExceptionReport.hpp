#pragma once

#include <cstdio>
#include <exception>

namespace fuzzytune {

// How the program ends on what `thrown` holds: flushes `out` (so that what it printed comes
// before the message), prints the message on `err` and returns the exit status. A Failure
// gives its own message and status, running out of memory "out of memory" and 1; anything
// else is a fault of the program, "internal error: <what>" and 1 rather than an abort.
int report_exception(const std::exception_ptr& thrown, std::FILE* out, std::FILE* err);

}  // namespace fuzzytune
