// The error that ends an analysis: a fatal condition of the estimation, the bootstrap or the data
// set they were given. It carries the exact message the classic program prints (a printf-formatted
// text, with or without a line end) and the exit code it ends with, so that a front end can print
// it and end as the program always has, and a library caller can catch it and go on with other
// work. Nothing below a front end prints or exits; they raise this instead. It is a failure of
// kind computation (failure.hpp): the command line handles it as every other failure, while the
// classic program catches it to print its message and end with its own exit code.
#pragma once

#include <string>
#include <utility>

#include "support/failure.hpp"

namespace mutfreq {

struct analysis_error : failure {
    std::string message; // printed as it stands, on standard output, by the classic program
    int exit_code;       // the exit code that follows the message

    analysis_error(std::string text, int code)
        : failure(failure_kind::computation, text), message(std::move(text)), exit_code(code) {}
};

// Throws analysis_error with the message formatted as printf formats it.
[[noreturn]] void raise_analysis_error(int exit_code, const char *format, ...)
    __attribute__((format(printf, 2, 3)));

} // namespace mutfreq
