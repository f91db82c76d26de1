// The one way the program ends on a fatal condition: print the message on standard output exactly
// as given (printf format), flush, and end the process with the given exit code.
#pragma once

namespace mutfreq {

[[noreturn]] void fatal_exit(int exit_code, const char *format, ...)
    __attribute__((format(printf, 2, 3)));

} // namespace mutfreq
