/*
 * Turns cell text into whole numbers, reals, size pairs and flags, and rewrites input text so that
 * it can stand inside a message. parse_whole and parse_real report a status and parse_flag a bool;
 * these three write their output argument only on success. The functions that look at whole
 * characters walk the text with utf8_length, which gives the step, and pass a nonzero length on to
 * decode_utf8, which checks nothing itself. No state is kept between calls.
 */
#include "tables/cell_values.hpp"

#include <cstdio>

#include <charconv>
#include <cmath>
#include <vector>

namespace mutfreq {
namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Length of the well-formed UTF-8 sequence at text[at], or 0 if there is none.
std::size_t utf8_length(std::string_view text, std::size_t at) {
    // Requires at < text.size(), since the lead byte is read before any bounds check.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) {
        return 1;
    }
    std::size_t length;
    unsigned char low = 0x80;  // bounds of the second byte, which rule out overlong forms,
    unsigned char high = 0xbf; // surrogates and values past U+10FFFF
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        // E0 9F BF would decode to U+07FF, which fits in two bytes, and ED A0 80 to the surrogate
        // U+D800; the narrowed second byte refuses both.
        low = lead == 0xe0 ? 0xa0 : 0x80;
        high = lead == 0xed ? 0x9f : 0xbf;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        // The same for four bytes: F0 8F BF BF would be U+FFFF, which fits in three, and F4 90 80
        // 80 would be 0x110000, past the last code point.
        low = lead == 0xf0 ? 0x90 : 0x80;
        high = lead == 0xf4 ? 0x8f : 0xbf;
    } else {
        return 0;
    }
    // Must come before the continuation bytes are read: a sequence cut off by the end of the text
    // counts as ill-formed.
    if (at + length > text.size()) {
        return 0;
    }
    if (byte(at + 1) < low || byte(at + 1) > high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(at + i) < 0x80 || byte(at + i) > 0xbf) {
            return 0;
        }
    }
    return length;
}

} // namespace

// The result is a view into the caller's characters, so it lasts no longer than they do; text of
// blanks alone gives an empty view.
std::string_view trim_blanks(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

namespace {

// A code point that acts on a terminal or on the order in which text is shown, as
// find_control_code_point has them.
bool is_control_code_point(char32_t c) {
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x061c || c == 0x200e || c == 0x200f ||
           (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
}

// The code point of the UTF-8 sequence of `length` bytes at `at`.
char32_t decode_utf8(std::string_view text, std::size_t at, std::size_t length) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    if (length == 1) {
        return byte(0);
    }
    // The mask keeps the lead byte's payload: for E2 80 AE, length 3 gives 0x0f and so 2, and the
    // two following bytes add six bits each to make 0x202e.
    char32_t value = byte(0) & (0x7f >> length);
    for (std::size_t i = 1; i < length; ++i) {
        value = (value << 6) | (byte(i) & 0x3f);
    }
    return value;
}

bool is_unicode_space(char32_t c) {
    // U+FEFF is also the byte order mark, so one left in front of a header cell is trimmed with
    // the spaces.
    return c == ' ' || c == '\t' || c == 0xa0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200a) ||
           c == 0x202f || c == 0x205f || c == 0x3000 || c == 0xfeff;
}

} // namespace

std::string_view trim_header_cell(std::string_view text) {
    for (;;) {
        const std::size_t length = text.empty() ? 0 : utf8_length(text, 0);
        // An ill-formed byte ends the trimming and stays in the result.
        if (length == 0 || !is_unicode_space(decode_utf8(text, 0, length))) {
            break;
        }
        text.remove_prefix(length);
    }
    for (;;) {
        // The last code point starts at the last byte that is not a continuation byte.
        std::size_t start = text.size();
        while (start > 0 && (static_cast<unsigned char>(text[start - 1]) & 0xc0) == 0x80) {
            --start;
        }
        if (start == 0) {
            break;
        }
        --start;
        const std::size_t length = utf8_length(text, start);
        // The sequence must reach exactly to the end. In 'a' followed by a stray 0x80, the length
        // at 'a' is 1 but two bytes remain, so nothing is trimmed.
        if (length != text.size() - start || !is_unicode_space(decode_utf8(text, start, length))) {
            break;
        }
        text.remove_suffix(length);
    }
    return text;
}

// The scan ends at the first ill-formed byte, even if a control follows it, so an empty result
// rules out controls only in text that is_utf8 accepts.
std::optional<char32_t> find_control_code_point(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = utf8_length(text, at);
        if (length == 0) {
            return std::nullopt; // not UTF-8: refused as such by the caller
        }
        const char32_t c = decode_utf8(text, at, length);
        if (is_control_code_point(c)) {
            return c;
        }
        at += length;
    }
    return std::nullopt;
}

std::string code_point_name(char32_t code_point) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(code_point));
    return text;
}

std::string lower_case(std::string_view text) {
    // Bytes outside A to Z are copied unchanged, which keeps multi-byte UTF-8 sequences intact.
    std::string lower(text);
    for (char &c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lower;
}

number_status parse_whole(std::string_view text, std::int32_t &value) {
    text = trim_blanks(text);
    if (text.empty()) {
        return number_status::empty;
    }
    bool negative = false;
    if (text.front() == '+' || text.front() == '-') {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return number_status::malformed;
    }
    // The magnitude may reach 2^31 (for -2^31); anything beyond is out of range, however long.
    constexpr std::int64_t LIMIT = std::int64_t{1} << 31;
    std::int64_t magnitude = 0;
    bool too_big = false;
    for (const char c : text) {
        if (!is_digit(c)) {
            return number_status::malformed;
        }
        // Once past the limit the magnitude stops growing, so it cannot overflow, but the digits
        // are still checked: "99999999999x" is malformed, not out of range.
        if (!too_big) {
            magnitude = 10 * magnitude + (c - '0');
            too_big = magnitude > LIMIT;
        }
    }
    // "-2147483648" is accepted, while "2147483648" is one more than the type holds.
    if (too_big || (!negative && magnitude == LIMIT)) {
        return number_status::out_of_range;
    }
    value = static_cast<std::int32_t>(negative ? -magnitude : magnitude);
    return number_status::ok;
}

number_status parse_real(std::string_view text, double &value) {
    text = trim_blanks(text);
    if (text.empty()) {
        return number_status::empty;
    }
    // from_chars takes no '+' of its own; a second sign after it stays malformed.
    if (text.front() == '+' && text.size() > 1 && text[1] != '-' && text[1] != '+') {
        text.remove_prefix(1);
    }
    const char *end = text.data() + text.size();
    double parsed = 0;
    const auto [stop, error] = std::from_chars(text.data(), end, parsed);
    // Tested before the range, so "1e999x" is malformed and "1e999" out of range. "0x10" stops at
    // the x and is malformed too.
    if (stop != end || error == std::errc::invalid_argument) {
        return number_status::malformed;
    }
    if (error == std::errc::result_out_of_range) {
        return number_status::out_of_range;
    }
    value = parsed;
    return number_status::ok;
}

progenitors_status parse_progenitors(std::string_view text, std::array<std::int32_t, 2> &sizes) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    const auto is_separator = [](char c) {
        return c == '/' || c == ',' || c == ';' || is_blank(c);
    };
    // Runs one step past the last character so that the end of the text closes the last part.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || is_separator(text[i])) {
            // Empty parts are skipped, so "94 / 98" gives two parts despite its three separators.
            if (i > start) {
                // A third part is refused unread: "94/98/x" is too_many, not malformed.
                if (parts.size() == 2) {
                    return progenitors_status::too_many;
                }
                parts.push_back(text.substr(start, i - start));
            }
            start = i + 1;
        }
    }
    if (parts.empty()) {
        // Separators without a number, such as "/", are malformed; blanks alone are empty.
        return trim_blanks(text).empty() ? progenitors_status::empty
                                         : progenitors_status::malformed;
    }
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // Sizes are written as they are read, so "94/x" fails with sizes[0] already 94. The sign
        // is not checked here.
        if (parse_whole(parts[i], sizes[i]) != number_status::ok) {
            return progenitors_status::malformed;
        }
    }
    if (parts.size() == 1) {
        sizes[1] = sizes[0];
    }
    return progenitors_status::ok;
}

bool parse_flag(std::string_view text, bool &value) {
    const std::string word = lower_case(trim_blanks(text));
    if (word == "yes" || word == "y" || word == "true" || word == "1") {
        value = true;
        return true;
    }
    if (word == "no" || word == "n" || word == "false" || word == "0") {
        value = false;
        return true;
    }
    // Any other word, an empty cell included, leaves value as it was.
    return false;
}

bool is_utf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = utf8_length(text, at);
        if (length == 0) {
            return false;
        }
        at += length;
    }
    return true;
}

namespace {

constexpr char HEX[] = "0123456789abcdef";

void append_byte_escape(std::string &out, unsigned char byte) {
    out += "\\x";
    out += HEX[byte >> 4];
    out += HEX[byte & 0xf];
}

// "\u202e" for a control code point past ASCII (C1 and bidirectional controls).
void append_code_point_escape(std::string &out, char32_t c) {
    char text[16];
    // Callers pass only control code points, which end at U+2069, so four digits are enough.
    std::snprintf(text, sizeof text, "\\u%04x", static_cast<unsigned>(c));
    out += text;
}

} // namespace

std::string escape_controls(std::string_view text) {
    std::string escaped;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = utf8_length(text, at);
        if (length == 0) {
            append_byte_escape(escaped, static_cast<unsigned char>(text[at]));
            // Moving on by one byte lets a well-formed sequence right after the bad byte be
            // recognised.
            ++at;
            continue;
        }
        const char32_t c = decode_utf8(text, at, length);
        if (length == 1 && is_control_code_point(c)) {
            append_byte_escape(escaped, static_cast<unsigned char>(c));
        } else if (is_control_code_point(c)) {
            append_code_point_escape(escaped, c);
        } else {
            // Backslashes are copied as they stand, so the result is for reading and cannot be
            // turned back reliably.
            escaped.append(text.substr(at, length));
        }
        at += length;
    }
    return escaped;
}

std::string quote_for_message(std::string_view text) {
    std::string quoted = "'";
    std::size_t at = 0;
    // The limit counts input bytes and is tested before each character, so one that starts at byte
    // 39 is still shown whole. Escapes can make the output longer than the limit.
    while (at < text.size() && at < MESSAGE_TEXT_BYTES) {
        const auto byte = static_cast<unsigned char>(text[at]);
        const std::size_t length = utf8_length(text, at);
        if (byte == '\n') {
            quoted += "\\n";
        } else if (byte == '\r') {
            quoted += "\\r";
        } else if (byte == '\t') {
            quoted += "\\t";
        } else if (byte == '\\' || byte == '\'') {
            // Escaping the quote keeps the closing one recognisable, and escaping the backslash
            // tells a typed \n from a real line end.
            quoted += '\\';
            quoted += static_cast<char>(byte);
        } else if (length == 0 || byte < 0x20 || byte == 0x7f) {
            append_byte_escape(quoted, byte);
        } else if (const char32_t c = decode_utf8(text, at, length); is_control_code_point(c)) {
            append_code_point_escape(quoted, c);
            at += length;
            continue;
        } else {
            quoted.append(text.substr(at, length));
            at += length;
            continue;
        }
        ++at;
    }
    // Text of exactly MESSAGE_TEXT_BYTES bytes has been used up by now and gets no dots.
    if (at < text.size()) {
        quoted += "...";
    }
    quoted += '\'';
    return quoted;
}

} // namespace mutfreq
