// The classic program's way of ending on an input it refuses: print the message on standard output
// exactly as given (printf format), flush, and end the process with the given exit code. Only the
// classic driver ends the process; the engine raises analysis_error instead.
#pragma once

namespace mutfreq {

[[noreturn]] void fatal_exit(int exit_code, const char *format, ...)
    __attribute__((format(printf, 2, 3)));

} // namespace mutfreq
