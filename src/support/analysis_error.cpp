/*
 * Formats a printf-style message of any length and throws it with its exit code.
 */
#include "support/analysis_error.hpp"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace mutfreq {

void raise_analysis_error(int exit_code, const char *format, ...) {
    std::va_list args;
    va_start(args, format);
    // Measuring uses up an argument list, so it runs on a copy and `args` stays fresh for writing.
    std::va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::vector<char> text(static_cast<std::size_t>(length > 0 ? length : 0) + 1);
    std::vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    throw analysis_error(std::string(text.data(), text.size() - 1), exit_code);
}

} // namespace mutfreq
