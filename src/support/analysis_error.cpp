/*
 * Throws the error that ends an analysis, building its two texts from one argument list.
 */
#include "support/analysis_error.hpp"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace mutfreq {
namespace {

// The first vsnprintf only measures, on a copy because it uses up the list it reads; a formatting
// error gives an empty string.
std::string formatted(const char *format, std::va_list args) {
    std::va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::vector<char> text(static_cast<std::size_t>(length > 0 ? length : 0) + 1);
    std::vsnprintf(text.data(), text.size(), format, args);
    return std::string(text.data(), text.size() - 1);
}

} // namespace

void raise_analysis_error(int exit_code, const char *classic_format, const char *sentence_format,
                          ...) {
    std::va_list args;
    va_start(args, sentence_format);
    std::va_list again;
    // The second text needs its own copy, taken before formatted uses up args.
    va_copy(again, args);
    std::string classic_text = formatted(classic_format, args);
    va_end(args);
    std::string sentence = formatted(sentence_format, again);
    va_end(again);
    throw analysis_error(std::move(sentence), std::move(classic_text), exit_code);
}

} // namespace mutfreq
