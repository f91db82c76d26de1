// Reading the data sets of many subjects from files: the input of `mutfreq analyse`.
//
// Three layouts, told apart by the first line that is neither blank nor a '#' comment:
//   wide     a header with the columns subject, progenitors, ge, wells and one column per allele
//            whose name is the allele's size; one row per subject and run, each allele's cell
//            holding the number of wells in which it was seen. A cell left empty in every row of a
//            subject means the allele is not part of that subject.
//   long     a header with the columns subject, run, ge, wells, allele, seen, progenitor; one row
//            per subject, run and allele.
//   classic  a first token that is a number: one or more batch records (number of runs, number of
//            alleles, the sizes, two progenitor sizes, then per run ge, wells and the seen count of
//            each allele; white-space separated), named record1, record2, ... in reading order.
// Tables are comma-, tab- or semicolon-separated (the delimiter is detected per file unless
// forced; in a semicolon-separated file a real may have a decimal comma, 0,5), quoted as RFC 4180;
// header names match without regard to case and other columns are ignored; CR LF line ends, a UTF-8
// byte-order mark and '#' comment lines are accepted. Subjects are kept in the order in which they
// first appear and may span several files (in one layout).
//
// Everything is validated before anything is returned: every count a whole number in 0..wells,
// wells at least 1, ge finite and above 0, one or two progenitors among the subject's alleles, no
// allele size twice, at most MAX_RUNS runs and MAX_KEPT_ALLELES kept alleles (seen in some well, or
// a progenitor) per subject. Problems come back as values with their file and line; nothing is
// printed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "state/data_set.hpp"
#include "support/limits.hpp"

namespace mutfreq {

// One problem of the input. line is 0 for a problem of a whole file (it cannot be read, it holds
// no table); file is empty for the closing note that more problems were found than are listed.
struct input_problem {
    std::string file;
    std::int64_t line;
    std::string message;
};

// "FILE:LINE: message", "FILE: message" without a line, the message alone without a file; the
// file name with control characters escaped, so that every problem is one line.
std::string format_problem(const input_problem &problem);

// "FILE:LINE: warning: message", as format_problem.
std::string format_warning(const input_problem &warning);

struct read_options {
    char delimiter = 0; // 0: detected per file (tab, semicolon or comma); else that for every file
};

// Provenance of one input: its name as given ("-" for standard input), the SHA-256 of the bytes
// read (64 lower-case hexadecimal digits) and their number.
struct input_file_info {
    std::string name;
    std::string sha256_hex;
    std::uint64_t bytes;
};

struct table_input {
    std::vector<data_set> subjects;      // in order of first appearance; not to be used if problems
    std::vector<input_problem> problems; // sorted by file and line; at most MAX_LISTED_PROBLEMS,
                                         // then one closing note if more were found
    std::vector<input_file_info> files;  // every file read, in order
    // Things read as they stand that are likely mistakes (an ignored header cell, a row given
    // twice); "FILE:LINE: warning: message" on stderr. At most MAX_LISTED_PROBLEMS, then a note.
    std::vector<input_problem> warnings;
};

// Problems listed before the closing note: enough to show the pattern of a broken file without
// burying the first ones off the screen.
inline constexpr std::size_t MAX_LISTED_PROBLEMS = 20;

// Reads the files in order; "-" is standard input (named "<stdin>" in messages), which can be read
// only once.
table_input read_table_files(const std::vector<std::string> &paths, const read_options &options);

// The whole of a stream, at most MAX_FILE_BYTES and no line over MAX_LINE_BYTES: false with the
// reason ("line 3 is longer than ...", "cannot be read: ...") if it could not be read or is past a
// limit. The limits are checked as the bytes come, so that an endless stream (a FIFO, a pipe from
// a generator) costs no more memory than the limit and stops there. Every reader of input files
// reads through it. With `traces_whole`, a stream that starts with the ABIF signature (a binary
// trace file, which has no lines) is held to the file's limit only.
bool read_capped_stream(std::FILE *stream, std::string &bytes, std::string &reason,
                        bool traces_whole = false);

// The same on one text in memory, `name` standing for the file in messages and provenance.
table_input read_table_text(const std::string &name, std::string_view text,
                            const read_options &options);

} // namespace mutfreq
