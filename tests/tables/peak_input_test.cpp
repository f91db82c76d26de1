// The peak-table and sample-sheet readers: header variants, size-standard rows, trailing tabs,
// markers, and the problems with their places.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tables/peak_input.hpp"

namespace mutfreq {
namespace {

// The sheet for tests that give none of their own. The progenitors of w2 and b1 are empty, so
// reading it without problems also shows that the cell may be left out; b1 has ge 0, the mark of a
// blank well.
const std::string SHEET = "sample,subject,run,ge,progenitors,position\n"
                          "w1,S,R1,0.5,94/98,A1\n"
                          "w2,S,R1,0.5,,A2\n"
                          "b1,S,R1,0,,A12\n";

// Reads both texts from memory under the fixed names sheet.csv and peaks.txt. The expected
// messages begin with these names, so changing one here breaks the comparisons below.
peak_input read(const std::string &peaks, const std::string &sheet = SHEET,
                const peak_read_options &options = {}) {
    return read_peak_texts({"sheet.csv", sheet}, {{"peaks.txt", peaks}}, options);
}

// One line per problem in the reader's order, so comparing with an exact text also fixes their
// number and order. Empty means no problem; warnings are not included.
std::string problems_of(const peak_input &input) {
    std::string text;
    for (const input_problem &problem : input.problems) {
        text += format_problem(problem) + "\n";
    }
    return text;
}

TEST(PeakTable, HeaderVariantsTrailingTabsAndSizeStandardRows) {
    struct header_case {
        const char *header; // sample, marker, dye/peak, size, height, in that order
    };
    const header_case cases[] = {
        {"Sample File Name\tMarker\tDye/Sample Peak\tSize\tHeight\t"},
        {"sample_file_name\tMARKER\tdye/sample peak no.\tSize (bp)\tPeak Height\t"},
        {"Sample Name\tMarker Name\tDye/Sample Peak\tEst. Size\tHeight (RFU)\t"},
        {"Sample File\tLocus\tDye Sample Peak\tsize\theight\t"},
    };
    for (const header_case &c : cases) {
        const std::string text = std::string(c.header) + "\r\n"
                                                         "w1.fsa\tD5\tB,1\t91.25\t1800\t\r\n"
                                                         "w1.fsa\t\tO,1*\t35.00\t700\t\r\n"
                                                         "w1.fsa\tD5\tB,2\t\t150\t\r\n"
                                                         "w2.fsa\t\tO,1*\t35.01\t650\t\r\n";
        const peak_input input = read(text);
        SCOPED_TRACE(c.header);
        ASSERT_EQ(problems_of(input), "");
        // An assertion, not an expectation: it ends the test before peaks[0] is read from an empty
        // vector.
        ASSERT_EQ(input.peaks.size(), 1u);
        EXPECT_EQ(input.peaks[0].sample, "w1"); // matched to the sheet without its extension
        EXPECT_DOUBLE_EQ(input.peaks[0].size, 91.25);
        EXPECT_DOUBLE_EQ(*input.peaks[0].height, 1800);
        EXPECT_EQ(input.peaks[0].line, 2);
        EXPECT_EQ(input.unsized_peaks, 1u); // a peak the software could not size
        // Both samples were run, w2 with size-standard peaks only; b1 not at all.
        EXPECT_EQ(input.samples_run, (std::vector<std::string>{"w1", "w2"}));
    }
}

// Two markers with none picked are one problem of the whole file, so its place has no line number.
// A pick ignores case: d7 finds D7 and leaves only the peak at 201.3. Samples w2 and b1 have no
// row here, which is not a problem.
TEST(PeakTable, Markers) {
    const std::string text = "Sample File Name\tMarker\tSize\tHeight\t\n"
                             "w1\tD5\t91.2\t900\t\n"
                             "w1\tD7\t201.3\t900\t\n";
    EXPECT_EQ(problems_of(read(text)),
              "peaks.txt: the peak tables hold the markers 'D5', 'D7': pick one with --marker\n");
    peak_read_options d7;
    d7.marker = "d7";
    const peak_input picked = read(text, SHEET, d7);
    ASSERT_EQ(problems_of(picked), "");
    ASSERT_EQ(picked.peaks.size(), 1u);
    EXPECT_DOUBLE_EQ(picked.peaks[0].size, 201.3);
    peak_read_options absent;
    absent.marker = "D9";
    EXPECT_EQ(problems_of(read(text, SHEET, absent)), "peaks.txt: no peak of marker 'D9'\n");
}

TEST(PeakTable, ProblemsNameTheirPlace) {
    struct problem_case {
        std::string peaks;
        std::string sheet;
        std::string expected;
    };
    const std::string header = "Sample File Name\tSize\tHeight\t\n";
    const problem_case cases[] = {
        {header + "w1\t91\t900\t\nw9.fsa\t95\t900\t\n", SHEET,
         "peaks.txt:3: sample 'w9.fsa' is not in the sample sheet sheet.csv\n"},
        {header + "w1\tabc\t900\t\n", SHEET,
         "peaks.txt:2: column 'size': 'abc' is not a finite number above 0 (bp)\n"},
        {header + "w1\t91\t-5\t\n", SHEET,
         "peaks.txt:2: column 'height': '-5' is not a finite number of at least 0 (RFU)\n"},
        {"Sample\tHeight\n", SHEET,
         "peaks.txt:1: not a peak table: it needs a sample column ('Sample File Name' or "
         "'sample') and a size column ('Size')\n"},
        {header, "sample,subject,run\nw1,S,R1\n",
         "sheet.csv:1: the sample sheet has no column 'ge' (it needs sample, subject, run and "
         "ge; progenitors, position and plate may be given)\n"},
        {header, "sample,subject,run,ge\nw1,S,R1,-1\nw1,S,R1,1\nw1,S,R1,1\n",
         "sheet.csv:2: column 'ge': '-1' is not a finite number of at least 0 (0 marks a blank "
         "well)\nsheet.csv:4: sample 'w1' is listed already on line 3\n"},
        {header,
         "sample,subject,run,ge,position\nw1,S,R1,1,Q1\nw2,S,R1,1,A25\nw3,S,R1,1,b7\n"
         "w4,S,R1,1,B07\n",
         "sheet.csv:2: column 'position': 'Q1' is not a plate well from A1 to P24\n"
         "sheet.csv:3: column 'position': 'A25' is not a plate well from A1 to P24\n"
         "sheet.csv:5: well B7 of run 'R1' is given already on line 4 (where runs share a label "
         "across plates, a plate column tells the plates apart)\n"},
        {header, "sample,subject,run,ge\nw1,S\x1b,R1,1\n",
         "sheet.csv:2: column 'subject': the name holds the control character U+001B; a name "
         "must be printable text\n"},
    };
    for (const problem_case &c : cases) {
        SCOPED_TRACE(c.expected);
        const peak_input input = read(c.peaks, c.sheet);
        EXPECT_EQ(problems_of(input), c.expected);
        // One problem withholds all peaks, the good ones too: in the first case the row of w1 is
        // in order, yet the unknown w9.fsa leaves the list empty. A caller thus never gets part of
        // a table.
        EXPECT_TRUE(input.peaks.empty());
    }
}

} // namespace
} // namespace mutfreq
