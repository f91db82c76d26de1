#include "report/markup.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>
#include <vector>

namespace mutfreq {
namespace {

// U+FFFD REPLACEMENT CHARACTER in UTF-8.
constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";

// Length of the well-formed UTF-8 sequence at the start of `text` (RFC 3629: no overlong forms, no
// surrogates, nothing above U+10FFFF) and the code point it encodes; length 0 where it is not one.
std::size_t utf8_sequence(std::string_view text, std::uint32_t &code_point) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    std::uint32_t minimum = 0;
    if (lead < 0x80) {
        code_point = lead;
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code_point = lead & 0x1Fu;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code_point = lead & 0x0Fu;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code_point = lead & 0x07u;
        minimum = 0x10000;
    } else {
        return 0;
    }
    if (text.size() < length) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0u) != 0x80u) {
            return 0;
        }
        code_point = (code_point << 6) | (byte(i) & 0x3Fu);
    }
    if (code_point < minimum || code_point > 0x10FFFF ||
        (code_point >= 0xD800 && code_point <= 0xDFFF)) {
        return 0;
    }
    return length;
}

// Code points that XML 1.0 forbids or HTML treats as a parse error when they appear in the text:
// C0 controls other than tab, line feed and carriage return, DEL and the C1 controls, and the
// noncharacters.
bool unwanted(std::uint32_t c) {
    if (c < 0x20) {
        return c != '\t' && c != '\n' && c != '\r';
    }
    if (c >= 0x7F && c <= 0x9F) {
        return true;
    }
    return (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFEu) == 0xFFFEu;
}

void append_chars(std::string &out, double value, std::chars_format format, int precision) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, format, precision);
    out.append(buffer, result.ec == std::errc{} ? result.ptr : buffer);
}

// Drops trailing zeros after a decimal point, and the point itself where nothing follows it.
void trim_zeros(std::string &text) {
    if (text.find('.') == std::string::npos || text.find('e') != std::string::npos) {
        return;
    }
    while (text.back() == '0') {
        text.pop_back();
    }
    if (text.back() == '.') {
        text.pop_back();
    }
}

} // namespace

void append_escaped(std::string &out, std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        switch (c) {
        case '&':
            out += "&amp;";
            ++i;
            continue;
        case '<':
            out += "&lt;";
            ++i;
            continue;
        case '>':
            out += "&gt;";
            ++i;
            continue;
        case '"':
            out += "&quot;";
            ++i;
            continue;
        case '\'':
            out += "&#39;";
            ++i;
            continue;
        default:
            break;
        }
        std::uint32_t code_point = 0;
        const std::size_t length = utf8_sequence(text.substr(i), code_point);
        if (length == 0 || unwanted(code_point)) {
            out += REPLACEMENT;
            i += std::max<std::size_t>(length, 1);
        } else {
            out.append(text.substr(i, length));
            i += length;
        }
    }
}

std::string escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    append_escaped(out, text);
    return out;
}

std::string shortened(std::string_view text, std::size_t max_chars) {
    // Byte offset of each character start, up to one past the limit.
    std::vector<std::size_t> starts;
    std::size_t i = 0;
    while (i < text.size() && starts.size() <= max_chars) {
        starts.push_back(i);
        std::uint32_t code_point = 0;
        i += std::max<std::size_t>(utf8_sequence(text.substr(i), code_point), 1);
    }
    if (max_chars == 0) {
        return {};
    }
    if (starts.size() <= max_chars) {
        return std::string(text);
    }
    // The ellipsis takes the place of the last character that would fit.
    return std::string(text.substr(0, starts[max_chars - 1])) + "\xE2\x80\xA6";
}

void append_coordinate(std::string &out, double value) {
    // A million units is far beyond every view box of the report.
    constexpr double LIMIT = 1e6;
    value = std::clamp(value, -LIMIT, LIMIT);
    std::string text;
    append_chars(text, value, std::chars_format::fixed, 2);
    trim_zeros(text);
    if (text == "-0") {
        text = "0";
    }
    out += text;
}

std::string format_number(double value, int digits) {
    if (!std::isfinite(value)) {
        return "\xE2\x80\x94";
    }
    if (value == 0) {
        return "0";
    }
    // The decimal exponent after rounding to `digits` digits, read from the scientific form so that
    // 0.099996 counts as 0.1000.
    std::string scientific;
    append_chars(scientific, value, std::chars_format::scientific, digits - 1);
    int exponent = 0;
    const std::size_t e = scientific.find('e');
    if (e != std::string::npos) {
        const char *first = scientific.data() + e + 1;
        if (*first == '+') {
            ++first;
        }
        std::from_chars(first, scientific.data() + scientific.size(), exponent);
    }
    // Fixed notation from 0.0000001 up to a million; scientific beyond, where a fixed number would
    // be a row of zeros.
    if (exponent < -7 || exponent > 5) {
        return scientific;
    }
    std::string text;
    append_chars(text, value, std::chars_format::fixed, std::max(0, digits - 1 - exponent));
    return text;
}

std::string format_p(double p) {
    if (!std::isfinite(p)) {
        return "\xE2\x80\x94";
    }
    // Below 1e-4 the tail of an asymptotic test says nothing more than "very small".
    if (p < 1e-4) {
        return "< 0.0001";
    }
    return format_number(p, 2);
}

std::string format_tick(double value) {
    std::string text;
    append_chars(text, value, std::chars_format::general, 6);
    trim_zeros(text);
    return text;
}

} // namespace mutfreq
