// Trace files among the peak tables: what the reader the command hands in returns becomes the
// peak rows of the file's sample, found in the sheet by file name or stored name, with the stored
// well; a failed sample is left out and named (a problem with require_all); a file that is no
// trace is one problem at its name.
#include <gtest/gtest.h>

#include <string>

#include "support/outcome.hpp"
#include "tables/peak_input.hpp"

namespace mutfreq {
namespace {

const std::string SHEET = "sample,subject,run,ge,progenitors,position\n"
                          "A01,S1,R1,10,100/104,\n"
                          "named,S1,R1,10,100/104,\n"
                          "failed,S1,R1,10,100/104,\n"
                          "placed,S1,R1,10,100/104,H12\n";

// A stand-in for the traces layer: the file's bytes say what it holds.
outcome<trace_peaks> fake_trace(const std::string &name, std::string_view bytes) {
    trace_peaks peaks;
    if (bytes == "ABIF broken") {
        return problem{name, "is truncated: it ends inside the header"};
    }
    if (bytes == "ABIF failed") {
        peaks.failure = "size standard not found";
        peaks.sample_name = "failed";
        return peaks;
    }
    peaks.sample_name = bytes == "ABIF named" ? "named" : "stored";
    peaks.well = bytes == "ABIF named" ? plate_position{2, 3} : plate_position{1, 2};
    peaks.peaks = {{100.02, 3000}, {96.1, 300}};
    peaks.unsized = 1;
    return peaks;
}

peak_input read(const std::vector<std::pair<std::string, std::string_view>> &files,
                bool require_all = false, bool with_reader = true) {
    peak_read_options options;
    options.require_all = require_all;
    if (with_reader) {
        options.read_trace = fake_trace;
    }
    return read_peak_texts({"sheet.csv", SHEET}, files, options);
}

TEST(TraceRowsTest, PeaksSamplesAndWellsOfTraces) {
    const peak_input input = read({{"run/A01.fsa", "ABIF A01"},
                                   {"run/x.fsa", "ABIF named"},
                                   {"run/placed.fsa", "ABIF placed"},
                                   {"run/failed.fsa", "ABIF failed"}});
    ASSERT_TRUE(input.problems.empty()) << input.problems.front().message;
    EXPECT_EQ(input.samples_run, (std::vector<std::string>{"A01", "named", "placed"}));
    ASSERT_EQ(input.peaks.size(), 6u);
    EXPECT_EQ(input.peaks[0].sample, "A01"); // by the file's name without folder and extension
    EXPECT_EQ(input.peaks[0].size, 100.02);
    EXPECT_EQ(input.peaks[0].height, 3000);
    EXPECT_EQ(input.peaks[1].line, 2);
    EXPECT_EQ(input.peaks[2].sample, "named"); // by the name stored in the file
    EXPECT_EQ(input.unsized_peaks, 3u);
    // The failed sample's row is gone; it is named with its reason.
    ASSERT_EQ(input.failed_samples.size(), 1u);
    EXPECT_EQ(input.failed_samples[0].sample, "failed");
    EXPECT_EQ(input.failed_samples[0].reason, "size standard not found");
    ASSERT_EQ(input.sheet.size(), 3u);
    for (const sheet_row &row : input.sheet) {
        ASSERT_TRUE(row.position) << row.sample;
        // The stored well where the sheet gives none; the sheet's own where it does.
        EXPECT_EQ(position_text(*row.position), row.sample == "placed"  ? "H12"
                                                : row.sample == "named" ? "C4"
                                                                        : "B3");
    }
}

// Two files that store one well (a reinjection) do not put two samples on it: the first by file
// name takes it, whatever the order of the files.
TEST(TraceRowsTest, AStoredWellIsNotTakenTwice) {
    for (const bool reversed : {false, true}) {
        std::vector<std::pair<std::string, std::string_view>> files = {{"A01.fsa", "ABIF A01"},
                                                                       {"named.fsa", "ABIF A01"}};
        if (reversed) {
            std::swap(files[0], files[1]);
        }
        const peak_input input = read(files);
        ASSERT_TRUE(input.problems.empty());
        EXPECT_EQ(position_text(*input.sheet[0].position), "B3");
        EXPECT_FALSE(input.sheet[1].position);
    }
}

TEST(TraceRowsTest, ProblemsOfTraces) {
    struct row {
        const char *what;
        std::vector<std::pair<std::string, std::string_view>> files;
        bool require_all;
        bool with_reader;
        std::string problem; // format_problem of the first problem
    };
    const row rows[] = {
        {"not a trace",
         {{"b.fsa", "ABIF broken"}},
         false,
         true,
         "b.fsa: is truncated: it ends inside the header"},
        {"no trace reader",
         {{"a.fsa", "ABIF A01"}},
         false,
         false,
         "a.fsa: is a trace file (.fsa, .hid), which is not read here"},
        {"a failed sample with require_all",
         {{"A01.fsa", "ABIF A01"}, {"x.fsa", "ABIF named"}, {"f.fsa", "ABIF failed"}},
         true,
         true,
         "sheet.csv:4: sample 'failed' failed in f.fsa: size standard not found"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        const peak_input input = read(r.files, r.require_all, r.with_reader);
        ASSERT_FALSE(input.problems.empty());
        EXPECT_EQ(format_problem(input.problems.front()), r.problem);
        EXPECT_TRUE(input.peaks.empty());
    }
}

} // namespace
} // namespace mutfreq
