// The error that ends an analysis: a fatal condition of the estimation, the bootstrap or the data
// set they were given. It is a failure of kind computation (failure.hpp) whose one problem is a
// sentence of one line, and it also carries the exact text the classic program prints for it (a
// printf-formatted text, with or without a line end, as the classic program has always printed
// it) and the exit code that follows. Both texts are made where the condition is found: the
// command line shows the sentence as it shows every failure, the classic program catches the
// error to print its own text and end with its own exit code. Nothing below a front end prints or
// exits; the engine raises this instead.
#pragma once

#include <string>
#include <utility>

#include "support/failure.hpp"

namespace mutfreq {

struct analysis_error : failure {
    std::string classic_message; // printed as it stands, on standard output, by the classic program
    int exit_code;               // the classic program's exit code that follows that text

    analysis_error(std::string sentence, std::string classic_text, int code)
        : failure(failure_kind::computation, std::move(sentence)),
          classic_message(std::move(classic_text)), exit_code(code) {}

    // The one-line sentence, as the command line shows it.
    const std::string &sentence() const noexcept { return problems().front().message; }
};

// Throws analysis_error with its sentence formatted by `sentence_format` and its classic text by
// `classic_format`, both as printf formats them and from the same arguments.
[[noreturn]] void raise_analysis_error(int exit_code, const char *classic_format,
                                       const char *sentence_format, ...)
    __attribute__((format(printf, 2, 4))) __attribute__((format(printf, 3, 4)));

} // namespace mutfreq
