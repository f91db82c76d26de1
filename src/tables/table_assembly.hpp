// The state of one reading of table files, shared by the readers of the three layouts: the
// problems found so far, and the subjects being assembled from rows that may come from several
// files. Each reader adds runs, alleles and seen counts to a subject as it meets them and checks
// what a single row can show; finish_reading() checks what only a whole subject can show and
// turns the subjects into data sets.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "tables/delimited_text.hpp"
#include "tables/table_reader.hpp"

namespace mutfreq {

// A place in the input: the file (index into table_reading::file_names) and the line (from 1; 0
// for the whole file).
struct input_place {
    std::size_t file;
    std::int64_t line;
};

enum class table_layout { wide, long_table, classic };

// Marks a cell for which the input gave no count.
inline constexpr std::int32_t NO_COUNT = -1;

struct run_entry {
    std::string label;  // the run column's value (long layout, wide with a run column); else empty
    double ge;          // as entered; 0 when it could not be read
    std::int32_t wells; // 0 when it could not be read
    input_place place;  // the run's first row
};

struct allele_entry {
    std::int32_t size;
    input_place place;      // where the allele first appears
    int progenitor_flag;    // long layout: -1 not yet given, 0 no, 1 yes
    input_place flag_place; // the row that gave the flag first
};

// A count given a second time for a cell (only a long table can name a cell twice), reported when
// the subject is checked as a whole.
struct repeated_cell {
    std::uint32_t allele;
    std::uint32_t run;
    input_place place;
};

struct subject_entry {
    std::string name;
    table_layout layout;
    input_place place;           // the subject's first row
    std::vector<run_entry> runs; // at most MAX_RUNS, so a run is looked up by its label in turn
    std::vector<allele_entry> alleles;
    std::unordered_map<std::int32_t, std::size_t> allele_by_size;
    // The seen counts, per run by allele index, NO_COUNT where none was given (a run's list may
    // stop short of the last alleles); a count that could not be read is kept as 0 so that its
    // cell is not reported missing as well. Four bytes a cell: a file of many subjects of 50 runs
    // and 50 alleles is held at about the size of its text.
    std::vector<std::vector<std::int32_t>> counts;
    // Long layout only, beside counts: the row that gave each count, for the message about a
    // second one.
    std::vector<std::vector<input_place>> count_places;
    std::vector<repeated_cell> repeated; // in reading order

    // Progenitor sizes of the wide and classic layouts, with the text and place first given.
    bool has_progenitors = false;
    std::array<std::int32_t, 2> progenitors{};
    std::string progenitors_text;
    input_place progenitors_place{};

    // A subject past a limit, or a batch record cut short, is reported once; its later rows are
    // not kept and it is not checked as a whole.
    bool abandoned = false;
};

struct logged_problem {
    input_place place;
    std::size_t order; // order of finding, to keep problems of one line in that order
    std::string message;
};

struct table_reading {
    std::vector<std::string> file_names;  // names used in messages
    std::vector<logged_problem> problems; // the earliest MAX_LISTED_PROBLEMS, as a max-heap
    std::size_t problems_found = 0;
    // A deque, so that a new subject moves none of the others: a file of many subjects costs no
    // copying of the earlier ones as the list grows.
    std::deque<subject_entry> subjects;
    std::unordered_map<std::string, std::size_t> subject_by_name;
    // The first subject of each name with its ASCII letters in lower case, to point out names
    // that differ only in case (two subjects, likely meant as one).
    std::unordered_map<std::string, std::size_t> subject_by_folded_name;
    // The allele sizes of the header of each file read as a wide table (empty for other files).
    std::vector<std::unordered_set<std::int32_t>> wide_allele_columns;
    // The delimiter of each file (0 before it is known, and for batch records); a semicolon file
    // writes its reals with a decimal comma.
    std::vector<char> delimiters;
    // Warnings: the input is read as it stands, but something in it is likely a mistake. Only the
    // first MAX_LISTED_PROBLEMS are kept, in the order found.
    std::vector<input_problem> warnings;
    std::size_t warnings_found = 0;
    // Every row of the wide layout without a run column, by its subject and its trimmed fields
    // joined by unit separators (an exact key, about as long as the row), to point out a row given
    // twice.
    std::unordered_map<std::string, input_place> wide_rows;
    int classic_records = 0; // batch records read so far, for their names
};

// Adds a file name and returns its index.
std::size_t add_file(table_reading &reading, std::string name);

// Records a problem. Only the earliest problems by place are kept; the message of a problem that
// would not be kept is not even formed, so that a file of a million bad cells costs no more than
// counting them.
bool would_keep(const table_reading &reading, input_place place);
void report(table_reading &reading, input_place place, std::string message);
template <class Message>
void report_lazily(table_reading &reading, input_place place, Message message) {
    if (would_keep(reading, place)) {
        report(reading, place, message());
    } else {
        ++reading.problems_found;
    }
}

// Records a warning (the first MAX_LISTED_PROBLEMS are kept).
void warn(table_reading &reading, input_place place, std::string message);

// "line 3" for an earlier place in file `current`, "FILE:3" for one in another file.
std::string line_reference(const table_reading &reading, input_place earlier, std::size_t current);

// "subject 'NAME'" with the name quoted for a message.
std::string subject_words(const subject_entry &subject);

// The subject of that name, made if new; nullptr (after reporting it) if it was given in another
// layout, or if it was abandoned.
subject_entry *subject_for_row(table_reading &reading, const std::string &name, table_layout layout,
                               input_place place);

// Adds a run; SIZE_MAX (after reporting once and abandoning the subject) past MAX_RUNS runs.
std::size_t add_run(table_reading &reading, subject_entry &subject, run_entry run);

// The index of the allele of that size, added if new; SIZE_MAX (after reporting once and
// abandoning the subject) past MAX_ENTERED_ALLELES.
std::size_t allele_index(table_reading &reading, subject_entry &subject, std::int32_t size,
                         input_place place);

// The layout readers. The table readers go on from the cursor just after the header, whose
// fields (all of them, at most MAX_COLUMNS) are given; the batch records reader reads the whole
// text of the file (without its byte-order mark).
void read_wide_table(table_reading &reading, std::size_t file, delimited_cursor &cursor,
                     const std::vector<text_field> &header);
void read_long_table(table_reading &reading, std::size_t file, delimited_cursor &cursor,
                     const std::vector<text_field> &header);
void read_classic_records(table_reading &reading, std::size_t file, std::string_view text);

// Records the seen count of an allele in a run of the subject (both indices valid); a second
// count for the same cell is kept aside and reported by finish_reading().
void add_count(subject_entry &subject, std::size_t allele, std::size_t run, std::int32_t count,
               input_place place);

// Checks every subject as a whole and returns the data sets and the problems.
table_input finish_reading(table_reading &reading);

} // namespace mutfreq
