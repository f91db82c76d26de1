// The wide layout: one row per subject and run, a column per allele named by its size.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "tables/cell_values.hpp"
#include "tables/row_cells.hpp"
#include "tables/table_assembly.hpp"

namespace mutfreq {
namespace {

// These values index both columns.names and columns.named, so their order must match the list of
// names in read_wide_table. RUN stands last because the one optional column is the last name
// there.
enum wide_column { SUBJECT, PROGENITORS, GE, WELLS, RUN };

// Reads the progenitors cell; false (after reporting) unless it holds one or two sizes.
bool read_progenitors_cell(table_reading &reading, std::size_t file, const text_field &field,
                           std::array<std::int32_t, 2> &sizes) {
    const input_place place{file, field.line};
    switch (parse_progenitors(field.value, sizes)) {
    case progenitors_status::ok:
        return true;
    case progenitors_status::empty:
        report(reading, place, "column 'progenitors' is empty");
        return false;
    case progenitors_status::malformed:
        report(reading, place,
               "column 'progenitors': " + quote_for_message(trim_blanks(field.value)) +
                   " is not one or two allele sizes (such as 94/98, or 94 for a homozygous "
                   "subject)");
        return false;
    case progenitors_status::too_many:
        report(reading, place,
               "column 'progenitors': " + quote_for_message(trim_blanks(field.value)) +
                   " holds more than two sizes");
        return false;
    }
    // Reached only for a status outside the cases above, which all return; it counts as a failed
    // read but reports nothing.
    return false;
}

// Compares two pairs without regard to order: 94/98 equals 98/94. The arrays are taken by value,
// so sorting them leaves the caller's sizes in the order they were written.
bool same_pair(std::array<std::int32_t, 2> a, std::array<std::int32_t, 2> b) {
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return a == b;
}

} // namespace

// Reads the rows below an already read header into the subjects, runs and counts of reading. A
// fault in a row is reported and reading goes on with the next row, so one pass can show many
// faults; a header that fails its scan or a quote left open ends the reading.
void read_wide_table(table_reading &reading, std::size_t file, delimited_cursor &cursor,
                     const std::vector<text_field> &header) {
    header_columns columns;
    columns.names = {"subject", "progenitors", "ge", "wells", "run"};
    columns.optional = 1; // run: names the runs of a subject when given
    if (!scan_header(reading, file, header, true, columns)) {
        return;
    }
    // The sizes are noted from the header, before any row, so a column whose cells are all blank
    // is still recorded.
    for (const auto &[column, size] : columns.alleles) {
        reading.wide_allele_columns[file].insert(size);
    }
    const std::size_t used_columns = header.size();
    const bool has_run_column = columns.named[RUN] != SIZE_MAX;

    std::vector<text_field> row;
    bool any_row = false;
    for (;;) {
        const record_result next = next_record(cursor, used_columns, row);
        if (next.status == record_status::end_of_text) {
            break;
        }
        // Reading stops here because the open quote runs to the end of the file and leaves no
        // further row. Rows taken before it stay in reading.
        if (next.status == record_status::open_quote) {
            report(reading, input_place{file, next.open_quote_line},
                   "a quoted field is not closed before the end of the file");
            return;
        }
        if (next.blank) {
            continue;
        }
        // Set before the shape check, so a table whose rows all have the wrong shape is not also
        // reported as having no rows. Blank records never get here and do not count.
        any_row = true;
        // The cells below are indexed by header positions, so a row of the wrong shape has to be
        // dropped before any of them is touched.
        if (!check_row_shape(reading, file, row, next.field_count, header.size())) {
            continue;
        }
        const input_place place{file, row.front().line};

        std::string name;
        // All the cells of the row are tried before a failure skips it, so a bad subject does not
        // hide a bad progenitors or wells cell.
        const bool name_read = read_subject_cell(reading, file, row[columns.named[SUBJECT]], name);
        std::array<std::int32_t, 2> progenitors{};
        const text_field &progenitors_field = row[columns.named[PROGENITORS]];
        const bool progenitors_read =
            read_progenitors_cell(reading, file, progenitors_field, progenitors);
        double ge = 0;
        // After a failure the value is put back to 0 and the row continues, so its counts are
        // still checked. The same holds for wells, which is passed on to read_count_cell.
        if (!read_ge_cell(reading, file, row[columns.named[GE]], ge)) {
            ge = 0;
        }
        std::int32_t wells = 0;
        if (!read_wells_cell(reading, file, row[columns.named[WELLS]], wells)) {
            wells = 0;
        }
        std::string label;
        bool label_read = true;
        if (has_run_column) {
            const text_field &run_field = row[columns.named[RUN]];
            label = std::string(trim_blanks(run_field.value));
            if (label.empty()) {
                report(reading, input_place{file, run_field.line}, "column 'run' is empty");
                label_read = false;
            }
        }
        // Without a subject or a run label the row has nowhere to go. A failed progenitors, ge or
        // wells cell does not stop it.
        if (!name_read || !label_read) {
            continue;
        }
        subject_entry *subject = subject_for_row(reading, name, table_layout::wide, place);
        if (subject == nullptr) {
            continue;
        }
        if (has_run_column) {
            // The search comes before add_run, so the row cannot match itself. A repeated label
            // drops the whole row, including its progenitors and counts.
            const auto earlier =
                std::find_if(subject->runs.begin(), subject->runs.end(),
                             [&](const run_entry &run) { return run.label == label; });
            if (earlier != subject->runs.end()) {
                report(reading, place,
                       "run " + quote_for_message(label) + " of " + subject_words(*subject) +
                           " is given twice (first in " +
                           line_reference(reading, earlier->place, file) + ")");
                continue;
            }
        } else {
            // A row pasted twice would count its wells twice; without run names it cannot be told
            // from a second run that happened to give the same counts, so it is only pointed out.
            std::string key = name;
            // The separator keeps cell borders apart: 1 then 23 gives another key than 12 then 3.
            // Blanks around a value are ignored, and the key holds no file number.
            for (const text_field &field : row) {
                key += '\x1f';
                key += trim_blanks(field.value);
            }
            // try_emplace keeps the first place, so a third copy of a row also points back to the
            // first one.
            const auto [earlier, added] = reading.wide_rows.try_emplace(std::move(key), place);
            if (!added) {
                warn(reading, place,
                     "this row of " + subject_words(*subject) + " repeats " +
                         line_reference(reading, earlier->second, file) +
                         " field for field; both are read as runs (add a 'run' column to name "
                         "the runs)");
            }
        }

        // The first readable cell of a subject becomes the reference for its later rows. A cell
        // that differs is reported, but the row is still read.
        if (progenitors_read) {
            if (!subject->has_progenitors) {
                subject->has_progenitors = true;
                subject->progenitors = progenitors;
                subject->progenitors_text = std::string(trim_blanks(progenitors_field.value));
                subject->progenitors_place = input_place{file, progenitors_field.line};
            } else if (!same_pair(progenitors, subject->progenitors)) {
                report(reading, input_place{file, progenitors_field.line},
                       "column 'progenitors': " +
                           quote_for_message(trim_blanks(progenitors_field.value)) +
                           " differs from " + quote_for_message(subject->progenitors_text) +
                           " given for " + subject_words(*subject) + " in " +
                           line_reference(reading, subject->progenitors_place, file));
            }
        }

        // The run is added before its counts because add_count needs its index.
        const std::size_t run = add_run(reading, *subject, run_entry{label, ge, wells, place});
        if (run == SIZE_MAX) {
            continue;
        }
        for (const auto &[column, size] : columns.alleles) {
            const text_field &field = row[column];
            // A blank cell adds no count at all, unlike a written 0, which goes through add_count.
            if (trim_blanks(field.value).empty()) {
                continue;
            }
            std::int32_t count = 0;
            read_count_cell(reading, file, field, std::to_string(size), wells, count);
            const std::size_t allele =
                allele_index(reading, *subject, size, input_place{file, field.line});
            // Gives up the remaining allele columns of this row only; the run stays and the next
            // row is still read.
            if (allele == SIZE_MAX) {
                break;
            }
            add_count(*subject, allele, run, count, input_place{file, field.line});
        }
    }
    if (!any_row) {
        report(reading, input_place{file, header.front().line},
               "the table has no rows below its header");
    }
}

} // namespace mutfreq
