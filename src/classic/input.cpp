#include "classic/input.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <limits>

#include "classic/fatal.hpp"

namespace mutfreq {
namespace {

// Input source and the characters read ahead but not consumed, last one first. Process-wide.
std::FILE *source = stdin;
std::string pushed_back;

int next_char() {
    if (!pushed_back.empty()) {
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

void push_back(const std::string &text) {
    for (auto it = text.rbegin(); it != text.rend(); ++it) {
        pushed_back.push_back(*it);
    }
}

// Skips white space; returns the first other character, or EOF.
int skip_space() {
    std::fflush(stdout);
    int c = next_char();
    while (c != EOF && std::isspace(c) != 0) {
        c = next_char();
    }
    return c;
}

bool is_digit_of(int c, bool hex) {
    return hex ? std::isxdigit(c) != 0 : std::isdigit(c) != 0;
}

bool is_letter(int c, char lower_case) {
    return c != EOF && std::tolower(c) == lower_case;
}

// Reads, from its first character c, the longest prefix of the input that strtod takes as a
// number: an optional sign, then inf or infinity, nan or nan(n-char-sequence), or decimal or
// hexadecimal digits with an optional point and exponent (any letter case). Returns that prefix,
// empty when there is none; every character read beyond it is pushed back. Only characters that
// could still continue a number are read ahead, so a read costs time in proportion to the number
// it takes, not to the rest of the input.
std::string scan_real(int c) {
    std::string text;      // every character read so far
    std::size_t valid = 0; // length of the longest prefix of text that is a number
    const auto take = [&text, &c] {
        text.push_back(static_cast<char>(c));
        c = next_char();
    };
    // Takes the letters of `word` while they match; true when all of them did.
    const auto take_word = [&c, &take](const char *word) {
        for (; *word != '\0'; ++word) {
            if (!is_letter(c, *word)) {
                return false;
            }
            take();
        }
        return true;
    };

    if (c == '+' || c == '-') {
        take();
    }
    if (is_letter(c, 'i')) {
        if (take_word("inf")) {
            valid = text.size();
            if (take_word("inity")) {
                valid = text.size();
            }
        }
    } else if (is_letter(c, 'n')) {
        if (take_word("nan")) {
            valid = text.size();
            if (c == '(') {
                take();
                while (c != EOF && (std::isalnum(c) != 0 || c == '_')) {
                    take();
                }
                if (c == ')') {
                    take();
                    valid = text.size();
                }
            }
        }
    } else {
        bool hex = false;
        bool digits = false;
        if (c == '0') {
            take();
            valid = text.size();
            digits = true;
            if (c == 'x' || c == 'X') {
                take();
                hex = true;
                digits = false; // the 0 of 0x is no digit of a hexadecimal number
            }
        }
        while (is_digit_of(c, hex)) {
            take();
            digits = true;
            valid = text.size();
        }
        if (c == '.') {
            take();
            if (digits) {
                valid = text.size();
            }
            while (is_digit_of(c, hex)) {
                take();
                digits = true;
                valid = text.size();
            }
        }
        if (digits && (hex ? (c == 'p' || c == 'P') : (c == 'e' || c == 'E'))) {
            take();
            if (c == '+' || c == '-') {
                take();
            }
            while (std::isdigit(c) != 0) {
                take();
                valid = text.size();
            }
        }
    }
    push_back(c);
    push_back(text.substr(valid));
    text.resize(valid);
    return text;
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
        push_back(c);
        push_back(text);
        return read_status::not_a_number;
    }
    const bool negative = !text.empty() && text[0] == '-';
    // Accumulated as a magnitude that saturates just above the 32-bit range.
    constexpr std::int64_t limit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 2;
    std::int64_t magnitude = 0;
    while (c != EOF && std::isdigit(c) != 0) {
        magnitude = std::min<std::int64_t>(magnitude * 10 + (c - '0'), limit);
        c = next_char();
    }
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
    const int c = skip_space();
    if (c == EOF) {
        return read_status::end_of_input;
    }
    const std::string text = scan_real(c);
    if (text.empty()) {
        return read_status::not_a_number;
    }
    value = std::strtod(text.c_str(), nullptr);
    return read_status::ok;
}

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

void set_input_stream(std::FILE *stream) {
    source = stream;
    pushed_back.clear();
}

} // namespace mutfreq
