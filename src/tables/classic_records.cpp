// Batch records, one after another: number of runs, number of alleles, the allele sizes, the two
// progenitor sizes, then for each run its ge, its wells and the seen count of each allele, all
// separated by any white space. A token that is not the number expected leaves the rest of the
// file without a known structure, so the reading of the file ends there; a number out of its
// range is reported and the reading goes on.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "state/data_set.hpp"
#include "support/limits.hpp"
#include "tables/cell_values.hpp"
#include "tables/table_assembly.hpp"

namespace mutfreq {
namespace {

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// White-space separated tokens; a line whose first character other than blanks is '#' is a
// comment.
struct token_cursor {
    std::string_view text;
    std::size_t at = 0;
    std::int64_t line = 1;
    bool at_line_start = true;
};

bool next_token(token_cursor &cursor, std::string_view &token, std::int64_t &line) {
    const std::string_view text = cursor.text;
    while (cursor.at < text.size()) {
        const char c = text[cursor.at];
        if (c == '\n' ||
            (c == '\r' && (cursor.at + 1 == text.size() || text[cursor.at + 1] != '\n'))) {
            ++cursor.line;
            cursor.at_line_start = true;
            ++cursor.at;
        } else if (is_space(c)) {
            ++cursor.at;
        } else if (c == '#' && cursor.at_line_start) {
            while (cursor.at < text.size() && text[cursor.at] != '\n' && text[cursor.at] != '\r') {
                ++cursor.at;
            }
        } else {
            const std::size_t start = cursor.at;
            while (cursor.at < text.size() && !is_space(text[cursor.at])) {
                ++cursor.at;
            }
            token = text.substr(start, cursor.at - start);
            line = cursor.line;
            cursor.at_line_start = false;
            return true;
        }
    }
    return false;
}

enum class record_step { go_on, stop };

// Reading one record; the field being read is named in every message.
struct record_reader {
    table_reading &reading;
    std::size_t file;
    token_cursor &cursor;
    std::string name;
    std::int64_t line; // of the last token read (the end of the file is reported there)

    void problem(const std::string &field, std::string_view token, const std::string &reason) {
        report_lazily(reading, input_place{file, line}, [&] {
            return name + ", " + field + ": " + quote_for_message(token) + " " + reason;
        });
    }

    // The next token as a whole number; false (after reporting) at the end of the text or if the
    // token is not one, which ends the reading of the file.
    bool whole(const std::string &field, std::int32_t &value, std::string_view &token) {
        if (!next_token(cursor, token, line)) {
            report(reading, input_place{file, line}, name + ": the file ends before " + field);
            return false;
        }
        switch (parse_whole(token, value)) {
        case number_status::ok:
            return true;
        case number_status::out_of_range:
            problem(field, token, "is out of range; the rest of the file is not read");
            return false;
        default:
            problem(field, token, "is not a whole number; the rest of the file is not read");
            return false;
        }
    }

    bool real(const std::string &field, double &value, std::string_view &token) {
        if (!next_token(cursor, token, line)) {
            report(reading, input_place{file, line}, name + ": the file ends before " + field);
            return false;
        }
        switch (parse_real(token, value)) {
        case number_status::ok:
            return true;
        case number_status::out_of_range:
            value = 0; // reported as not above 0 by the caller
            return true;
        default:
            problem(field, token, "is not a number; the rest of the file is not read");
            return false;
        }
    }
};

// Reads one record whose first token is next; false if the reading of the file ends.
bool read_record(table_reading &reading, std::size_t file, token_cursor &cursor) {
    const int number = ++reading.classic_records;
    record_reader in{reading, file, cursor, "record" + std::to_string(number), cursor.line};
    std::string_view token;

    std::int32_t n_runs = 0;
    if (!in.whole("the number of runs", n_runs, token)) {
        return false;
    }
    const input_place place{file, in.line};
    if (n_runs < 1 || !valid_run_count(static_cast<std::size_t>(n_runs))) {
        in.problem("the number of runs", token,
                   "must be from 1 to " + std::to_string(MAX_RUNS) +
                       "; the rest of the file is not read");
        return false;
    }
    std::int32_t n_alleles = 0;
    if (!in.whole("the number of alleles", n_alleles, token)) {
        return false;
    }
    if (n_alleles < 1 || static_cast<std::size_t>(n_alleles) > MAX_ENTERED_ALLELES) {
        in.problem("the number of alleles", token,
                   "must be from 1 to " + std::to_string(MAX_ENTERED_ALLELES) +
                       "; the rest of the file is not read");
        return false;
    }
    subject_entry *subject = subject_for_row(reading, in.name, table_layout::classic, place);
    if (subject == nullptr) {
        return false;
    }
    // Marked whole once the last count is read.
    subject->abandoned = true;

    // The allele of each position in the record; a size given twice is reported, and its counts
    // are read but not kept.
    std::vector<std::size_t> allele_at(static_cast<std::size_t>(n_alleles), SIZE_MAX);
    for (std::int32_t a = 0; a < n_alleles; ++a) {
        const std::string field = "the size of allele " + std::to_string(a + 1);
        std::int32_t size = 0;
        if (!in.whole(field, size, token)) {
            return false;
        }
        if (subject->allele_by_size.contains(size)) {
            in.problem(field, token, "is given twice");
            continue;
        }
        allele_at[a] = allele_index(reading, *subject, size, input_place{file, in.line});
    }
    for (int i = 0; i < 2; ++i) {
        const std::string field = i == 0 ? "the first progenitor" : "the second progenitor";
        if (!in.whole(field, subject->progenitors[i], token)) {
            return false;
        }
        if (!subject->allele_by_size.contains(subject->progenitors[i])) {
            in.problem(field, token, "is not among the allele sizes");
        }
    }
    subject->has_progenitors = true;

    for (std::int32_t r = 0; r < n_runs; ++r) {
        const std::string of_run = " of run " + std::to_string(r + 1);
        double ge = 0;
        if (!in.real("the ge" + of_run, ge, token)) {
            return false;
        }
        const input_place run_place{file, in.line};
        if (!valid_ge(ge)) {
            in.problem("the ge" + of_run, token, "is not a finite number above 0");
            ge = 0;
        }
        std::int32_t wells = 0;
        if (!in.whole("the wells" + of_run, wells, token)) {
            return false;
        }
        if (!valid_wells(wells)) {
            in.problem("the wells" + of_run, token, "must be at least 1");
            wells = 0;
        }
        const std::size_t run = add_run(reading, *subject, run_entry{"", ge, wells, run_place});
        for (std::int32_t a = 0; a < n_alleles; ++a) {
            const std::size_t allele = allele_at[a];
            const std::string field = allele == SIZE_MAX
                                          ? "count " + std::to_string(a + 1) + of_run
                                          : "the count of allele " +
                                                std::to_string(subject->alleles[allele].size) +
                                                " in run " + std::to_string(r + 1);
            std::int32_t count = 0;
            if (!in.whole(field, count, token)) {
                return false;
            }
            // Against wells that could not be read (0) only the lower bound is checked.
            if (!valid_seen_count(count, wells > 0 ? wells : INT32_MAX)) {
                in.problem(field, token,
                           count < 0
                               ? std::string("is below 0")
                               : "is more than the " + std::to_string(wells) + " wells of the run");
                count = 0;
            }
            if (allele != SIZE_MAX) {
                add_count(*subject, allele, run, count, input_place{file, in.line});
            }
        }
    }
    subject->abandoned = false;
    return true;
}

} // namespace

void read_classic_records(table_reading &reading, std::size_t file, std::string_view text) {
    token_cursor cursor{text};
    for (;;) {
        // Look ahead for the next record without taking its first token.
        token_cursor ahead = cursor;
        std::string_view token;
        std::int64_t line = 0;
        if (!next_token(ahead, token, line)) {
            return;
        }
        if (!read_record(reading, file, cursor)) {
            return;
        }
    }
}

} // namespace mutfreq
