// Records of comma- or tab-separated text as RFC 4180 (Shafranovich 2005) defines them, read the
// way spreadsheet exports write them: a field in double quotes may hold the delimiter, line ends
// and doubled quotes (one quote each); line ends are LF, CR LF or a lone CR; a line whose first
// character other than blanks is '#' is a comment and skipped whole. Each field keeps the line on
// which it starts, so that a message about it names the right line even after a quoted line end.
//
// Lenient where exports differ: blanks before an opening quote and after a closing one are
// dropped, and text after a closing quote is kept as it stands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mutfreq {

struct text_field {
    std::string value; // the content: outer quotes removed, doubled quotes undone
    std::int64_t line; // the line (from 1) on which the field starts
    bool quoted;       // written in double quotes
};

// Where the reading of one text stands.
struct delimited_cursor {
    std::string_view text;
    char delimiter;        // ',', '\t' or ';'
    std::size_t at = 0;    // next byte to read
    std::int64_t line = 1; // line of that byte
};

enum class record_status {
    record,      // `fields` holds the next record
    end_of_text, // nothing but comments and line ends was left
    open_quote   // the text ended inside a quoted field (opened on `open_quote_line`)
};

struct record_result {
    record_status status;
    bool more_fields;             // the record had more than `max_fields` fields
    std::size_t field_count;      // the fields of the record, kept or not
    bool blank;                   // no field, kept or not, holds anything but blanks
    std::int64_t open_quote_line; // for open_quote
};

// Reads the next record, keeping at most `max_fields` (at least 1) of its fields in `fields`; the
// rest are read over and counted only in `more_fields`, so that a hostile line of delimiters costs
// time in proportion to its length and no more memory than the fields kept.
record_result next_record(delimited_cursor &cursor, std::size_t max_fields,
                          std::vector<text_field> &fields);

// The delimiter of a table whose header starts at `text`: a tab if the header line holds one
// outside quotes; else a semicolon if it holds more semicolons than commas outside quotes (the
// CSV of spreadsheets in locales with a decimal comma); else a comma. (A comma may stand inside a
// header name of a tab-separated file, "size, bp"; a tab is never part of a header name of a
// comma-separated one.)
char detect_delimiter(std::string_view text);

// The delimiter in words for a message: "comma", "tab", "semicolon".
const char *delimiter_name(char delimiter);

} // namespace mutfreq
