// The inputs as labs have them: heights required unless allowed, a free sizing tool's CSV export
// and the dyes of a peak table, the row shapes of plain tables, samples of the sheet in no peak
// table, sheets with plates of their own, semicolons and decimal commas, the ranges of the sheet's
// values, the limits of names, and file names and markers escaped in messages.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tables/dye_names.hpp"
#include "tables/peak_input.hpp"

namespace mutfreq {
namespace {

const std::string SHEET = "sample,subject,run,ge,progenitors,position\n"
                          "w1,S,R1,0.5,94/98,A1\n"
                          "w2,S,R1,0.5,,A2\n"
                          "b1,S,R1,0,,A12\n";

peak_input read(const std::string &peaks, const std::string &sheet = SHEET,
                const peak_read_options &options = {}) {
    return read_peak_texts({"sheet.csv", sheet}, {{"peaks.txt", peaks}}, options);
}

std::string problems_of(const peak_input &input) {
    std::string text;
    for (const input_problem &problem : input.problems) {
        text += format_problem(problem) + "\n";
    }
    return text;
}

// Heights are what the thresholds and the stutter rule work on: a table without them is refused
// unless peaks without heights are allowed, and then a warning says what could not be applied.
TEST(PeakTable, PeaksWithoutHeightsNeedToBeAllowed) {
    struct height_case {
        const char *peaks;
        const char *refused; // the problem without no_heights
        std::size_t without; // peaks without a height, read with no_heights
    };
    const height_case cases[] = {
        {"sample,size\nw1,91.2\nw2,95\n",
         "peaks.txt:1: the peak table has no height column ('Height'): without heights no height "
         "threshold and no stutter rule can be applied; give --no-heights to count every peak "
         "as it stands\n",
         2},
        {"Sample File Name\tDye/Sample Peak\tSize\tHeight\t\nw1.fsa\tB,1\t91.2\t900\t\n"
         "w2.fsa\tB,1\t95.0\t\t\n",
         "peaks.txt:3: column 'height' is empty: without a height no threshold and no stutter "
         "rule can be applied; give --no-heights to count such peaks as they stand\n",
         1},
    };
    for (const height_case &c : cases) {
        SCOPED_TRACE(c.peaks);
        EXPECT_EQ(problems_of(read(c.peaks)), c.refused);
        peak_read_options allowed;
        allowed.no_heights = true;
        const peak_input input = read(c.peaks, SHEET, allowed);
        ASSERT_EQ(problems_of(input), "");
        ASSERT_EQ(input.peaks.size(), 2u);
        ASSERT_EQ(input.warnings.size(), 2u); // the heights, and b1 in no peak table
        EXPECT_EQ(format_warning(input.warnings[1]),
                  "peaks.txt: warning: " + std::to_string(c.without) +
                      (c.without == 1 ? " peak has" : " peaks have") +
                      " no height (--no-heights): no height threshold and no stutter rule could "
                      "be applied to " +
                      (c.without == 1 ? "it" : "them"));
    }
    const peak_input full = read("sample,size,height\nw1,91.2,900\n");
    ASSERT_EQ(problems_of(full), "");
    EXPECT_DOUBLE_EQ(*full.peaks[0].height, 900);
}

// A free sizing tool's CSV export: every field quoted, a comma at the end of each line, a column
// name holding a comma, the dye in its own column and in the peak number, no marker column, and the
// size standard's sizes behind a star.
const std::string FREE_EXPORT =
    "\"Sample Filename\",\"Dye Color\",\"Dye, Sample Peak\",\"Size\",\"Height\",\"Area\","
    "\"Data Point\",\n"
    "\"w1.fsa\",\"B\",\"B, 1\",\"90.48\",\"1810\",\"17557\",\"2086\",\n"
    "\"w1.fsa\",\"G\",\"G, 1\",\"186.03\",\"2348\",\"22780\",\"3232\",\n"
    "\"w1.fsa\",\"O\",\"O, 1\",\"*60.00\",\"660\",\"6399\",\"1720\",\n"
    "\"w1.fsa\",\"O\",\"O, 2\",\"*0.00\",\"12\",\"80\",\"1000\",\n"
    "\"w2.fsa\",\"B\",\"B, 1\",\"94.25\",\"1502\",\"14100\",\"2131\",\n"
    "\"w2.fsa\",\"O\",\"O, 1\",\"*60.00\",\"702\",\"6820\",\"1720\",\n"
    "\"b1.fsa\",\"O\",\"O, 1\",\"*60.00\",\"688\",\"6571\",\"1720\",\n";

TEST(PeakTable, FreeToolExportAndDyes) {
    EXPECT_EQ(problems_of(read(FREE_EXPORT)),
              "peaks.txt:2: the peak tables hold peaks of the dyes B (blue), G (green) and no "
              "marker column tells them apart: pick the marker's dye with --dye\n");
    for (const char *name : {"B", "blue", "6-FAM", "fam"}) {
        SCOPED_TRACE(name);
        peak_read_options blue;
        blue.dye = *dye_letter(name);
        const peak_input input = read(FREE_EXPORT, SHEET, blue);
        ASSERT_EQ(problems_of(input), "");
        ASSERT_EQ(input.peaks.size(), 2u);
        EXPECT_EQ(input.peaks[0].sample, "w1");
        EXPECT_DOUBLE_EQ(input.peaks[0].size, 90.48);
        EXPECT_EQ(input.peaks[0].line, 2);
        EXPECT_EQ(input.peaks[1].sample, "w2");
        // b1 ran with its size standard only; nothing is missing.
        EXPECT_EQ(input.samples_run, (std::vector<std::string>{"b1", "w1", "w2"}));
        EXPECT_TRUE(input.warnings.empty());
    }
    peak_read_options green;
    green.dye = 'G';
    const peak_input input = read(FREE_EXPORT, SHEET, green);
    ASSERT_EQ(problems_of(input), "");
    ASSERT_EQ(input.peaks.size(), 1u);
    EXPECT_DOUBLE_EQ(input.peaks[0].size, 186.03);
    // An empty 'Dye Color' cell: the letter of the peak number tells the dye.
    std::string unnamed = FREE_EXPORT;
    unnamed.replace(unnamed.find("\"G\",\"G, 1\""), 12, "\"\",\"G, 1\"");
    EXPECT_EQ(read(unnamed, SHEET, green).peaks.size(), 1u);
    // The letter of 'Dye/Sample Peak' where there is no 'Dye Color'; a dye with no peaks.
    const std::string lettered = "Sample File Name\tDye/Sample Peak\tSize\tHeight\t\n"
                                 "w1.fsa\tB,1\t91.2\t900\t\nw1.fsa\tY,1\t150.2\t900\t\n";
    EXPECT_EQ(problems_of(read(lettered)),
              "peaks.txt:2: the peak tables hold peaks of the dyes B (blue), Y (yellow) and no "
              "marker column tells them apart: pick the marker's dye with --dye\n");
    peak_read_options red;
    red.dye = 'R';
    EXPECT_EQ(problems_of(read(lettered, SHEET, red)), "peaks.txt: no peak of dye R (red)\n");
    EXPECT_EQ(problems_of(read("sample,size,height\nw1,91,900\n", SHEET, red)),
              "peaks.txt: --dye is given, but no peak table has a dye column ('Dye Color' or "
              "'Dye/Sample Peak')\n");
}

TEST(DyeNames, LettersColoursAndDyes) {
    const std::pair<const char *, char> known[] = {
        {"B", 'B'},   {"Blue", 'B'},   {"6-FAM", 'B'}, {"6fam", 'B'},  {"FAM", 'B'},
        {"g", 'G'},   {"GREEN", 'G'},  {"VIC", 'G'},   {"HEX", 'G'},   {"JOE", 'G'},
        {"Y", 'Y'},   {"yellow", 'Y'}, {"NED", 'Y'},   {"TAMRA", 'Y'}, {"R", 'R'},
        {"Red", 'R'}, {"ROX", 'R'},    {"PET", 'R'},   {"O", 'O'},     {"orange", 'O'},
        {"LIZ", 'O'},
    };
    for (const auto &[name, letter] : known) {
        EXPECT_EQ(dye_letter(name), std::optional<char>(letter)) << name;
    }
    for (const char *name : {"", "purple", "P", "BG", "6-"}) {
        EXPECT_EQ(dye_letter(name), std::nullopt) << name;
    }
}

// Rows of a plain table have the header's fields (a delimiter at the end aside), as a count
// table's; the software's exports may stop a row early, never run past the header.
TEST(PeakTable, RowShapes) {
    struct shape_case {
        std::string peaks;
        std::string expected; // problems; empty: read
    };
    const shape_case cases[] = {
        {"sample,size\nA5,100,5\n",
         "peaks.txt:2: line 2 has 3 fields; the header has 2 (comma-separated)\n"},
        {"sample,size,height\nw1,91\n",
         "peaks.txt:2: line 2 has 2 fields; the header has 3 (comma-separated)\n"},
        {"sample,size,height\nw1,91,900,\n", ""},
        {"sample,size,height\nw1,91,900,,\n",
         "peaks.txt:2: line 2 has 5 fields; the header has 3 (comma-separated)\n"},
        {"Sample File Name\tSize\tHeight\t\nw1\t91\t900\n", ""},
        {"Sample File Name\tSize\tHeight\t\nw1\t91\t900\t\t5\t\n",
         "peaks.txt:2: line 2 has 6 fields; the header has 4 (tab-separated)\n"},
    };
    peak_read_options options;
    options.no_heights = true;
    for (const shape_case &c : cases) {
        SCOPED_TRACE(c.peaks);
        const peak_input input = read(c.peaks, SHEET, options);
        EXPECT_EQ(problems_of(input), c.expected);
        EXPECT_EQ(input.peaks.size(), c.expected.empty() ? 1u : 0u);
    }
}

// A sample of the sheet in no peak table: a warning naming the first few and the count, or with
// require_all a problem each.
TEST(PeakTable, SamplesInNoPeakTable) {
    std::string sheet = "sample,subject,run,ge\n";
    for (int i = 1; i <= 8; ++i) {
        sheet += 'w' + std::to_string(i);
        sheet += ",S,R1,1\n";
    }
    const std::string peaks = "sample,size,height\nw2,91,900\n";
    const peak_input input = read(peaks, sheet);
    ASSERT_EQ(problems_of(input), "");
    ASSERT_EQ(input.warnings.size(), 1u);
    EXPECT_EQ(format_warning(input.warnings[0]),
              "sheet.csv:2: warning: 7 samples of the sheet are in no peak table (not even with a "
              "size-standard peak): 'w1', 'w3', 'w4', 'w5', 'w6' and 2 more; counted as wells "
              "without an allele (--require-all refuses them)");
    peak_read_options options;
    options.require_all = true;
    const peak_input required =
        read(peaks, "sample,subject,run,ge\nw1,S,R1,1\nw2,S,R1,1\n", options);
    EXPECT_EQ(problems_of(required),
              "sheet.csv:2: sample 'w1' is in no peak table (not even a size-standard peak)\n");
    EXPECT_TRUE(required.warnings.empty());
}

// The sheet as labs keep it: plates of their own with runs numbered per subject, semicolons and
// decimal commas, and the values it may hold.
TEST(SampleSheet, PlatesSemicolonsAndValues) {
    const std::string plates = "sample,subject,run,plate,ge,position\n"
                               "a1,S01,1,P1,0.5,A1\nb1,S02,1,P2,0.5,A1\n"
                               "a2,S01,2,P3,0.5,A1\nb2,S02,2,P3,0.5,B1\n";
    const peak_input input = read("sample,size,height\na1,91,900\n", plates);
    ASSERT_EQ(problems_of(input), "");
    ASSERT_EQ(input.sheet.size(), 4u);
    EXPECT_EQ(input.sheet[1].run, "1");
    EXPECT_EQ(input.sheet[1].plate, "P2");
    EXPECT_EQ(
        problems_of(read("sample,size,height\n", "sample,subject,run,plate,ge,position\n"
                                                 "a1,S01,1,P1,0.5,A1\nb1,S02,2,P1,0.5,A01\n")),
        "sheet.csv:3: well A1 of plate 'P1' is given already on line 2\n");

    const peak_input semicolons =
        read("sample,size,height\nw1,91,900\n",
             "sample;subject;run;ge;progenitors\nw1;S;R1;0,5;94/98\nw2;S;R1;1,25;94\n");
    ASSERT_EQ(problems_of(semicolons), "");
    EXPECT_DOUBLE_EQ(semicolons.sheet[0].ge, 0.5);
    EXPECT_DOUBLE_EQ(semicolons.sheet[1].ge, 1.25);
    // A peak table of the same locale.
    const peak_input semicolon_peaks = read("sample;size;height\nw1;91,25;900,5\n");
    ASSERT_EQ(problems_of(semicolon_peaks), "");
    EXPECT_DOUBLE_EQ(semicolon_peaks.peaks[0].size, 91.25);
    EXPECT_DOUBLE_EQ(*semicolon_peaks.peaks[0].height, 900.5);
    peak_read_options forced_comma;
    forced_comma.delimiter = ',';
    EXPECT_EQ(problems_of(read("sample,size,height\n", "sample;subject;run;ge\nw1;S;R1;0,5\n",
                               forced_comma)),
              "sheet.csv:1: the header is one field holding semicolons, read with the comma as "
              "delimiter: a semicolon-separated file needs --delimiter semicolon (or auto)\n");
    EXPECT_EQ(
        problems_of(read("sample,size,height\n", "sample\tsubject\trun\tge\nw1\tS\tR\t0,5\n")),
        "sheet.csv:2: column 'ge': '0,5' is not a finite number of at least 0 (0 marks a "
        "blank well) (a decimal comma is read only in a semicolon-separated file)\n");

    struct progenitor_case {
        const char *cell;
        bool read;
    };
    const progenitor_case progenitors[] = {
        {"-2000000000/2000000000", false},
        {"0/0", false},
        {"-5/104", false},
        {"94/10001", false},
        {"94/98/102", false},
        {"1/10000", true},
        {"94", true},
    };
    for (const progenitor_case &c : progenitors) {
        SCOPED_TRACE(c.cell);
        const peak_input sheet =
            read("sample,size,height\n", std::string("sample,subject,run,ge,progenitors\n") +
                                             "w1,S,R1,1,\"" + c.cell + "\"\n");
        EXPECT_EQ(problems_of(sheet),
                  c.read ? std::string()
                         : "sheet.csv:2: column 'progenitors': '" + std::string(c.cell) +
                               "' is not one or two allele sizes from 1 to 10000 bp (such as "
                               "94/98)\n");
    }
}

// Names longer than a count table's line could hold are refused where they are read, in the sheet
// and in the peak tables alike; file names and markers reach messages escaped.
TEST(PeakTable, LongNamesAndEscapedTexts) {
    const std::string long_name(MAX_NAME_BYTES + 1, 'x');
    const std::string limit_message = "the name has " + std::to_string(MAX_NAME_BYTES + 1) +
                                      " bytes, more than the " + std::to_string(MAX_NAME_BYTES) +
                                      " a name may have\n";
    EXPECT_EQ(problems_of(read("sample,size,height\n",
                               "sample,subject,run,ge\n" + long_name + ",S,R1,1\n")),
              "sheet.csv:2: column 'sample': " + limit_message);
    EXPECT_EQ(problems_of(read("sample,size,height\nw1,91,900\n",
                               "sample,subject,run,ge\nw1," + long_name + ",R1,1\n")),
              "sheet.csv:2: column 'subject': " + limit_message);
    EXPECT_EQ(problems_of(read("Sample File Name\tMarker\tSize\tHeight\t\nw1\t" + long_name +
                               "\t91\t900\t\n")),
              "peaks.txt:2: column 'marker': " + limit_message);
    const std::string name_at_limit(MAX_NAME_BYTES, 'y');
    EXPECT_EQ(problems_of(read("sample,size,height\n" + name_at_limit + ",91,900\n",
                               "sample,subject,run,ge\n" + name_at_limit + ",S,R1,1\n")),
              "");

    // A file name with a line end, ESC and a bidi override: one line, nothing left to act.
    const std::string hostile = "s\nmutfreq: forged \x1b[31m\xe2\x80\xae.csv";
    const peak_input input =
        read_peak_texts({hostile, "sample,subject,run,ge\nw1,S,R1,1\n"},
                        {{hostile + "2", "sample,size,height\nw9,91,900\n"}}, peak_read_options{});
    const std::string problems = problems_of(input);
    EXPECT_EQ(problems, "s\\x0amutfreq: forged \\x1b[31m\\u202e.csv2:2: sample 'w9' is not in "
                        "the sample sheet s\\x0amutfreq: forged \\x1b[31m\\u202e.csv\n");
    peak_read_options marker;
    marker.marker = "D5\xe2\x80\xae";
    EXPECT_EQ(problems_of(read("Sample File Name\tMarker\tSize\tHeight\t\nw1\tD7\t91\t900\t\n",
                               SHEET, marker)),
              "peaks.txt: no peak of marker 'D5\\u202e'\n");
}

} // namespace
} // namespace mutfreq
