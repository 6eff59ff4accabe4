#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>

#include "app/ExceptionReport.hpp"
#include "base/Failure.hpp"

namespace fuzzytune {
namespace {

// What run_program ends with for each kind of exception: the line on stderr and the status.
// Output already printed must reach standard output before the message does.
TEST(ExceptionReport, EveryExceptionEndsWithAMessageAndAStatus) {
    struct Case {
        std::exception_ptr thrown;
        const char* message;
        int status;
    };
    const Case cases[] = {
        {std::make_exception_ptr(Failure(2, "--seed: 'x' is not a whole number")),
         "fuzzytune: --seed: 'x' is not a whole number\n", 2},
        {std::make_exception_ptr(Failure(1, "cannot write 'a\nb'")), "fuzzytune: cannot write 'a\\nb'\n", 1},
        {std::make_exception_ptr(std::bad_alloc()), "fuzzytune: out of memory\n", 1},
        {std::make_exception_ptr(std::out_of_range("vector::_M_range_check: __n (which is 3)")),
         "fuzzytune: internal error: vector::_M_range_check: __n (which is 3)\n", 1},
        {std::make_exception_ptr(std::runtime_error("line\nbreak")), "fuzzytune: internal error: line\\nbreak\n", 1},
        {std::make_exception_ptr(42), "fuzzytune: internal error: unknown exception\n", 1},
    };
    for (const Case& c : cases) {
        char* out_text = nullptr;
        std::size_t out_size = 0;
        char* err_text = nullptr;
        std::size_t err_size = 0;
        std::FILE* out = open_memstream(&out_text, &out_size);
        std::FILE* err = open_memstream(&err_text, &err_size);
        ASSERT_NE(out, nullptr);
        ASSERT_NE(err, nullptr);
        std::fputs("generation 3\n", out);
        const int status = report_exception(c.thrown, out, err);
        // A memory stream's size is brought up to date only by a flush.
        EXPECT_EQ(std::string(out_text, out_size), "generation 3\n") << c.message;
        std::fclose(out);
        std::fclose(err);
        EXPECT_EQ(std::string(err_text, err_size), c.message);
        EXPECT_EQ(status, c.status) << c.message;
        std::free(out_text);
        std::free(err_text);
    }
}

}  // namespace
}  // namespace fuzzytune
