// The ABIF reader on Debian's sample trace files (r-cran-seqinr), on files of the test writer for
// what those lack, and on damaged files, each refused with one line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/outcome.hpp"
#include "traces/abif_reader.hpp"
#include "traces/trace_fixtures.hpp"

namespace {

using namespace mutfreq::traces;
using trace_test::abif_writer;
using trace_test::layout;
using trace_test::put32;
using trace_test::seqinr_folder;
using trace_test::synthetic_trace;
using trace_test::trace_bytes;

// What read_abif refuses, as the one line the program prints.
std::string refusal(const std::string &bytes, channel_choice channels = channel_choice::preferred) {
    // The file name given here is what each refusal starts with, so the tests look for "t.fsa: "
    // in front of the message.
    const mutfreq::outcome<abif_trace> read = read_abif(bytes, "t.fsa", abif_options{channels});
    // An accepted file gives an empty string, so a caller that looks for a message fails when
    // nothing was refused.
    return read ? std::string() : mutfreq::problem_line(read.refused());
}

// What one sample file must read as. `dyes` is the number of channels, `scans` the number of
// values in each of them, and `last_dye` the name on the last channel.
struct seqinr_file {
    const char *name;
    const char *sample;
    const char *well;
    const char *standard;
    const char *dye_set;
    std::size_t dyes;
    std::size_t scans;
    const char *last_dye;
};

// Runs only where the package's files are installed; elsewhere the test is skipped, not failed.
TEST(AbifReaderTest, ReadsEveryTagOfDebiansSampleFiles) {
    const std::string folder = seqinr_folder();
    if (folder.empty()) {
        GTEST_SKIP() << "r-cran-seqinr's sample files are not installed";
    }
    const seqinr_file files[] = {
        {"1_0000206138_C01_005.fsa", "0000206138", "C1", "GS500LIZ(75-450)", "G5", 5, 9960, "LIZ"},
        {"1_FAC321_0000205983_B02_004.fsa", "FAC321_0000205983", "B2", "GS500LIZ(75-450)", "G5", 5,
         9960, "LIZ"},
        {"samplefsa2ps.fsa", "PC2au07", "A1", "", "D", 4, 24959, "ROX"},
    };
    for (const seqinr_file &f : files) {
        SCOPED_TRACE(f.name);
        const abif_trace trace = *read_abif_file(folder + "/" + f.name, {});
        EXPECT_EQ(trace.version, 101);
        EXPECT_EQ(trace.sample_name, f.sample);
        EXPECT_EQ(trace.well, f.well);
        EXPECT_EQ(trace.size_standard, f.standard);
        EXPECT_EQ(trace.dye_set, f.dye_set);
        EXPECT_EQ(trace.model, "3100");
        EXPECT_EQ(trace.instrument[0], "CE");
        EXPECT_EQ(trace.instrument[1], "31XX");
        EXPECT_EQ(trace.instrument[2], "3130xl");
        ASSERT_EQ(trace.channels.size(), f.dyes);
        EXPECT_EQ(trace.channels[0].dye_name, "6-FAM");
        EXPECT_EQ(trace.channels[0].wavelength, 522);
        EXPECT_EQ(trace.channels.back().dye_name, f.last_dye);
        // Each channel must have the same number of scans, and all must come from the raw data
        // although the default options are used.
        for (const abif_channel &channel : trace.channels) {
            EXPECT_EQ(channel.values.size(), f.scans);
            EXPECT_EQ(channel.source, channel_source::raw);
        }
        // Stops the test before the dereferences below if the first date or time is absent. The
        // table holds no dates, so the fields are only checked against plausible bounds.
        ASSERT_TRUE(trace.run_dates[0] && trace.run_times[0]);
        EXPECT_GE(trace.run_dates[0]->year, 2000);
        EXPECT_LE(trace.run_dates[0]->month, 12);
        EXPECT_LT(trace.run_times[0]->hour, 24);
        EXPECT_TRUE(std::is_sorted(trace.off_scale.begin(), trace.off_scale.end()));
    }
}

// Crosses where the writer puts the channels with which channels the caller asks for. The same
// trace is written for each row with only its layout changed, so a difference in the result comes
// from the layout or the choice.
TEST(AbifReaderTest, ReadsTheWritersLayouts) {
    struct row {
        const char *what;
        layout where;
        channel_choice channels;
        channel_source expected;
    };
    const row rows[] = {
        {"raw", layout::raw, channel_choice::preferred, channel_source::raw},
        {"processed preferred", layout::processed, channel_choice::preferred,
         channel_source::processed},
        {"raw asked for", layout::processed, channel_choice::raw, channel_source::raw},
        {"compressed", layout::compressed, channel_choice::preferred, channel_source::compressed},
        {".hid with empty DATA 1-12", layout::hid, channel_choice::preferred,
         channel_source::compressed},
    };
    synthetic_trace synthetic;
    synthetic.alleles = {{120, 3000}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        synthetic.where = r.where;
        const std::string bytes = trace_bytes(synthetic);
        const abif_trace trace = *read_abif(bytes, "t.fsa", abif_options{r.channels});
        ASSERT_EQ(trace.channels.size(), 5u);
        EXPECT_EQ(trace.channels[0].source, r.expected);
        EXPECT_EQ(trace.channels[4].dye_name, "LIZ"); // leading blanks trimmed
        EXPECT_EQ(trace.channels[0].values.size(), synthetic.scans);
        // The allele's peak is in what was read, not in the raw noise of a processed file.
        const auto top =
            *std::max_element(trace.channels[0].values.begin(), trace.channels[0].values.end());
        // Checks both directions: the allele of height 3000 must show above 2000 in four rows, and
        // must not in the row that asks for the raw channels of a processed file.
        EXPECT_EQ(top > 2000, r.channels != channel_choice::raw);
        EXPECT_EQ(trace.well, "A1");
        EXPECT_EQ(trace.instrument[2], "3730xl");
        EXPECT_EQ(trace.model, "3730");
        ASSERT_TRUE(trace.run_times[1]);
        EXPECT_EQ(trace.run_times[1]->hundredths, 50);
    }
    // Without the optional tags the file still reads.
    synthetic.where = layout::raw;
    // The layout goes back to raw first, as the loop ended on .hid. Absent optional tags must then
    // give empty strings and empty optionals, not a refusal.
    synthetic.optional_tags = false;
    const abif_trace bare = *read_abif(trace_bytes(synthetic), "t.fsa", {});
    EXPECT_EQ(bare.channels.size(), 5u);
    EXPECT_TRUE(bare.well.empty());
    EXPECT_TRUE(bare.size_standard.empty());
    EXPECT_FALSE(bare.run_dates[0]);
    // Asking for processed channels of a raw file is refused.
    EXPECT_NE(refusal(trace_bytes(synthetic), channel_choice::processed).find("no processed"),
              std::string::npos);
}

// Writes `value` as a big-endian int32 at `at`.
std::string patched(std::string bytes, std::size_t at, std::int64_t value) {
    // Exactly four bytes are replaced, so the file keeps its length and all other offsets stay
    // right. A negative value is written as its two's complement: -5 becomes ff ff ff fb.
    std::string field;
    put32(field, value);
    bytes.replace(at, 4, field);
    return bytes;
}

TEST(AbifReaderTest, RefusesDamagedFilesWithOneLine) {
    synthetic_trace synthetic;
    synthetic.alleles = {{120, 3000}};
    // Short on purpose of structure only: by synthetic_scan the allele of 120 bases would run near
    // scan 3088, beyond these 400, which does not matter as no peak is looked at here.
    synthetic.scans = 400;
    const std::string good = trace_bytes(synthetic);
    // Repeats the sum abif_writer::bytes makes: data of up to 4 bytes sits inside its directory
    // entry and takes no room before the directory. A run date adds 0, while 400 two-byte values
    // would add 800. It must be taken from the same settings as `good`, so before `where` changes
    // below.
    const std::size_t directory_at = 128 + [&] {
        std::size_t data = 0;
        for (const auto &t : trace_test::trace_writer(synthetic).tags) {
            data += t.data.size() > 4 ? t.data.size() : 0;
        }
        return data;
    }();
    // The undamaged file must read, otherwise the refusals of its patched copies would prove
    // nothing.
    ASSERT_TRUE(read_abif(good, "t.fsa", {}));
    // The first entry is DATA 1: its count at +12, data size at +16, offset at +20.
    const std::size_t first = directory_at;
    // A gzip stream that inflates to far more than a channel may hold.
    synthetic.where = layout::compressed;
    // `count` is set along with the data here and in the broken stream, so that the entry agrees
    // with its bytes and the stream itself is what gets refused.
    abif_writer bomb = trace_test::trace_writer(synthetic);
    const std::string zeros = trace_test::gzip_bytes(std::string(MAX_SCANS * 4 + 4096, '\0'));
    bomb.tags[0].data = zeros;
    bomb.tags[0].count = static_cast<std::int32_t>(zeros.size());
    abif_writer broken_stream = trace_test::trace_writer(synthetic);
    broken_stream.tags[0].data.resize(broken_stream.tags[0].data.size() / 2);
    broken_stream.tags[0].count = static_cast<std::int32_t>(broken_stream.tags[0].data.size());

    synthetic.where = layout::raw;
    abif_writer long_channel = trace_test::trace_writer(synthetic);
    // The new channel is appended and the old first entry then erased, which leaves a single DATA
    // 1, one scan over the limit.
    long_channel.shorts("DATA", 1, std::vector<int>(MAX_SCANS + 1, 20));
    long_channel.tags.erase(long_channel.tags.begin());

    struct row {
        const char *what;
        std::string bytes;
        const char *message;
    };
    // Offsets below 128 patch the header's own directory entry: its name at 6, entry count at 18,
    // directory offset at 26. Those from `first` patch the first tag's entry. Each row changes one
    // thing, so each message belongs to one check. An offset 100 bytes before the directory, for
    // instance, starts in valid data, but the channel is longer than that and runs into the
    // entries.
    const row rows[] = {
        {"a channel of too many scans", long_channel.bytes(), "has 200001 scans"},
        {"not a trace", "Sample File Name\tSize\n", "does not start with the signature ABIF"},
        {"truncated header", good.substr(0, 20), "ends inside the trace file's header"},
        {"truncated directory", good.substr(0, good.size() - 10), "directory lies past the end"},
        {"no directory", patched(good, 6, 0x41424344), "has no directory"},
        {"directory at the header", patched(good, 26, 6), "points at the file's header"},
        {"huge entry count", patched(good, 18, 0x7fffffff), "has a directory of 2147483647"},
        {"negative entry count", patched(good, 18, -5), "has a directory of -5"},
        {"data past the end", patched(good, first + 20, 0x7ffffff0), "lie past the end"},
        {"huge element count", patched(good, first + 12, 0x40000000), "holds 1073741824 elements"},
        {"negative element count", patched(good, first + 12, -1), "negative count"},
        {"data into the directory",
         patched(good, first + 20, static_cast<std::int64_t>(first) - 100),
         "point into the directory"},
        {"a directory entry in the directory",
         [&] {
             std::string b = good;
             // Only the four-letter name changes, so the length stays the same and the entry now
             // claims to be a directory.
             b.replace(first, 4, "tdir");
             return b;
         }(),
         "points at itself"},
        {"decompression bomb", bomb.bytes(), "decompresses to more than"},
        {"broken stream", broken_stream.bytes(), "is truncated"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        const std::string line = refusal(r.bytes);
        // Searching backwards from position 0 can match only at the start, so this tests the
        // prefix. It also fails on the empty string of an accepted file.
        EXPECT_EQ(line.rfind("t.fsa: ", 0), 0u) << line;
        EXPECT_NE(line.find(r.message), std::string::npos) << line;
        EXPECT_EQ(line.find('\n'), std::string::npos);
    }
}

} // namespace

namespace {

// With MUTFREQ_TRACE_SEEDS=DIR, writes the fuzzer's seed traces (fuzz/corpus_traces) there: short
// traces of every layout the writer makes (two long enough to hold five fragments of the standard
// and two alleles, one saturated), so that each run of the fuzzer is fast.
TEST(AbifReaderTest, WritesFuzzSeeds) {
    // Without the variable the test is skipped and writes nothing. The folder must exist already,
    // since opening a file does not create it.
    const char *folder = std::getenv("MUTFREQ_TRACE_SEEDS");
    if (folder == nullptr) {
        GTEST_SKIP() << "MUTFREQ_TRACE_SEEDS is not set";
    }
    synthetic_trace synthetic;
    // The longest fragment, 139 bases, runs near scan 3411 by synthetic_scan, so 3600 scans hold
    // all five and both alleles. The 35-base one is already near 1495, so the 300-scan seeds hold
    // none. A height of 40000 is above the 32767 at which synthetic_channel clips.
    synthetic.standard_sizes = {35, 50, 75, 100, 139};
    synthetic.alleles = {{60, 2000}, {90, 40000}};
    const std::tuple<const char *, layout, std::size_t> layouts[] = {
        {"raw", layout::raw, 3600},
        {"compressed", layout::compressed, 3600},
        {"processed", layout::processed, 300},
        {"hid", layout::hid, 300}};
    for (const auto &[name, where, scans] : layouts) {
        synthetic.where = where;
        synthetic.scans = scans;
        // Binary mode keeps bytes that look like line ends unchanged on every platform. A seed of
        // the same name is overwritten.
        std::ofstream(std::string(folder) + "/" + name + ".fsa", std::ios::binary)
            << trace_bytes(synthetic);
    }
    // The loop left the layout at .hid, so it is set again for this last seed, which covers a file
    // without the optional tags.
    synthetic.where = layout::raw;
    synthetic.scans = 300;
    synthetic.optional_tags = false;
    std::ofstream(std::string(folder) + "/bare.fsa", std::ios::binary) << trace_bytes(synthetic);
}

} // namespace
