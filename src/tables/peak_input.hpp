// Reading what the capillary electrophoresis of a plate gives: the sizing software's peak tables
// and the sample sheet that says which subject, run and dilution each sample (each well) belongs
// to. The input of `mutfreq count` and of `mutfreq analyse --samples`.
//
// Peak tables come in these shapes, told apart by their header:
//   export  the sizing software's export: tab-separated with a tab at the end of every line (the
//           delimiter is detected as for count tables), one row per peak, columns 'Sample File
//           Name', 'Marker', 'Dye/Sample Peak' ("B,1"; "O,3*" for a peak of the size standard),
//           'Size' (bp, fractional) and 'Height' (RFU) among others, under any of the names that
//           versions of the software give them (PEAK_COLUMNS in peak_input.cpp). 'Marker' is
//           optional; when the table holds more than one marker, one must be picked.
//   free    the free sizing tools' CSV export: every field quoted, a comma at the end of every
//           line, 'Sample Filename', 'Dye Color', 'Dye, Sample Peak' ("B, 1"), 'Size', 'Height',
//           no marker column, and the size standard's sizes written with a star ("*60.00"). It
//           is read as the export is: its header names are variants of the same columns.
//   plain   a table with the columns sample, size and height (row shapes checked as in a count
//           table: every row has the header's number of fields).
// A row with a '*' in its dye/peak or its size cell is a peak of the size standard: never an
// allele, but it shows that the sample was run. The dye of a peak is its 'Dye Color' cell, else
// the letter of its 'Dye/Sample Peak' cell (tables/dye_names.hpp); when the peaks of several dyes
// are present and no marker column tells them apart, the marker's dye must be picked. A table
// without heights (no column, or an empty cell) is refused unless peaks without heights are
// allowed: then no height threshold and no stutter rule can apply, and a warning says so. In a
// semicolon-separated table (and sheet) a real may have a decimal comma, 0,5.
// A trace file (.fsa, .hid), told by its ABIF signature, stands for a peak table of one sample:
// the reader that the command hands in (peak_read_options::read_trace) sizes it and calls its
// peaks. Its sample is the file's name without its folder, found in the sheet as an export's
// sample is or by the sample name stored in the file; the sheet's row takes the well stored in the
// file where it gives no position. A trace whose sample failed (its size standard not found) is
// left out with the sheet's row, and named in failed_samples (with require_all, a problem).
//
// The sample sheet is a comma-, tab- or semicolon-separated table (read like a count table) with
// the columns sample, subject, run, ge and optionally progenitors (one or two sizes, as in the
// wide count table, from 1 to MAX_ALLELE_BP), position (the plate well, A1 to P24; A01 is read as
// A1) and plate (a plate's name: positions are unique per plate; without it, per run; a sheet
// with a plate column and no run column takes the plate for the run). ge 0 marks a blank well (a
// no-template control). A sample of the sheet that appears in no peak table is a warning naming
// the first few, or with `require_all` a problem each.
//
// Every file is read through read_capped_stream (1 MiB a line, 256 MiB a file; a trace file has no
// lines, only the file's cap) one at a time, and
// a name (sample, subject, run, plate, marker) may have at most MAX_NAME_BYTES bytes. Header names
// match without regard to case, blanks or underscores. Every problem comes back with its file and
// line; nothing is printed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/outcome.hpp"
#include "tables/table_reader.hpp"

namespace mutfreq {

// One peak of a sample. `height` is empty in a plain table without heights.
struct peak_row {
    std::string sample;
    double size;
    std::optional<double> height;
    std::size_t file; // index into peak_input::files
    std::int64_t line;
};

// A plate well: row 0 (A) to 15 (P), column 0 (1) to 23 (24).
struct plate_position {
    int row;
    int column;
};

// "A1" .. "P24" for a position.
std::string position_text(plate_position position);

// The longest name (sample, subject, run, plate, marker) read: PATH_MAX of Linux, longer than any
// sample file name, and short enough that a row of the count table with a name and a thousand
// allele cells stays far under the 1 MiB a line of a count table may have.
inline constexpr std::size_t MAX_NAME_BYTES = 4096;

// Progenitor sizes of the sheet from 1 to this many bp: capillary electrophoresis sizes fragments
// up to about 1,200 bp (the longest size standards), and sizes this small keep every bin and
// ladder step of the calling far from the 32-bit range.
inline constexpr std::int32_t MAX_ALLELE_BP = 10000;

// Samples of the sheet in no peak table named in the warning before "and N more".
inline constexpr std::size_t MISSING_SAMPLES_LISTED = 5;

struct sheet_row {
    std::string sample;
    std::string subject;
    std::string run;
    std::string plate; // empty without a plate column
    double ge;         // 0: a blank well
    std::optional<std::array<std::int32_t, 2>> progenitors;
    std::optional<plate_position> position;
    std::int64_t line;
};

// What a trace file (told from a peak table by its ABIF signature) gives in place of a peak table:
// the peaks called in the marker's dye. The traces layer reads and sizes the trace; the command
// hands its reader in through peak_read_options::read_trace.
struct trace_peaks {
    std::string sample_name;            // the sample name stored in the file; may be empty
    std::optional<plate_position> well; // the plate well stored in the file
    struct peak {
        double size;
        double height;
    };
    std::vector<peak> peaks; // sized allele peaks of the marker's dye, in the file's order
    std::size_t unsized = 0; // peaks outside the size standard's range, left out
    std::string failure;     // why the sample failed (its size standard not found, ...), or empty
};

// Reads the trace file `name` from its bytes; refused where it is no trace.
using trace_reader =
    std::function<outcome<trace_peaks>(const std::string &name, std::string_view bytes)>;

// A trace whose sample failed: it is left out of the plate, named with its reason.
struct failed_sample {
    std::string sample;
    std::string reason;
    std::optional<sheet_row> row; // its row of the sheet (left out of peak_input::sheet)
};

struct peak_input {
    std::vector<sheet_row> sheet;
    std::vector<peak_row> peaks; // allele peaks only, size-standard rows left out
    // Every sample named in a peak table, size-standard rows included: the samples that were run.
    std::vector<std::string> samples_run;
    std::vector<std::string> markers_skipped; // other markers of the tables, left out
    // Peaks without a size (the software sizes no peak outside its size standard's range): left
    // out, and counted for a note.
    std::size_t unsized_peaks = 0;
    std::vector<failed_sample> failed_samples; // traces whose sample failed, left out
    std::vector<input_problem> problems;       // at most MAX_LISTED_PROBLEMS and a closing note
    std::vector<input_problem> warnings;       // read as they stand, worth a word on stderr
    std::vector<input_file_info> files;        // the sheet first, then the peak tables
};

struct peak_read_options {
    std::string marker;       // empty: every marker, which must then be one
    char dye = 0;             // a channel letter of dye_letter(); 0: every dye, which must be one
    char delimiter = 0;       // of the sheet: 0 detected, else ',', '\t' or ';'
    bool require_all = false; // a sheet sample named in no peak table is a problem
    bool no_heights = false;  // peaks without heights are read (with a warning)
    trace_reader read_trace;  // for trace files; empty: a trace file is refused
};

// Reads the sheet and the peak tables ("-" is standard input, once), one file at a time;
// problems are sorted by file and line.
peak_input read_peak_files(const std::string &sheet_path,
                           const std::vector<std::string> &peak_paths,
                           const peak_read_options &options);

// The same on texts in memory: (name, text) pairs.
peak_input read_peak_texts(const std::pair<std::string, std::string_view> &sheet,
                           const std::vector<std::pair<std::string, std::string_view>> &peaks,
                           const peak_read_options &options);

} // namespace mutfreq
