/*
 * Turns a caught exception into one message and an exit status by rethrowing it and letting the
 * first matching handler answer.
 */
#include "app/ExceptionReport.hpp"

#include <new>
#include <string>

#include "base/ExitStatus.hpp"
#include "base/Failure.hpp"
#include "base/Messages.hpp"
#include "search/LibraryReason.hpp"

namespace fuzzytune {

int report_exception(const std::exception_ptr& thrown, std::FILE* out, std::FILE* err) {
    std::fflush(out);
    // The order matters: bad_alloc derives from std::exception and would be reported as an
    // internal error after that handler. The pointer must hold an exception, since rethrowing a
    // null one is undefined.
    try {
        std::rethrow_exception(thrown);
    } catch (const Failure& failure) {
        print_message(err, failure.what());
        return failure.status();
    } catch (const std::bad_alloc&) {
        print_message(err, "out of memory");
        return kExitIo;
    } catch (const std::exception& error) {
        // The optimiser library's messages put where it threw before the reason.
        print_message(err, "internal error: " + library_reason(error));
        return kExitIo;
    } catch (...) {
        print_message(err, "internal error: unknown exception");
        return kExitIo;
    }
}

}  // namespace fuzzytune
