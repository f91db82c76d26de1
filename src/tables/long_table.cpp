// The long layout: one row per subject, run and allele.
#include <algorithm>
#include <charconv>
#include <string>

#include "tables/cell_values.hpp"
#include "tables/row_cells.hpp"
#include "tables/table_assembly.hpp"

namespace mutfreq {
namespace {

// The order must match columns.names in read_long_table, because these values index the row that
// is filled in that order.
enum long_column { SUBJECT, RUN, GE, WELLS, ALLELE, SEEN, PROGENITOR };

// The shortest text that reads back as the same double.
std::string shortest(double value) {
    // The longest such text, like -2.2250738585072014e-308, has 24 characters, so the buffer
    // always suffices. to_chars writes no closing zero, hence the string ends at result.ptr.
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

bool read_run_cell(table_reading &reading, std::size_t file, const text_field &field,
                   std::string &label) {
    // Trimmed whether quoted or not, so that rows of one run meet under the same label in the
    // search of read_long_table.
    label = std::string(trim_blanks(field.value));
    if (label.empty()) {
        report(reading, input_place{file, field.line}, "column 'run' is empty");
        return false;
    }
    return true;
}

bool read_allele_cell(table_reading &reading, std::size_t file, const text_field &field,
                      std::int32_t &size) {
    // Problems name the line of the field, which can lie below the row's first line when an
    // earlier cell holds a quoted line end.
    const input_place place{file, field.line};
    switch (parse_whole(field.value, size)) {
    case number_status::ok:
        return true;
    case number_status::empty:
        report(reading, place, "column 'allele' is empty");
        return false;
    case number_status::malformed:
        report(reading, place,
               "column 'allele': " + quote_for_message(trim_blanks(field.value)) +
                   " is not an allele size (a whole number)");
        return false;
    case number_status::out_of_range:
        report(reading, place,
               "column 'allele': " + quote_for_message(trim_blanks(field.value)) +
                   " is out of range");
        return false;
    }
    return false;
}

bool read_flag_cell(table_reading &reading, std::size_t file, const text_field &field, bool &flag) {
    // parse_flag refuses an empty cell and an unknown word alike; the test below tells them apart
    // for the message.
    if (parse_flag(field.value, flag)) {
        return true;
    }
    const input_place place{file, field.line};
    if (trim_blanks(field.value).empty()) {
        report(reading, place, "column 'progenitor' is empty");
    } else {
        report(reading, place,
               "column 'progenitor': " + quote_for_message(trim_blanks(field.value)) +
                   " is not yes or no (yes/no, y/n, true/false or 1/0)");
    }
    return false;
}

// A run's later rows must repeat the ge and the wells of its first row.
void check_run_agrees(table_reading &reading, std::size_t file, const std::vector<text_field> &row,
                      const subject_entry &subject, const run_entry &run, bool ge_read, double ge,
                      bool wells_read, std::int32_t wells) {
    // The message sits on the later row's cell and points back to the run's first row, so both
    // places can be found.
    const auto differs = [&](const char *column, const text_field &field,
                             const std::string &first) {
        report(reading, input_place{file, field.line},
               std::string("column '") + column +
                   "': " + quote_for_message(trim_blanks(field.value)) + " differs from " + first +
                   " given for run " + quote_for_message(run.label) + " of " +
                   subject_words(subject) + " in " + line_reference(reading, run.place, file));
    };
    // A stored 0 means that the first row's value could not be read; there is then nothing to
    // compare with. The numbers are compared, not the texts, so 2 and 2.0 agree.
    if (ge_read && run.ge > 0 && ge != run.ge) {
        differs("ge", row[GE], shortest(run.ge));
    }
    if (wells_read && run.wells > 0 && wells != run.wells) {
        differs("wells", row[WELLS], std::to_string(run.wells));
    }
}

} // namespace

// Reads the rows below the header with the cursor that stands behind it, and files each usable row
// under subject, run and allele. A bad cell or row is reported and reading goes on, so one pass
// can show many problems; an unclosed quote ends it, since the rest of the text has been swallowed
// by that field.
void read_long_table(table_reading &reading, std::size_t file, delimited_cursor &cursor,
                     const std::vector<text_field> &header) {
    header_columns columns;
    columns.names = {"subject", "run", "ge", "wells", "allele", "seen", "progenitor"};
    if (!scan_header(reading, file, header, false, columns)) {
        return;
    }
    // Reads as many fields as the header has, because the wanted columns may stand anywhere in it.
    const std::size_t used_columns = header.size();

    std::vector<text_field> read;
    std::vector<text_field> row(columns.names.size());
    bool any_row = false;
    for (;;) {
        const record_result next = next_record(cursor, used_columns, read);
        if (next.status == record_status::end_of_text) {
            break;
        }
        if (next.status == record_status::open_quote) {
            report(reading, input_place{file, next.open_quote_line},
                   "a quoted field is not closed before the end of the file");
            return;
        }
        // Comes before any_row is set, so a table with nothing but blank rows still gets the
        // message at the end.
        if (next.blank) {
            continue;
        }
        any_row = true;
        if (!check_row_shape(reading, file, read, next.field_count, header.size())) {
            continue;
        }
        // Puts the cells in the order of long_column, whatever the header's order. The cells left
        // in read are hollow after the move, which is harmless as next_record clears the vector
        // first.
        for (std::size_t i = 0; i < columns.named.size(); ++i) {
            row[i] = std::move(read[columns.named[i]]);
        }
        const input_place place{file, row[SUBJECT].line};

        std::string name;
        std::string label;
        double ge = 0;
        std::int32_t wells = 0;
        std::int32_t size = 0;
        bool flag = false;
        // The cells are all read before any result is tested, so a row with several bad cells has
        // them all reported at once.
        const bool name_read = read_subject_cell(reading, file, row[SUBJECT], name);
        const bool label_read = read_run_cell(reading, file, row[RUN], label);
        const bool ge_read = read_ge_cell(reading, file, row[GE], ge);
        const bool wells_read = read_wells_cell(reading, file, row[WELLS], wells);
        const bool size_read = read_allele_cell(reading, file, row[ALLELE], size);
        std::int32_t count = 0;
        read_count_cell(reading, file, row[SEEN], "seen", wells_read ? wells : 0, count);
        const bool flag_read = read_flag_cell(reading, file, row[PROGENITOR], flag);
        // Subject, run and allele say where the row belongs, so it cannot be filed without them.
        // An unreadable ge, wells or flag does not stop the row.
        if (!name_read || !label_read || !size_read) {
            continue;
        }
        subject_entry *subject = subject_for_row(reading, name, table_layout::long_table, place);
        if (subject == nullptr) {
            continue;
        }

        // Runs are searched within this subject, so two subjects may use the same label. If none
        // matches, run is left at the old number of runs, the index under which add_count files
        // the row; a new run must therefore land at the end.
        std::size_t run = 0;
        while (run < subject->runs.size() && subject->runs[run].label != label) {
            ++run;
        }
        if (run < subject->runs.size()) {
            // Unreadable values are stored as 0, which check_run_agrees takes as unknown.
            check_run_agrees(reading, file, row, *subject, subject->runs[run], ge_read, ge,
                             wells_read, wells);
        } else if (add_run(reading, *subject,
                           run_entry{label, ge_read ? ge : 0, wells_read ? wells : 0, place}) ==
                   SIZE_MAX) {
            continue;
        }

        const std::size_t allele = allele_index(reading, *subject, size, place);
        if (allele == SIZE_MAX) {
            continue;
        }
        allele_entry &entry = subject->alleles[allele];
        if (flag_read) {
            if (entry.progenitor_flag < 0) {
                entry.progenitor_flag = flag ? 1 : 0;
                entry.flag_place = input_place{file, row[PROGENITOR].line};
            } else if (entry.progenitor_flag != (flag ? 1 : 0)) {
                report(reading, input_place{file, row[PROGENITOR].line},
                       "column 'progenitor': " +
                           quote_for_message(trim_blanks(row[PROGENITOR].value)) + " for allele " +
                           std::to_string(size) + " of " + subject_words(*subject) + ", which " +
                           line_reference(reading, entry.flag_place, file) + " marks as " +
                           (entry.progenitor_flag == 1 ? "a progenitor" : "no progenitor"));
            }
        }

        add_count(*subject, allele, run, count, place);
    }
    // any_row is set before the shape check, so a table whose rows are all malformed gets their
    // messages and not this one.
    if (!any_row) {
        report(reading, input_place{file, header.front().line},
               "the table has no rows below its header");
    }
}

} // namespace mutfreq
