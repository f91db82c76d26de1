/*
 * Splits delimited text into records, one per call, by moving a cursor that the caller owns.
 * next_record passes the comment lines before a record, then gathers fields until an unquoted line
 * end or the end of the text. The cursor carries the delimiter, so the caller settles it first,
 * for instance with detect_delimiter. Position and line number move together, which keeps the line
 * stored with a field right after quoted line ends.
 */
#include "tables/delimited_text.hpp"

namespace mutfreq {
namespace {

bool is_line_end(char c) {
    return c == '\n' || c == '\r';
}

// Steps over the line end at `cursor.at` (CR LF counts as one) and counts the line.
void step_over_line_end(delimited_cursor &cursor) {
    const std::string_view text = cursor.text;
    // The size test comes before the look at the next byte, so a CR that ends the text counts as a
    // line end by itself. The caller must stand on a line end.
    if (text[cursor.at] == '\r' && cursor.at + 1 < text.size() && text[cursor.at + 1] == '\n') {
        ++cursor.at;
    }
    ++cursor.at;
    ++cursor.line;
}

// Skips comment lines; true when a record follows.
bool skip_comments(delimited_cursor &cursor) {
    const std::string_view text = cursor.text;
    while (cursor.at < text.size()) {
        std::size_t p = cursor.at;
        // Looks ahead with p and leaves the cursor at the line's start, since blanks before an
        // unquoted field belong to its value. Tabs are not passed here, as a tab may be the
        // delimiter.
        while (p < text.size() && text[p] == ' ') {
            ++p;
        }
        if (p == text.size() || text[p] != '#') {
            return true;
        }
        while (p < text.size() && !is_line_end(text[p])) {
            ++p;
        }
        cursor.at = p;
        if (p == text.size()) {
            return false;
        }
        step_over_line_end(cursor);
    }
    return false;
}

// Appends text[from, to) to *value unless the field is not kept, and notes whether it holds
// anything but blanks.
void keep(std::string *value, std::string_view text, std::size_t from, std::size_t to,
          record_result &result) {
    // A null value marks a field beyond max_fields: its bytes are not stored but still count for
    // the blank test below.
    if (value != nullptr) {
        value->append(text.substr(from, to - from));
    }
    // Once blank is false the loop stops at its condition, so later fields cannot set it back to
    // true.
    for (std::size_t i = from; result.blank && i < to; ++i) {
        result.blank = text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n';
    }
}

} // namespace

record_result next_record(delimited_cursor &cursor, std::size_t max_fields,
                          std::vector<text_field> &fields) {
    fields.clear();
    record_result result{.status = record_status::record,
                         .more_fields = false,
                         .field_count = 0,
                         .blank = true,
                         .open_quote_line = 0};
    if (!skip_comments(cursor)) {
        result.status = record_status::end_of_text;
        return result;
    }
    const std::string_view text = cursor.text;
    const char delimiter = cursor.delimiter;
    for (std::size_t index = 0;; ++index) {
        result.field_count = index + 1;
        std::string *value = nullptr;
        // The pointer into fields stays valid for this field, because the next push_back happens
        // in the next round of the loop.
        if (index < max_fields) {
            fields.push_back(text_field{std::string(), cursor.line, false});
            value = &fields.back().value;
        } else {
            result.more_fields = true;
        }

        std::size_t p = cursor.at;
        while (p < text.size() && text[p] == ' ') {
            ++p;
        }
        // The blanks before an opening quote are dropped by moving the cursor past the quote.
        // Without a quote the cursor has not moved, so they are kept.
        if (p < text.size() && text[p] == '"') {
            if (value != nullptr) {
                fields.back().quoted = true;
            }
            const std::int64_t quote_line = cursor.line;
            cursor.at = p + 1;
            for (;;) {
                std::size_t run = cursor.at;
                while (run < text.size() && text[run] != '"' && !is_line_end(text[run])) {
                    ++run;
                }
                // Stored before the end test, so that an unclosed field still hands over the text
                // read so far.
                keep(value, text, cursor.at, run, result);
                cursor.at = run;
                if (run == text.size()) {
                    result.status = record_status::open_quote;
                    result.open_quote_line = quote_line;
                    return result;
                }
                // A line end inside quotes is content: the step counts the line, and the bytes
                // passed, one or two, are stored as written.
                if (is_line_end(text[run])) {
                    const std::size_t line_start = run;
                    step_over_line_end(cursor);
                    keep(value, text, line_start, cursor.at, result);
                    continue;
                }
                // A quote: doubled it stands for one, alone it closes the field.
                if (run + 1 < text.size() && text[run + 1] == '"') {
                    keep(value, text, run, run + 1, result);
                    cursor.at = run + 2;
                    continue;
                }
                // After the closing quote the scan below appends what is left before the
                // delimiter: "a" b becomes ab.
                cursor.at = run + 1;
                break;
            }
            while (cursor.at < text.size() && text[cursor.at] == ' ') {
                ++cursor.at;
            }
        }
        std::size_t end = cursor.at;
        while (end < text.size() && text[end] != delimiter && !is_line_end(text[end])) {
            ++end;
        }
        keep(value, text, cursor.at, end, result);
        cursor.at = end;
        // A delimiter as the last byte comes here once more with nothing left, so the text a,
        // gives two fields, the second empty.
        if (end == text.size()) {
            return result;
        }
        if (text[end] == delimiter) {
            ++cursor.at;
            continue;
        }
        step_over_line_end(cursor);
        return result;
    }
}

char detect_delimiter(std::string_view text) {
    bool in_quotes = false;
    std::size_t commas = 0;
    std::size_t semicolons = 0;
    for (const char c : text) {
        // A doubled quote switches twice and leaves the state as it was.
        if (c == '"') {
            in_quotes = !in_quotes;
        } else if (!in_quotes && is_line_end(c)) {
            break;
        } else if (!in_quotes && c == '\t') {
            // One unquoted tab decides at once, whatever was counted before it.
            return '\t';
        } else if (!in_quotes) {
            commas += c == ',' ? 1 : 0;
            semicolons += c == ';' ? 1 : 0;
        }
    }
    // A tie goes to the comma, also when neither occurs: a;b,c has one of each and gives a comma.
    return semicolons > commas ? ';' : ',';
}

const char *delimiter_name(char delimiter) {
    switch (delimiter) {
    case '\t':
        return "tab";
    case ';':
        return "semicolon";
    default:
        return "comma";
    }
}

} // namespace mutfreq
