#include "Errors.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/ExitStatus.hpp"

namespace fuzzytune::python {

namespace py = pybind11;

int open_error(const std::string& path) {
    // Not blocking, as the program's readers open: a FIFO is refused by them, not waited on.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return errno;
    }
    struct stat status {};
    const bool folder = ::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode);
    ::close(fd);
    return folder ? EISDIR : 0;
}

void rethrow_reading(const Failure& failure, const std::string& path) {
    if (const int error = open_error(path); error != 0) {
        throw FileError(error, failure.what());
    }
    throw failure;
}

void register_errors() {
    py::register_exception_translator([](std::exception_ptr thrown) {
        try {
            if (thrown) {
                std::rethrow_exception(thrown);
            }
        } catch (const FileError& e) {
            // OSError(errno, message) is made the subclass that the number stands for.
            PyErr_SetObject(PyExc_OSError, py::make_tuple(e.error(), e.what()).ptr());
        } catch (const Failure& e) {
            PyErr_SetString(e.status() == kExitIo ? PyExc_OSError : PyExc_ValueError, e.what());
        }
    });
}

}  // namespace fuzzytune::python
