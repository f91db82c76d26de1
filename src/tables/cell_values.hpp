// The values of a table's cells and of a batch record's tokens: whole numbers, reals, progenitor
// lists and yes/no flags, each read from the whole of its text (blanks around it aside) and never
// from a prefix; and the quoting of input text inside a one-line message.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mutfreq {

// `text` without the blanks (spaces and tabs) at either end.
std::string_view trim_blanks(std::string_view text);

// `text` without blanks and Unicode spaces at either end: U+00A0 (the no-break space that
// spreadsheets put before a number), U+1680, U+2000..U+200A, U+202F, U+205F, U+3000 and U+FEFF as
// well as ASCII spaces and tabs. For header cells, whose names are matched.
std::string_view trim_header_cell(std::string_view text);

// The first code point of UTF-8 `text` that has no place in a name: a C0 control, DEL, a C1
// control, or a bidirectional control (U+061C, U+200E, U+200F, U+202A..U+202E, U+2066..U+2069),
// which would act on a terminal or reorder what a reader sees. Nothing if there is none.
std::optional<char32_t> find_control_code_point(std::string_view text);

// "U+001B" for a message.
std::string code_point_name(char32_t code_point);

// ASCII lower case, for matching header names without regard to case.
std::string lower_case(std::string_view text);

enum class number_status { ok, empty, malformed, out_of_range };

// A decimal whole number with an optional sign, in the 32-bit range: "120", "-3", "+7"; not
// "1.0", "1e2" or "0x10".
number_status parse_whole(std::string_view text, std::int32_t &value);

// A decimal real as C's strtod reads one (with an optional sign, fraction and exponent, and the
// words inf, infinity and nan), without hexadecimal forms. out_of_range: the magnitude overflows
// or underflows a double.
number_status parse_real(std::string_view text, double &value);

// One or two whole numbers separated by '/', ',', ';' or blanks: "94/98", "94 98", "94", "94/94".
// A single size stands for a homozygous subject and is given twice.
enum class progenitors_status { ok, empty, malformed, too_many };
progenitors_status parse_progenitors(std::string_view text, std::array<std::int32_t, 2> &sizes);

// yes/no, y/n, true/false, 1/0, without regard to case.
bool parse_flag(std::string_view text, bool &value);

// True if `text` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool is_utf8(std::string_view text);

// `text` in single quotes for a message of one line: control bytes, backslashes, quotes and bytes
// that are not UTF-8 escaped as \n, \t, \\, \', \xHH; cut after MESSAGE_TEXT_BYTES bytes with
// "..." so that a huge cell cannot flood the terminal.
std::string quote_for_message(std::string_view text);

// `text` with control bytes and bytes that are not UTF-8 escaped as \xHH, and C1 and
// bidirectional controls as \u202e, nothing cut: for file names in messages and notes.
std::string escape_controls(std::string_view text);

// Bytes of input text shown in a message; enough for any name or number a person types.
inline constexpr std::size_t MESSAGE_TEXT_BYTES = 40;

} // namespace mutfreq
