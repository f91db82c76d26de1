/*
 * Formats its arguments with vprintf and ends through std::exit, which does not unwind the
 * callers' stack objects.
 */
#include "classic/fatal.hpp"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace mutfreq {

void fatal_exit(int exit_code, const char *format, ...) {
    std::va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fflush(stdout);
    std::exit(exit_code);
}

} // namespace mutfreq
