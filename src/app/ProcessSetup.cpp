/*
 * Readies the standard descriptors and two signal dispositions before other code opens files or
 * writes.
 */
#include "app/ProcessSetup.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace fuzzytune {

void prepare_process() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) {
            continue;
        }
        const int opened = ::open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
        // open returns the lowest free descriptor, which is normally fd itself and then needs no
        // copy.
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace fuzzytune
