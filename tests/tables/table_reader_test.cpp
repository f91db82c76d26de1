/*
 * Runs the table reader on text held in memory and on files in a temporary directory, and compares
 * what it returns with data sets and messages written out by hand. The tests with case tables go
 * through the same steps: read the text, render problems and data sets as strings, then compare
 * whole lists, so that an extra, missing or reordered entry fails and the failure prints readable
 * text. Inputs with a problem are expected to yield the exact message with its place. The
 * file-based tests add what needs several inputs: subjects spanning files, repeated content and
 * standard input. The last test bounds the reading time of very large inputs.
 */
#include "tables/table_reader.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/time_limit.hpp"

namespace mutfreq {
namespace {

using namespace std::string_literals;

// The built-in example: 3 runs of ge 0.75 with 120, 120 and 88 wells; alleles 88, 94, 98 of
// which 94 and 98 are the progenitors.
data_set example(const std::string &subject) {
    // The counts are indexed by allele first and run second, the transpose of a wide row. Run 1 of
    // the wide text, "3,66,88", is therefore the first entry of each inner list: 3 for allele 88,
    // 66 for 94 and 88 for 98. The other fields hold one entry per allele or per run, in the same
    // order as these two indices.
    return data_set{subject,        {88, 94, 98},
                    {94, 98},       {0.75, 0.75, 0.75},
                    {120, 120, 88}, {{3, 5, 3}, {66, 60, 63}, {88, 55, 88}}};
}

// Turns a data set into one line of text, so that EXPECT_EQ compares all the fields used here at
// once and prints both sides when they differ. Numbers go through a stream at its default
// precision of six significant digits, so ge values that differ only beyond that look equal; 1 and
// 1.0 both print as 1.
std::string describe(const data_set &d) {
    std::ostringstream out;
    // The quotes around the name make leading and trailing blanks visible, which the case of a
    // quoted subject name ending in a blank relies on.
    out << "subject '" << d.subject << "' sizes";
    for (const auto s : d.allele_size) {
        out << ' ' << s;
    }
    // A data set has two progenitor slots even for a homozygous subject, which fills both with the
    // same size: progenitors "94" appear here as 94/94.
    out << " progenitors " << d.progenitor[0] << '/' << d.progenitor[1] << " runs";
    // ge and wells run in parallel, one entry per run. The loop is bounded by ge, so wells must
    // hold at least as many entries.
    for (std::size_t r = 0; r < d.ge.size(); ++r) {
        out << " (" << d.ge[r] << ", " << d.wells[r] << ")";
    }
    out << " seen";
    // One bracketed group per allele, with the counts of its runs inside; a transposed table thus
    // gives a different text even when it holds the same numbers.
    for (const auto &row : d.seen_count) {
        out << " (";
        for (const auto n : row) {
            out << ' ' << n;
        }
        out << " )";
    }
    return out.str();
}

// Keeps the order of the sets, so a comparison of two such lists also checks the order in which
// subjects come out of the reader.
std::vector<std::string> descriptions(const std::vector<data_set> &sets) {
    std::vector<std::string> all;
    for (const data_set &d : sets) {
        all.push_back(describe(d));
    }
    return all;
}

// Renders problems in the form a user would see. Comparing this with an empty list, rather than
// testing for emptiness, makes a failing test print the unexpected messages.
std::vector<std::string> formatted(const std::vector<input_problem> &problems) {
    std::vector<std::string> lines;
    for (const input_problem &p : problems) {
        lines.push_back(format_problem(p));
    }
    return lines;
}

// Each good input read alone gives exactly the data sets listed and no problem.
struct good_case {
    // Labels the case in the failure output through SCOPED_TRACE; it plays no part in the reading.
    const char *name;
    std::string text;
    // Expected in the order in which each subject first appears in the text, even when the rows of
    // several subjects are interleaved.
    std::vector<data_set> subjects;
    // 0 leaves the reader to find the delimiter from the text, as the tab-separated cases do with
    // no other hint. Any other value forces that character.
    char delimiter = 0;
};

// The same three runs are spelled in each layout and must give equal data sets, whatever the order
// of columns or rows. Only the classic layout carries no subject name, so its records are called
// record1, record2 and so on, by position.
TEST(ReadTableText, ReadsTheThreeLayoutsIntoTheSameDataSets) {
    // Long layout: one row per pair of run and allele, so 3 runs of 3 alleles take 9 rows. Values
    // of a run, such as ge and wells, and the flag of an allele are repeated on each row they
    // belong to and have to agree.
    const std::string example_long = "subject\trun\tge\twells\tallele\tseen\tprogenitor\n"
                                     "example\t1\t0.75\t120\t88\t3\tno\n"
                                     "example\t1\t0.75\t120\t94\t66\tyes\n"
                                     "example\t1\t0.75\t120\t98\t88\tyes\n"
                                     "example\t2\t0.75\t120\t88\t5\tno\n"
                                     "example\t2\t0.75\t120\t94\t60\tyes\n"
                                     "example\t2\t0.75\t120\t98\t55\tyes\n"
                                     "example\t3\t0.75\t88\t88\t3\tno\n"
                                     "example\t3\t0.75\t88\t94\t63\tyes\n"
                                     "example\t3\t0.75\t88\t98\t88\tyes\n";
    // The row for this subject gives its progenitors as the single size 94 and leaves the cell for
    // allele 88 empty. The expected result has 94 in both slots and no allele 88 at all: an empty
    // cell means not entered, which is not the same as a count of 0.
    data_set homozygous{"h", {94, 98}, {94, 94}, {1.5}, {48}, {{40}, {2}}};
    // Two runs and two alleles, so that a swap of the two indices would show: the rows "30,31" and
    // "50,49" have to become {30, 50} for allele 94 and {31, 49} for allele 98.
    data_set two_alleles_only{"t", {94, 98}, {94, 98}, {0.5, 1.0}, {96, 96}, {{30, 50}, {31, 49}}};
    // Each text differs from the plain example in form only. In the case with a byte-order mark,
    // ".75" equals 0.75, "98/94" and "94 98" equal 94/98, and a quoted cell with a line end inside
    // stays one cell. The last case needs its forced comma because its header also holds a tab.
    const good_case cases[] = {
        {"wide",
         "subject,progenitors,ge,wells,88,94,98\n"
         "example,94/98,0.75,120,3,66,88\n"
         "example,94/98,0.75,120,5,60,55\n"
         "example,94/98,0.75,88,3,63,88\n",
         {example("example")}},
        {"long", example_long, {example("example")}},
        {"classic",
         "3 3 88 94 98 94 98 0.75 120 3 66 88 0.75 120 5 60 55 0.75 88 3 63 88\n",
         {example("record1")}},
        {"wide with a byte-order mark, CR LF, comments, blank and empty rows, upper-case and "
         "reordered headers, other columns, quoted cells and blanks around values",
         "\xef\xbb\xbf# exported from a sheet\r\n\r\n,,,,\r\n"
         "Notes,88,WELLS,Subject,GE,94,Progenitors,98\r\n"
         "\"first, run\",3,120,example,0.75,\" 66\",94/98,88\r\n"
         "# a comment between rows\r\n"
         ",5, 120 ,example,0.75,60,94 98,55\r\n"
         ",,,,,,,\r\n"
         "\"multi\r\nline note\",3,88,\"example\",.75,63,\"98/94\",88\r\n",
         {example("example")}},
        {"wide, tab-separated, lone CR line ends",
         "subject\tprogenitors\tge\twells\t88\t94\t98\r"
         "example\t94/98\t0.75\t120\t3\t66\t88\r"
         "example\t94/98\t0.75\t120\t5\t60\t55\r"
         "example\t94/98\t0.75\t88\t3\t63\t88\r",
         {example("example")}},
        {"long, allele-major order, other flags, other columns, comma-separated",
         "Allele,Subject,Run,GE,Wells,Seen,Progenitor,lab\n"
         "88,example,A,0.75,120,3,n,x\n88,example,B,0.75,120,5,N,x\n88,example,C,0.75,88,3,0,x\n"
         "94,example,A,0.75,120,66,Y,x\n94,example,B,0.75,120,60,true,x\n"
         "94,example,C,0.75,88,63,1,x\n98,example,A,0.75,120,88,yes,x\n"
         "98,example,B,0.75,120,55,TRUE,x\n98,example,C,0.75,88,88,y,x\n",
         {example("example")}},
        {"classic, spread over lines, two records, comments",
         "# two records\n3\n3\n88 94\n98\n94 98\n0.75\n120 3 66 88\n 0.75 120 5 60 55\n"
         "  # between runs\n0.75 88 3 63 88\n"
         "1 2 94 98 94 94 1.5 48 40 2\n",
         {example("record1"), data_set{"record2", {94, 98}, {94, 94}, {1.5}, {48}, {{40}, {2}}}}},
        {"wide: each subject has the alleles that hold a count in its rows, a homozygous "
         "subject's one size, subjects interleaved",
         "subject,progenitors,ge,wells,88,94,98\n"
         "example,94/98,0.75,120,3,66,88\n"
         "h,94,1.5,48,,40,2\n"
         "example,94/98,0.75,120,5,60,55\n"
         "t,94/98,0.5,96,,30,31\n"
         "t,94/98,1.0,96,,50,49\n"
         "example,94/98,0.75,88,3,63,88\n",
         {example("example"), homozygous, two_alleles_only}},
        {"quoted subject names keep their commas, quotes and blanks",
         "subject,progenitors,ge,wells,94,98\n"
         "\"a, \"\"b\"\" c d \",94/94,1.5,48,40,2\n",
         {data_set{"a, \"b\" c d ", {94, 98}, {94, 94}, {1.5}, {48}, {{40}, {2}}}}},
        {"forced comma: a tab in a header does not make the file tab-separated",
         "subject,progenitors,ge,wells,notes\tlab,94,98\nh,94/94,1.5,48,x\ty,40,2\n",
         {data_set{"h", {94, 98}, {94, 94}, {1.5}, {48}, {{40}, {2}}}},
         ','},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The short name "in" stands for the file in messages; nothing is opened on disk here.
        const table_input read = read_table_text("in", c.text, read_options{c.delimiter});
        EXPECT_EQ(formatted(read.problems), std::vector<std::string>{});
        EXPECT_EQ(descriptions(read.subjects), descriptions(c.subjects));
        // An assertion that stops the test, because the next line indexes the list.
        ASSERT_EQ(read.files.size(), 1u);
        // The size is that of the raw text, so a byte-order mark, comments and both characters of
        // a CR LF count, although none of them reaches the data sets.
        EXPECT_EQ(read.files[0].bytes, c.text.size());
    }
}

// 52 alleles of which 50 are kept (seen, or a progenitor): the entered alleles all stay in the
// data set, in column order, for the analysis to trim.
TEST(ReadTableText, KeepsEveryEnteredAlleleUpToTheLimitOfKeptOnes) {
    // Header and row are built side by side, one column per size from 100 to 151. The progenitors
    // 100 and 101 are seen as well, so they add nothing to the number of kept alleles.
    std::string header = "subject,progenitors,ge,wells";
    std::string row = "s,100/101,1,96";
    for (int size = 100; size < 152; ++size) {
        header += ',';
        header += std::to_string(size);
        // Sizes 120 and 130 get a count of 0 and are not progenitors, so they do not count towards
        // the limit: 52 entered minus 2 leaves exactly 50. Giving either of them a count of 1
        // would make 51 and turn this good input into a refused one.
        row += size == 120 || size == 130 ? ",0" : ",1";
    }
    const table_input read = read_table_text("in", header + "\n" + row + "\n", read_options{});
    // Stops on any problem, since a refused input returns no subjects and the accesses below need
    // one.
    ASSERT_EQ(formatted(read.problems), std::vector<std::string>{});
    ASSERT_EQ(read.subjects.size(), 1u);
    // All 52 sizes are expected, including the two with no count above 0. Together with the first
    // and last size this shows that nothing was trimmed at either end.
    EXPECT_EQ(read.subjects[0].allele_size.size(), 52u);
    EXPECT_EQ(read.subjects[0].allele_size.front(), 100);
    EXPECT_EQ(read.subjects[0].allele_size.back(), 151);
}

// An input that must be refused, with its complete list of messages. Follow-on messages caused by
// the same mistake would fail the case too.
struct bad_case {
    const char *name;
    std::string text;
    std::vector<std::string> problems; // as format_problem writes them, file "in"
};

const char *const WIDE_HEADER = "subject,progenitors,ge,wells,88,94,98\n";
// A valid row for subject s. Cases put it before or after a faulty row to show that only the
// faulty one is blamed, or to give a value for the faulty one to disagree with.
const char *const GOOD_ROW = "s,94/98,0.75,120,3,66,88\n";
// The long cases use tabs, so their messages also depend on the reader finding the delimiter
// without being told.
const char *const LONG_HEADER = "subject\trun\tge\twells\tallele\tseen\tprogenitor\n";

// Puts the rows below the header; the caller ends each row with its own line feed. Row n of the
// argument is line n + 1 of the text, as long as no quoted cell spans lines.
std::string wide(const std::string &rows) {
    return WIDE_HEADER + rows;
}
// The long counterpart of wide(), with the same shift of one line between rows and reported line
// numbers.
std::string long_table(const std::string &rows) {
    return LONG_HEADER + rows;
}
// The long rows of one run of subject s: alleles 88 (mutant), 94 and 98.
std::string long_run(const char *run, const char *wells = "120") {
    std::string rows;
    for (const char *allele : {"88", "94", "98"}) {
        // The comparison is made on a std::string so that it looks at the characters; comparing
        // two char pointers would compare addresses.
        rows += std::string("s\t") + run + "\t0.75\t" + wells + "\t" + allele + "\t3\t" +
                (std::string(allele) == "88" ? "no" : "yes") + "\n";
    }
    return rows;
}

// Goes from single cells through progenitors, missing cells, limits, headers and whole files to
// the long and classic layouts. Each text is small enough for its line and column to be counted by
// hand.
TEST(ReadTableText, ReportsEachProblemWithFileLineColumnAndValue) {
    std::string many_runs = WIDE_HEADER;
    for (int r = 0; r < 51; ++r) {
        many_runs += GOOD_ROW;
    }
    std::string many_kept_header = "subject,progenitors,ge,wells";
    std::string many_kept_row = "s,100,1,96";
    for (int size = 100; size < 151; ++size) {
        many_kept_header += ',';
        many_kept_header += std::to_string(size);
        many_kept_row += ",1";
    }
    const bad_case cases[] = {
        // Cells of the wide layout.
        {"count not whole",
         wide("s,94/98,0.75,120,1.5,66,88\n"),
         {"in:2: column '88': '1.5' is not a whole number"}},
        {"count not a number",
         wide("s,94/98,0.75,120,3,abc,88\n"),
         {"in:2: column '94': 'abc' is not a whole number"}},
        {"count overflows",
         wide("s,94/98,0.75,120,3,66,99999999999\n"),
         {"in:2: column '98': '99999999999' is out of range"}},
        {"count above wells",
         wide("s,94/98,0.75,120,121,66,88\n"),
         {"in:2: column '88': '121' is more than the 120 wells of the run"}},
        {"count below 0",
         wide("s,94/98,0.75,120,-1,66,88\n"),
         {"in:2: column '88': '-1' is below 0"}},
        {"wells 0, so the counts are not compared with it",
         wide("s,94/98,0.75,0,3,66,88\n"),
         {"in:2: column 'wells': '0' must be at least 1"}},
        {"wells not whole",
         wide("s,94/98,0.75,1.5e2,3,66,88\n"),
         {"in:2: column 'wells': '1.5e2' is not a whole number"}},
        {"wells empty", wide("s,94/98,0.75,,3,66,88\n"), {"in:2: column 'wells' is empty"}},
        {"ge not finite or not above 0",
         wide("s,94/98,nan,120,3,66,88\ns,94/98,inf,120,3,66,88\ns,94/98,0,120,3,66,88\n"
              "s,94/98,-1,120,3,66,88\ns,94/98,1e999,120,3,66,88\n"),
         {"in:2: column 'ge': 'nan' is not a finite number above 0",
          "in:3: column 'ge': 'inf' is not a finite number above 0",
          "in:4: column 'ge': '0' is not a finite number above 0",
          "in:5: column 'ge': '-1' is not a finite number above 0",
          "in:6: column 'ge': '1e999' is not a finite number above 0"}},
        {"ge not a number",
         wide("s,94/98,0.75x,120,3,66,88\n"),
         {"in:2: column 'ge': '0.75x' is not a number"}},
        {"subject empty", wide(",94/98,0.75,120,3,66,88\n"), {"in:2: column 'subject' is empty"}},
        {"subject not UTF-8",
         wide("M\xfcller,94/98,0.75,120,3,66,88\n"),
         {"in:2: column 'subject': 'M\\xfcller' is not UTF-8 text (save the file as UTF-8)"}},
        // Progenitors of the wide layout.
        {"progenitor not among the alleles",
         wide("s,94/99,0.75,120,3,66,88\n"),
         {"in:2: column 'progenitors': progenitor 99 of subject 's' is not among its alleles (no "
          "row has a count for it)"}},
        {"progenitor whose column is empty in every row of the subject",
         wide("s,88/94,0.75,120,,66,88\n"),
         {"in:2: column 'progenitors': progenitor 88 of subject 's' is not among its alleles (no "
          "row has a count for it)"}},
        {"progenitors differ between rows",
         wide(std::string(GOOD_ROW) + "s,88/94,0.75,120,3,66,88\n"),
         {"in:3: column 'progenitors': '88/94' differs from '94/98' given for subject 's' in line "
          "2"}},
        {"progenitors malformed, too many, empty",
         wide("s,94/x,0.75,120,3,66,88\nt,88/94/98,0.75,120,3,66,88\nu,,0.75,120,3,66,88\n"),
         {"in:2: column 'progenitors': '94/x' is not one or two allele sizes (such as 94/98, or 94 "
          "for a homozygous subject)",
          "in:3: column 'progenitors': '88/94/98' holds more than two sizes",
          "in:4: column 'progenitors' is empty"}},
        // Cells empty in some rows of a subject only.
        {"allele empty in one row only",
         wide(std::string(GOOD_ROW) + "s,94/98,0.75,120,,66,88\n"),
         {"in:3: column '88' is empty, but other rows of subject 's' have counts for allele 88"}},
        {"allele empty in the first row only",
         wide("s,94/98,0.75,120,,66,88\n" + std::string(GOOD_ROW)),
         {"in:2: column '88' is empty, but other rows of subject 's' have counts for allele 88"}},
        {"row shorter than the header",
         wide(std::string(GOOD_ROW) + "s,94/98,0.75,120,3,66\n"),
         {"in:3: line 3 has 6 fields; the header has 7 (comma-separated)"}},
        // Limits.
        {"51 runs", many_runs, {"in:52: subject 's' has more than 50 runs"}},
        {"51 kept alleles",
         many_kept_header + "\n" + many_kept_row + "\n",
         {"in:2: subject 's' has 51 alleles that are seen or progenitors; at most 50 are "
          "allowed"}},
        // Headers and whole files.
        {"header without a column",
         "subject,ge,wells,88\ns,1,2,3\n",
         {"in:1: the header has no 'progenitors' column"}},
        {"header without allele columns",
         "subject,progenitors,ge,wells,notes\ns,94,1,2,x\n",
         {"in:1: the header has no allele columns (columns named by allele size, such as 94)"}},
        {"header names a column twice",
         "subject,progenitors,GE,wells,88,ge\ns,88,1,2,1,1\n",
         {"in:1: column 'ge' appears twice in the header (columns 3 and 6)"}},
        {"header names an allele twice",
         "subject,progenitors,ge,wells,88,94,+88\n",
         {"in:1: allele 88 has two columns in the header (5 and 7)"}},
        {"header looks like a size but is not one",
         "subject,progenitors,ge,wells,88,94.5\n",
         {"in:1: column 6 of the header: '94.5' is not an allele size (a whole number)"}},
        {"header only",
         std::string("# nothing yet\n") + WIDE_HEADER,
         {"in:2: the table has no rows below its header"}},
        {"empty file", "", {"in: holds no data (it is empty or has only blank and comment lines)"}},
        {"comments only",
         "# a\n\n  # b\n",
         {"in: holds no data (it is empty or has only blank and comment lines)"}},
        {"UTF-16",
         "\xff\xfes\0u\0",
         {"in:1: the file is UTF-16 text; save it as UTF-8 (or CSV UTF-8)"}},
        {"quote left open",
         wide(std::string(GOOD_ROW) + "\"s,94/98,0.75,120,3,66,88\n"),
         {"in:3: a quoted field is not closed before the end of the file"}},
        // Lines stay right after quoted line ends and CR LF.
        {"lines after a quoted line end",
         wide("\"s\nt\",94/98,x,120,3,66,88\ns,94/98,0.75,120,3,66,888\n"),
         {"in:2: column 'subject': the name holds the control character U+000A; a name must be "
          "printable text",
          "in:3: column 'ge': 'x' is not a number",
          "in:4: column '98': '888' is more than the 120 wells of the run"}},
        {"lines with CR LF",
         "subject,progenitors,ge,wells,88,94,98\r\ns,94/98,0.75,120,3,66,88\r\n"
         "\r\ns,94/98,0.75,120,3,66,x\r\n",
         {"in:4: column '98': 'x' is not a whole number"}},
        {"values quoted in messages stay on one line and short",
         wide("s,94/98,0.75,\"12\n0\",3,66,88\ns,94/98,0.75,120," + std::string(60, '7') +
              ",66,88\n"),
         {"in:2: column 'wells': '12\\n0' is not a whole number",
          "in:4: column '88': '" + std::string(40, '7') + "...' is out of range"}},
        // The long layout.
        {"long: an allele without a row in a run",
         long_table(long_run("1") + "s\t2\t0.75\t120\t94\t3\tyes\ns\t2\t0.75\t120\t98\t3\tyes\n"),
         {"in:5: subject 's' has no row for allele 88 in run '2'"}},
        {"long: a run's wells differ",
         long_table(long_run("1") + "s\t2\t0.75\t120\t88\t3\tno\ns\t2\t0.75\t96\t94\t3\tyes\n"
                                    "s\t2\t0.8\t120\t98\t3\tyes\n"),
         {"in:6: column 'wells': '96' differs from 120 given for run '2' of subject 's' in line 5",
          "in:7: column 'ge': '0.8' differs from 0.75 given for run '2' of subject 's' in line 5"}},
        {"long: a row twice",
         long_table(long_run("1") + "s\t1\t0.75\t120\t94\t4\tyes\n"),
         {"in:5: subject 's', run '1', allele 94 was already given in line 3"}},
        {"long: a flag that is not yes or no, and empty cells",
         long_table("s\t1\t0.75\t120\t94\t3\tmaybe\ns\t\t0.75\t120\t94\t3\tyes\n"
                    "s\t1\t0.75\t120\t\t\t\n"),
         {"in:2: column 'progenitor': 'maybe' is not yes or no (yes/no, y/n, true/false or 1/0)",
          "in:3: column 'run' is empty", "in:4: column 'allele' is empty",
          "in:4: column 'seen' is empty", "in:4: column 'progenitor' is empty"}},
        {"long: no progenitor",
         long_table("s\t1\t0.75\t120\t94\t3\tno\n"),
         {"in:2: subject 's' has no allele marked as progenitor; 1 or 2 are needed"}},
        {"long: three progenitors",
         long_table("s\t1\t0.75\t120\t88\t3\tyes\ns\t1\t0.75\t120\t94\t3\tyes\n"
                    "s\t1\t0.75\t120\t98\t3\tyes\n"),
         {"in:4: subject 's' has 3 alleles marked as progenitor (88, 94, 98); 1 or 2 are "
          "allowed"}},
        {"long: a progenitor flag that changes",
         long_table(long_run("1") + "s\t2\t0.75\t120\t88\t3\tno\ns\t2\t0.75\t120\t94\t3\tno\n"
                                    "s\t2\t0.75\t120\t98\t3\tyes\n"),
         {"in:6: column 'progenitor': 'no' for allele 94 of subject 's', which line 3 marks as a "
          "progenitor"}},
        {"long: seen above the row's wells",
         long_table("s\t1\t0.75\t12\t94\t13\tyes\n"),
         {"in:2: column 'seen': '13' is more than the 12 wells of the run"}},
        {"long: header without seen",
         "subject,run,ge,wells,allele,count,progenitor\n",
         {"in:1: the header has no 'seen' column"}},
        // Batch records.
        {"classic: no runs",
         "0 3 88 94 98 94 98\n",
         {"in:1: record1, the number of runs: '0' must be from 1 to 50; the rest of the file is "
          "not read"}},
        {"classic: 51 runs",
         "51 1 94 94 94\n",
         {"in:1: record1, the number of runs: '51' must be from 1 to 50; the rest of the file is "
          "not read"}},
        {"classic: too many alleles",
         "1 1001\n",
         {"in:1: record1, the number of alleles: '1001' must be from 1 to 1000; the rest of the "
          "file is not read"}},
        {"classic: a count above the wells, a second progenitor not among the sizes",
         "2 3 88 94 98\n94 99\n0.75 120 3 66 88\n0.75 120 5 130 55\n",
         {"in:2: record1, the second progenitor: '99' is not among the allele sizes",
          "in:4: record1, the count of allele 94 in run 2: '130' is more than the 120 wells of "
          "the run"}},
        {"classic: a size twice, ge not finite, wells 0",
         "1 3 88 94 94 94 98\nnan 0 1 2 3\n",
         {"in:1: record1, the size of allele 3: '94' is given twice",
          "in:1: record1, the second progenitor: '98' is not among the allele sizes",
          "in:2: record1, the ge of run 1: 'nan' is not a finite number above 0",
          "in:2: record1, the wells of run 1: '0' must be at least 1"}},
        {"classic: the file ends inside the second record",
         "1 1 94 94 94 1.5 48 40\n1 2 94 98 94 98\n1.5 48 40\n",
         {"in:3: record2: the file ends before the count of allele 98 in run 1"}},
        {"classic: a token that is not a number",
         "3 3 88 94 98 94 98 0.75 x 3 66 88\n",
         {"in:1: record1, the wells of run 1: 'x' is not a whole number; the rest of the file is "
          "not read"}},
        {"classic: a count that is not whole",
         "1 1 94 94 94 1.5 48 4.5\n",
         {"in:1: record1, the count of allele 94 in run 1: '4.5' is not a whole number; the rest "
          "of the file is not read"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const table_input read = read_table_text("in", c.text, read_options{});
        // Compares the full list, so the order of messages is checked along with their wording.
        // The cells of one row are expected from left to right and rows from top to bottom.
        EXPECT_EQ(formatted(read.problems), c.problems);
        // One problem is enough to withhold every subject, including those whose own rows are
        // good: a caller never gets part of a table.
        EXPECT_TRUE(read.subjects.empty());
    }
}

TEST(ReadTableText, ListsTheFirstProblemsInOrderOfPlaceAndCountsTheRest) {
    // A subject-wide problem (found last) on line 2 comes before the cell problems of later lines.
    std::string text = "subject,progenitors,ge,wells,88,94,98\ns,94/99,0.75,120,3,66,88\n";
    for (int row = 0; row < 30; ++row) {
        text += "s,94/99,0.75,120,3,66,x\n";
    }
    const table_input read = read_table_text("in", text, read_options{});
    // The additional entry is the closing one that tells how many problems were left out.
    ASSERT_EQ(read.problems.size(), MAX_LISTED_PROBLEMS + 1);
    EXPECT_EQ(format_problem(read.problems[0]),
              "in:2: column 'progenitors': progenitor 99 of subject 's' is not among its alleles "
              "(no row has a count for it)");
    EXPECT_EQ(format_problem(read.problems[1]), "in:3: column '98': 'x' is not a whole number");
    EXPECT_EQ(format_problem(read.problems[19]), "in:21: column '98': 'x' is not a whole number");
    // 31 problems found minus 20 listed leaves the 11 that this entry counts. It has no line or
    // column, because it stands for no single place.
    EXPECT_EQ(format_problem(read.problems[20]),
              "11 more problems were found; the first 20 are listed above");
}

// Rows of the wrong shape, runs given twice, names that would act on a terminal, Unicode spaces in
// a header, names differing only in case and semicolon tables: each with its exact problems and
// warnings, or the data it reads.
TEST(ReadTableText, ChecksTheShapeOfRowsAndReadsSemicolonTables) {
    // Adds a delimiter and warnings to what the other case types hold, because a table can be read
    // in full and still draw warnings.
    struct shape_case {
        const char *name;
        std::string text;
        // 0 for detection, or the character to force. The same semicolon text is given once with
        // ';' and once with ',' to show that a forced delimiter is kept even when it does not fit.
        char delimiter;
        std::vector<std::string> problems;
        // Warnings do not hold back the data, so a case may expect both warnings and subjects. The
        // comparison of names folds ASCII letters only: the name with U+00DC and the one with
        // U+00FC are not taken as differing in case alone, and no warning is expected for that
        // pair.
        std::vector<std::string> warnings;
        std::vector<std::string> subjects; // described, when read
    };
    // The semicolon case writes ge as 0,75 bare, as 0,75 in quotes and as 0.75; all three have to
    // come out as the same number, so the ordinary example serves as the expected value.
    const std::string example_subject = describe(example("s"));
    // What two equal rows give: each count appears twice, once per run. It is expected both when a
    // run column names the rows r1 and r2 and when an unnamed row is repeated with a warning.
    const std::string two_runs = describe(data_set{
        "s", {88, 94, 98}, {94, 98}, {0.75, 0.75}, {120, 120}, {{3, 3}, {66, 66}, {88, 88}}});
    // Describes the single run of GOOD_ROW under another name, for the case in which five names
    // each get one such row.
    const auto one_run = [](const std::string &name) {
        return describe(data_set{name, {88, 94, 98}, {94, 98}, {0.75}, {120}, {{3}, {66}, {88}}});
    };
    // The text with a NUL character carries the s suffix, which makes it a std::string of known
    // length; as a plain literal it would end at the NUL. Its pieces are split after some hex
    // escapes because such an escape takes in every hex digit that follows: "\x07b" would be read
    // as one character code, whereas "\x07" "b" is two characters.
    const shape_case cases[] = {
        {"an extra field",
         wide("s,94/98,0.75,120,3,66,88,5\n"),
         0,
         {"in:2: line 2 has 8 fields; the header has 7 (comma-separated)"},
         {},
         {}},
        {"a missing field",
         wide("s,94/98,0.75,120,3,66\n"),
         0,
         {"in:2: line 2 has 6 fields; the header has 7 (comma-separated)"},
         {},
         {}},
        {"a stray comma blames its own row, and nothing else",
         wide(std::string(GOOD_ROW) + "s,94/98,0.75,,120,3,66,88\n"),
         0,
         {"in:3: line 3 has 8 fields; the header has 7 (comma-separated)"},
         {},
         {}},
        {"a row of delimiters is blank, whatever its length",
         wide(std::string(GOOD_ROW) + ",,,,,,,,,,\n"),
         0,
         {},
         {},
         {describe(data_set{"s", {88, 94, 98}, {94, 98}, {0.75}, {120}, {{3}, {66}, {88}}})}},
        {"a run named twice",
         "subject,run,progenitors,ge,wells,88,94,98\ns,r1,94/98,0.75,120,3,66,88\n"
         "s,r2,94/98,0.75,120,3,66,88\ns,r1,94/98,0.75,120,3,66,88\n",
         0,
         {"in:4: run 'r1' of subject 's' is given twice (first in line 2)"},
         {},
         {}},
        {"runs named by a run column",
         "subject,run,progenitors,ge,wells,88,94,98\ns,r1,94/98,0.75,120,3,66,88\n"
         "s,r2,94/98,0.75,120,3,66,88\n",
         0,
         {},
         {},
         {two_runs}},
        {"a row given twice is read, with a warning",
         wide(std::string(GOOD_ROW) + GOOD_ROW),
         0,
         {},
         {"in:3: warning: this row of subject 's' repeats line 2 field for field; both are read "
          "as runs (add a 'run' column to name the runs)"},
         {two_runs}},
        {"names differing only in the case of ASCII letters are two subjects, with a warning",
         wide(std::string(GOOD_ROW) +
              "S,94/98,0.75,120,3,66,88\nM\u00fcller,94/98,0.75,120,3,66,88\n"
              "M\u00fcLLER,94/98,0.75,120,3,66,88\nM\u00dcLLER,94/98,0.75,120,3,66,88\n"),
         0,
         {},
         {"in:3: warning: subject 'S' differs from subject 's' (line 2) only in the case of its "
          "letters; they are read as two subjects",
          "in:5: warning: subject 'M\u00fcLLER' differs from subject 'M\u00fcller' (line 4) only "
          "in the case of its letters; they are read as two subjects"},
         {one_run("s"), one_run("S"), one_run("M\u00fcller"), one_run("M\u00fcLLER"),
          one_run("M\u00dcLLER")}},
        {"semicolons and decimal commas, detected",
         "subject;progenitors;ge;wells;88;94;98\ns;94/98;0,75;120;3;66;88\n"
         "s;94/98;\"0,75\";120;5;60;55\ns;94 98;0.75;88;3;63;88\n",
         0,
         {},
         {},
         {example_subject}},
        {"semicolons forced",
         "subject;progenitors;ge;wells;88;94;98\ns;94/98;0,75;120;3;66;88\n",
         ';',
         {},
         {},
         {describe(data_set{"s", {88, 94, 98}, {94, 98}, {0.75}, {120}, {{3}, {66}, {88}}})}},
        {"a semicolon header read with commas",
         "subject;progenitors;ge;wells;88;94;98\ns;94/98;0,75;120;3;66;88\n",
         ',',
         {"in:1: the header is one field holding semicolons, read with the comma as delimiter: a "
          "semicolon-separated file needs --delimiter semicolon (or auto)"},
         {},
         {}},
        {"a decimal comma in a comma-separated file",
         wide("s,94/98,\"0,75\",120,3,66,88\n"),
         0,
         {"in:2: column 'ge': '0,75' is not a number (a decimal comma is read only in a "
          "semicolon-separated file; write a decimal point)"},
         {},
         {}},
        {"control characters and a bidi override in names",
         wide("a\x1b]0;pwned\x07"
              "b,94/98,0.75,120,3,66,88\n"
              "\"x\x00y\",94/98,0.75,120,3,66,88\n"
              "\xe2\x80\xae"
              "evil\xe2\x80\xac txt.exe,94/98,0.75,120,3,66,88\n"
              "c\xc2\x9b"
              "1,94/98,0.75,120,3,66,88\n"s),
         0,
         {"in:2: column 'subject': the name holds the control character U+001B; a name must be "
          "printable text",
          "in:3: column 'subject': the name holds the control character U+0000; a name must be "
          "printable text",
          "in:4: column 'subject': the name holds the control character U+202E; a name must be "
          "printable text",
          "in:5: column 'subject': the name holds the control character U+009B; a name must be "
          "printable text"},
         {},
         {}},
        {"Unicode spaces around header cells; an unknown header cell is named",
         "subject,progenitors,\xe2\x80\x83ge,wells,\xc2\xa0"
         "88,94\xe2\x80\xaf,98,A88\n"
         "s,94/98,0.75,120,3,66,88,1\n",
         0,
         {},
         {"in:1: warning: column 8 of the header, 'A88', is neither a column of the wide layout "
          "nor an allele size; its cells are ignored"},
         {describe(data_set{"s", {88, 94, 98}, {94, 98}, {0.75}, {120}, {{3}, {66}, {88}}})}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        read_options options;
        options.delimiter = c.delimiter;
        const table_input read = read_table_text("in", c.text, options);
        EXPECT_EQ(formatted(read.problems), c.problems);
        // Warnings are kept apart from problems and have their own formatter, so they are rendered
        // here rather than by formatted().
        std::vector<std::string> warnings;
        for (const input_problem &w : read.warnings) {
            warnings.push_back(format_warning(w));
        }
        EXPECT_EQ(warnings, c.warnings);
        // The data are compared only for inputs that are expected to be read. For the others the
        // messages alone decide.
        if (c.problems.empty()) {
            EXPECT_EQ(descriptions(read.subjects), c.subjects);
        }
    }
}

// Files on disk for the reading of several files.
class ReadTableFiles : public ::testing::Test {
protected:
    // Set in SetUp and removed in TearDown, so each test starts with an empty directory and may
    // reuse names such as a.csv.
    std::filesystem::path dir;
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // directory. Without it, one process could delete files that another is still reading.
        dir = std::filesystem::path(::testing::TempDir()) /
              ("table_reader_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
    }
    // Removes the directory with all its contents, also after a failed assertion, since the
    // framework calls TearDown in that case too.
    void TearDown() override { std::filesystem::remove_all(dir); }
    // Returns the full path, which is the name the reader is given and repeats in its messages.
    // Expected messages are therefore put together from these return values instead of fixed text.
    std::string write(const std::string &name, const std::string &text) {
        const auto path = dir / name;
        // Binary mode writes the bytes unchanged, which the checks of size and hash need. The
        // stream is a temporary and is destroyed at the end of this statement, so the file is
        // flushed and closed before the reader opens it.
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
};

// Each file has its own layout and delimiter: comma-separated wide, tab-separated wide and
// classic.
TEST_F(ReadTableFiles, JoinsASubjectSpanningFilesAndKeepsOrderOfFirstAppearance) {
    // The first run of the example and the whole of h. The subject example is met first, so it
    // stays first in the result although its remaining runs come from a later file.
    const std::string a = write("a.csv", "subject,progenitors,ge,wells,88,94,98\n"
                                         "example,94/98,0.75,120,3,66,88\n"
                                         "h,94/94,1.5,48,,40,2\n");
    // The allele columns are in reverse order here, so counts have to be matched by size and not
    // by position: "55 60 5" joins the first file's run as 5 for allele 88, 60 for 94 and 55 for
    // 98.
    const std::string b = write("b.tsv", "subject\tprogenitors\tge\twells\t98\t94\t88\n"
                                         "example\t94/98\t0.75\t120\t55\t60\t5\n"
                                         "example\t94/98\t0.75\t88\t88\t63\t3\n");
    const std::string c = write("c.txt", "1 2 94 98 94 98 1 96 50 49\n");
    const table_input read = read_table_files({a, b, c}, read_options{});
    EXPECT_EQ(formatted(read.problems), std::vector<std::string>{});
    const data_set homozygous{"h", {94, 98}, {94, 94}, {1.5}, {48}, {{40}, {2}}};
    const data_set record{"record1", {94, 98}, {94, 98}, {1}, {96}, {{50}, {49}}};
    // The runs of example follow the order of the files and of the rows in them: 120 wells from
    // the first file, then 120 and 88 from the second.
    EXPECT_EQ(descriptions(read.subjects), descriptions({example("example"), homozygous, record}));
    ASSERT_EQ(read.files.size(), 3u);
    EXPECT_EQ(read.files[2].name, c);
    // The 27 bytes are the 26 characters of the record and its line feed.
    EXPECT_EQ(read.files[2].bytes, 27u);
}

// Five inputs, of which the first is good. Each of the others adds one message, so the reader has
// to go on after a file that cannot be opened, and the messages come in the order the files were
// given.
TEST_F(ReadTableFiles, NamesTheOtherFileInAProblemThatSpansTwo) {
    const std::string a = write("a.csv", "subject,progenitors,ge,wells,94,98\n"
                                         "s,94/98,1,96,50,49\n"
                                         "t,94/98,1,96,50,49\n");
    // A lone 94 means 94 in both slots, which contradicts the 94/98 of the first file. The message
    // is placed on the later row and points back to the earlier one by file and line.
    const std::string b = write("b.csv", "subject,progenitors,ge,wells,94,98\n"
                                         "s,94,1,96,50,49\n");
    const std::string c = write("c.tsv", "subject\trun\tge\twells\tallele\tseen\tprogenitor\n"
                                         "t\t1\t1\t96\t94\t3\tyes\n");
    const std::string missing = (dir / "missing.csv").string();
    // The directory is passed as if it were a file. Its message and that for the missing path end
    // in the system's own error text.
    const table_input read = read_table_files({a, b, c, missing, dir.string()}, read_options{});
    EXPECT_EQ(formatted(read.problems),
              (std::vector<std::string>{
                  b +
                      ":2: column 'progenitors': '94' differs from '94/98' given for subject 's' "
                      "in " +
                      a + ":2",
                  c + ":2: subject 't' was given in a wide table in " + a +
                      ":3; all rows of a subject must be in one layout",
                  missing + ": cannot be read: No such file or directory",
                  dir.string() + ": cannot be read: Is a directory"}));
}

TEST_F(ReadTableFiles, ReadsStandardInputOnceAndHashesWhatItRead) {
    const std::string text =
        "3 3 88 94 98 94 98 0.75 120 3 66 88 0.75 120 5 60 55 0.75 88 3 63 88\n";
    const std::string in = write("in.txt", text);
    // Redirects standard input of the whole process to the file, and it stays redirected after
    // this test. The assertion keeps the test from waiting for input on a terminal if the
    // redirection fails.
    ASSERT_NE(std::freopen(in.c_str(), "rb", stdin), nullptr);
    // The name "-" stands for standard input. The first use takes all of the stream, so the second
    // has nothing left to read and must be reported instead of passing as an empty file.
    const table_input read = read_table_files({"-", "-"}, read_options{});
    EXPECT_EQ(formatted(read.problems),
              std::vector<std::string>{"<stdin>: standard input can be read only once"});
    // Only the use that was read gets an entry; the refused one leaves none. The entry keeps the
    // name as given, "-", while messages say <stdin>.
    ASSERT_EQ(read.files.size(), 1u);
    EXPECT_EQ(read.files[0].name, "-");
    EXPECT_EQ(read.files[0].bytes, text.size());
    // The same text read from memory under another name has to give the same hash, so the hash
    // depends on the content alone and not on the name or the source.
    EXPECT_EQ(read.files[0].sha256_hex,
              read_table_text("x", text, read_options{}).files[0].sha256_hex);
}

TEST_F(ReadTableFiles, RefusesTheSameContentTwiceAndALineOrFilePastItsLimit) {
    const std::string text = std::string(WIDE_HEADER) + GOOD_ROW;
    const std::string a = write("a.csv", text);
    const std::string copy = write("copy.csv", text);
    // One byte more than a line may have, and no line feed, so the limit has to hold for a last
    // line that is never ended.
    const std::string long_line = write("long.csv", std::string(MAX_LINE_BYTES + 1, 'x'));
    // The first file is given again in third place. Both repeats are reported against the first
    // file with that content, so the third entry names the same path twice, and the long line is
    // still checked after them.
    const table_input read = read_table_files({a, copy, a, long_line}, read_options{});
    EXPECT_EQ(formatted(read.problems),
              (std::vector<std::string>{
                  copy + ": has the same content as " + a +
                      ", given before it; each file may "
                      "be given once",
                  a + ": has the same content as " + a +
                      ", given before it; each file may be "
                      "given once",
                  long_line + ": line 1 is longer than 1048576 bytes (1 MiB), the limit of a "
                              "line"}));
}

// The example files give the built-in example in each layout, and the file of several subjects
// the designs it describes.
TEST(ExampleFiles, ReadAsTheirCommentsSay) {
    const std::string dir = EXAMPLES_DIR;
    // Each file is read by a call of its own. Read together they would be joined wherever they
    // name the same subject.
    for (const char *name : {"example_wide.csv", "example_long.tsv", "example_classic.txt"}) {
        const table_input read = read_table_files({dir + "/" + name}, read_options{});
        EXPECT_EQ(formatted(read.problems), std::vector<std::string>{}) << name;
        ASSERT_EQ(read.subjects.size(), 1u) << name;
        // Takes over the name that was read, because the classic layout supplies record1 where the
        // others give a name of their own. The name is thus left out of this comparison; alleles,
        // progenitors, runs and counts are all checked.
        data_set expected = example(read.subjects[0].subject);
        EXPECT_EQ(describe(read.subjects[0]), describe(expected)) << name;
    }

    const table_input read = read_table_files({dir + "/subjects.csv"}, read_options{});
    ASSERT_EQ(formatted(read.problems), std::vector<std::string>{});
    // The subjects below are picked by position, so adding, removing or reordering subjects in the
    // example file means changing these indices too.
    ASSERT_EQ(read.subjects.size(), 5u);
    const data_set &homozygous = read.subjects[1];
    EXPECT_EQ(homozygous.progenitor[0], homozygous.progenitor[1]);
    const data_set &unseen = read.subjects[2];
    // Makes sure that index 1 is allele 90 before its counts are looked at; otherwise the next
    // check could pass or fail for the wrong allele.
    ASSERT_EQ(unseen.allele_size[1], 90);
    // An allele entered with 0 in both runs stays in the data set, with its zeros, rather than
    // being dropped as unseen.
    EXPECT_EQ(unseen.seen_count[1], (std::vector<std::int32_t>{0, 0}));
    const data_set &saturated = read.subjects[3];
    ASSERT_EQ(saturated.allele_size[1], 94);
    // Allele 94 was seen in all the wells of each run. A count equal to the wells is the largest
    // that is accepted; one more would be a problem.
    EXPECT_EQ(saturated.seen_count[1], saturated.wells);
    // The name contains the delimiter, so it comes through whole only if the quotes around the
    // cell are respected.
    EXPECT_EQ(read.subjects[4].subject, "Smith, J.");
    // Holds the example file to a range of designs, ge from 0.3 to 2.0 and 48 to 120 wells, both
    // ends included. These are bounds for the examples; the reader itself accepts values outside
    // them, such as 12 wells.
    for (const data_set &subject : read.subjects) {
        for (std::size_t r = 0; r < subject.ge.size(); ++r) {
            EXPECT_GE(subject.ge[r], 0.3);
            EXPECT_LE(subject.ge[r], 2.0);
            EXPECT_GE(subject.wells[r], 48);
            EXPECT_LE(subject.wells[r], 120);
        }
    }
}

// Inputs built to be slow for a careless reader: each must be read in time proportional to its
// size. The bound is far above what the reader takes (well under a second each, sanitizers
// included) and far below what a reader quadratic in rows, columns or subjects would take.
TEST(ReadTableText, ReadsHostileInputsInLinearTime) {
    const auto repeat = [](const std::string &piece, int times) {
        std::string text;
        for (int i = 0; i < times; ++i) {
            text += piece;
        }
        return text;
    };
    // Pairs of a label and a text. All texts are built before the clock is started, so building
    // them does not count towards the limit.
    std::vector<std::pair<const char *, std::string>> inputs;
    // The row has 4000001 fields under a header of 5. It is not blank, because its first field is
    // s, so the whole row has to be measured and reported.
    inputs.emplace_back("a row of 4 million delimiters",
                        std::string("subject,progenitors,ge,wells,94\ns").append(4000000, ','));
    // All the columns have the same name, x, so a check for repeated names that compares each
    // column with all earlier ones would make about 200 million comparisons.
    inputs.emplace_back("a header of 20000 columns", repeat("x,", 20000) + "\n");
    std::string subjects = "subject,run,ge,wells,allele,seen,progenitor\n";
    for (int i = 0; i < 50000; ++i) {
        subjects += 's';
        // The flag x is invalid in each row, so there are 50000 subjects and at least as many
        // problems. Only the first ones are listed, but all have to be counted.
        subjects += std::to_string(i) + ",1,1,96," + std::to_string(i % 1000) + ",3,x\n";
    }
    inputs.emplace_back("50000 subjects with a bad cell each", subjects);
    std::string cells = "subject,run,ge,wells,allele,seen,progenitor\n";
    for (int i = 0; i < 100000; ++i) {
        // Row i + 1000 has the same run and allele as row i, because 1000 is a multiple of 50. The
        // 100000 rows thus hold 1000 different pairs, each given 100 times, and finding the
        // earlier row has to stay cheap.
        cells += "s," + std::to_string(i % 50) + ",1,96," + std::to_string(i % 1000) + ",0,no\n";
    }
    inputs.emplace_back("one subject of 1000 alleles in 50 runs, most cells given twice", cells);
    std::string sizes = "subject,run,ge,wells,allele,seen,progenitor\n";
    for (int i = 0; i < 100000; ++i) {
        // One run in which each row brings a new size, so looking up a size must not walk through
        // all the sizes met before. No row marks a progenitor, so the subject is refused in any
        // case.
        sizes += "s,1,1,96," + std::to_string(i) + ",0,no\n";
    }
    inputs.emplace_back("one subject of 100000 alleles", sizes);
    std::string wide_many = "subject,progenitors,ge,wells";
    for (int size = 0; size < 1000; ++size) {
        wide_many += ',';
        wide_many += std::to_string(size);
    }
    wide_many += "\n";
    for (int row = 0; row < 50; ++row) {
        wide_many += "s,1,1,96";
        for (int size = 0; size < 1000; ++size) {
            // Row 0 fills sizes 0, 7, 14 and so on, row 1 fills 1, 8, 15, and row 7 the same
            // columns as row 0. Each allele therefore has a count in 7 or 8 of the 50 rows and is
            // missing in the rest, which gives tens of thousands of empty cells to report.
            wide_many += size % 7 == row % 7 ? ",0" : ",";
        }
        wide_many += "\n";
    }
    inputs.emplace_back("a wide subject of 1000 alleles, each missing in most runs", wide_many);
    inputs.emplace_back("an open quote before 4 MB",
                        std::string("subject\n\"").append(4000000, 'x'));
    // A classic record of 1 run and 1000 alleles whose sizes are all 1, so every size after the
    // first is a repeat. The tokens left over after that record continue as further records.
    inputs.emplace_back("300000 tokens of batch records, each size given many times",
                        "1 1000 " + repeat("1 ", 300000));
    for (const auto &[name, text] : inputs) {
        // A steady clock is not moved by changes of the system time, so the measured span cannot
        // jump or turn negative.
        const auto start = std::chrono::steady_clock::now();
        const table_input read = read_table_text("in", text, read_options{});
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LT(seconds, test::time_limit(10.0)) << name;
        // All these inputs are invalid, and a reader that stopped early without saying so would be
        // fast but wrong. The check makes sure that the speed does not come from silence.
        EXPECT_FALSE(read.problems.empty()) << name;
        // The list stays at the listed problems plus one closing entry, however many were found,
        // so the output does not grow with the input.
        EXPECT_LE(read.problems.size(), MAX_LISTED_PROBLEMS + 1) << name;
    }
}

} // namespace
} // namespace mutfreq
