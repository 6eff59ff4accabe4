#include "io/files/PendingTemp.hpp"

#include <climits>
#include <csignal>
#include <cstring>

#include <unistd.h>

namespace fuzzytune {

namespace {
// A signal handler can only reach static storage.
char g_path[PATH_MAX + 1];
volatile std::sig_atomic_t g_pending = 0;
}  // namespace

void note_pending_temp(const char* path) {
    const std::size_t length = std::strlen(path);
    if (length >= sizeof g_path) {
        return;  // no system call takes such a path, so no file was made under it
    }
    g_pending = 0;
    std::memcpy(g_path, path, length + 1);
    g_pending = 1;
}

void clear_pending_temp() { g_pending = 0; }

void remove_pending_temp() {
    if (g_pending != 0) {
        ::unlink(g_path);
        g_pending = 0;
    }
}

}  // namespace fuzzytune
