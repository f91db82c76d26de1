/*
 * Reads integers, reals and single characters from one input stream, with read-ahead. Characters
 * taken but not used go back on a stack that next_char empties before it touches the stream, so
 * the next read carries on right where the last value ended. read_int and read_real return a
 * status and set their argument only on success; the require_ functions end the process on
 * failure. Stream and stack are shared by all callers in the process.
 */
#include "driver/input.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <limits>

#include "support/fatal.hpp"

namespace mutfreq {
namespace {

// Input source and the characters read ahead but not consumed, last one first. Process-wide.
std::FILE *source = stdin;
std::string pushed_back;

int next_char() {
    if (!pushed_back.empty()) {
        // The unsigned cast keeps bytes above 127 from coming back negative, where one could equal
        // EOF and the others would be invalid for isspace.
        const int c = static_cast<unsigned char>(pushed_back.back());
        pushed_back.pop_back();
        return c;
    }
    return std::fgetc(source);
}

void push_back(int c) {
    if (c != EOF) {
        pushed_back.push_back(static_cast<char>(c));
    }
}

// Pushed from last to first, so that the text comes out again in its own order.
void push_back(const std::string &text) {
    for (auto it = text.rbegin(); it != text.rend(); ++it) {
        pushed_back.push_back(*it);
    }
}

// Skips white space; returns the first other character, or EOF.
int skip_space() {
    // Prompts may end without a newline, so they are flushed before the read can wait for input.
    std::fflush(stdout);
    int c = next_char();
    while (c != EOF && std::isspace(c) != 0) {
        c = next_char();
    }
    return c;
}

// Characters that can occur in a number strtod accepts: digits, signs, point, exponent and
// hexadecimal letters, the words inf, infinity and nan, and nan's "(n-char-sequence)".
bool may_be_in_real(int c) {
    return std::isalnum(c) != 0 || c == '+' || c == '-' || c == '.' || c == '_' || c == '(' ||
           c == ')';
}

const char *describe(read_status status) {
    switch (status) {
    case read_status::end_of_input:
        return "end of input";
    case read_status::not_a_number:
        return "not a number";
    case read_status::out_of_range:
        return "outside the range of a 32-bit integer";
    default:
        return "read";
    }
}

[[noreturn]] void input_error(const std::string &what, read_status status) {
    fatal_exit(1, "error: could not read %s: %s\n", what.c_str(), describe(status));
}

} // namespace

read_status read_int(std::int32_t &value) {
    int c = skip_space();
    if (c == EOF) {
        return read_status::end_of_input;
    }
    std::string text;
    if (c == '+' || c == '-') {
        text.push_back(static_cast<char>(c));
        c = next_char();
    }
    if (c == EOF || std::isdigit(c) == 0) {
        // The later character goes back first: for -x the x is pushed, then the sign, and the next
        // read sees -x again.
        push_back(c);
        push_back(text);
        return read_status::not_a_number;
    }
    const bool negative = !text.empty() && text[0] == '-';
    // Accumulated as a magnitude that saturates just above the 32-bit range.
    constexpr std::int64_t limit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 2;
    std::int64_t magnitude = 0;
    while (c != EOF && std::isdigit(c) != 0) {
        // The cap is 2147483649 because it is out of range with either sign; one less would turn
        // into the valid minimum -2147483648 when negated.
        magnitude = std::min<std::int64_t>(magnitude * 10 + (c - '0'), limit);
        c = next_char();
    }
    // The character that ended the digits stays for the next read, so 12.5 yields 12 and leaves .5
    // behind.
    push_back(c);
    const std::int64_t signed_value = negative ? -magnitude : magnitude;
    if (signed_value < std::numeric_limits<std::int32_t>::min() ||
        signed_value > std::numeric_limits<std::int32_t>::max()) {
        return read_status::out_of_range;
    }
    value = static_cast<std::int32_t>(signed_value);
    return read_status::ok;
}

read_status read_real(double &value) {
    int c = skip_space();
    if (c == EOF) {
        return read_status::end_of_input;
    }
    std::string text;
    while (c != EOF && may_be_in_real(c)) {
        text.push_back(static_cast<char>(c));
        c = next_char();
    }
    push_back(c);
    char *end = nullptr;
    const double parsed = std::strtod(text.c_str(), &end);
    const auto used = static_cast<std::size_t>(end - text.c_str());
    // strtod may use less than was gathered: 0.75abc gives 0.75, and abc goes back in front of the
    // character pushed above. When nothing was used, the whole text goes back.
    push_back(text.substr(used));
    if (used == 0) {
        return read_status::not_a_number;
    }
    value = parsed;
    return read_status::ok;
}

// Unlike the number readers it skips no white space, so a line end counts as a character.
int read_char() {
    std::fflush(stdout);
    return next_char();
}

std::int32_t require_int(const std::string &what) {
    std::int32_t value = 0;
    const read_status status = read_int(value);
    if (status != read_status::ok) {
        input_error(what, status);
    }
    return value;
}

double require_real(const std::string &what) {
    double value = 0;
    const read_status status = read_real(value);
    if (status != read_status::ok) {
        input_error(what, status);
    }
    return value;
}

// Read-ahead belongs to the old stream and is dropped with it; the old stream is not closed here.
void set_input_stream(std::FILE *stream) {
    source = stream;
    pushed_back.clear();
}

} // namespace mutfreq
