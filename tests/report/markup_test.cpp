#include "report/markup.hpp"

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace mutfreq {
namespace {

const std::string REPLACEMENT = "\xEF\xBF\xBD";

TEST(Escaped, MarkupCharactersControlBytesAndBrokenUtf8) {
    struct row {
        std::string input;
        std::string expected;
    };
    const row rows[] = {
        {"plain 94", "plain 94"},
        {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
        {"\"><img src=x onerror=alert(1)>", "&quot;&gt;&lt;img src=x onerror=alert(1)&gt;"},
        {"' onmouseover='x", "&#39; onmouseover=&#39;x"},
        {"&amp; stays visible", "&amp;amp; stays visible"},
        {"]]> <!-- -->", "]]&gt; &lt;!-- --&gt;"},
        // Tab, line feed and carriage return are allowed characters; other controls are not.
        {"a\tb\nc\rd", "a\tb\nc\rd"},
        {std::string("nul") + '\0' + "bell\x07" + "del\x7f",
         "nul" + REPLACEMENT + "bell" + REPLACEMENT + "del" + REPLACEMENT},
        // Well-formed UTF-8 passes: e acute, the Greek chi, an emoji (4 bytes).
        {"\xC3\xA9 \xCF\x87 \xF0\x9F\x98\x80", "\xC3\xA9 \xCF\x87 \xF0\x9F\x98\x80"},
        // A C1 control (U+0085) and a noncharacter (U+FFFE).
        {"\xC2\x85|\xEF\xBF\xBE", REPLACEMENT + "|" + REPLACEMENT},
        // A lone continuation byte, a truncated sequence at the end, an overlong '<', a surrogate,
        // a code point above U+10FFFF: one replacement per byte that starts nothing valid.
        {"\x80", REPLACEMENT},
        {"ab\xE2\x82", "ab" + REPLACEMENT + REPLACEMENT},
        {"\xC0\xBC", REPLACEMENT + REPLACEMENT},
        {"\xED\xA0\x80", REPLACEMENT + REPLACEMENT + REPLACEMENT},
        {"\xF4\x90\x80\x80", REPLACEMENT + REPLACEMENT + REPLACEMENT + REPLACEMENT},
    };
    for (const auto &r : rows) {
        EXPECT_EQ(escaped(r.input), r.expected) << r.input;
    }
}

TEST(Shortened, CutsWholeCharactersAndMarksTheCut) {
    EXPECT_EQ(shortened("subject", 7), "subject");
    EXPECT_EQ(shortened("subject 12", 7), "subjec\xE2\x80\xA6");
    // Two-byte characters are never split.
    EXPECT_EQ(shortened("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 3), "\xC3\xA9\xC3\xA9\xE2\x80\xA6");
    EXPECT_EQ(shortened("abc", 0), "");
}

TEST(Coordinate, TwoDecimalsAtMostWithoutNegativeZeroAndClamped) {
    struct row {
        double value;
        const char *expected;
    };
    const row rows[] = {
        {0, "0"},
        {-0.0, "0"},
        {-0.001, "0"},
        {12.5, "12.5"},
        {3.14159, "3.14"},
        {-2.005, "-2"},
        {100, "100"},
        {0.999, "1"},
        {1e300, "1000000"},
        {-1e300, "-1000000"},
        {123456.789, "123456.79"},
    };
    for (const auto &r : rows) {
        std::string out;
        append_coordinate(out, r.value);
        EXPECT_EQ(out, r.expected) << r.value;
    }
}

TEST(FormatNumber, SignificantDigitsFixedOrScientific) {
    struct row {
        double value;
        int digits;
        const char *expected;
    };
    const row rows[] = {
        {0.016159, 4, "0.01616"},
        {1.4073, 4, "1.407"},
        {0.57236, 4, "0.5724"},
        {0.099996, 4, "0.1000"}, // rounding carries into the next decade
        {9.99996, 4, "10.00"},
        {0, 4, "0"},
        {-0.5, 2, "-0.50"},
        {123456, 4, "123456"},
        {1.5e-9, 3, "1.50e-09"},
        {2.5e7, 2, "2.5e+07"},
        {std::numeric_limits<double>::quiet_NaN(), 4, "\xE2\x80\x94"},
        {std::numeric_limits<double>::infinity(), 4, "\xE2\x80\x94"},
    };
    for (const auto &r : rows) {
        EXPECT_EQ(format_number(r.value, r.digits), r.expected) << r.value;
    }
    EXPECT_EQ(format_p(0.0052170), "0.0052");
    EXPECT_EQ(format_p(4.7e-21), "< 0.0001");
    EXPECT_EQ(format_p(std::nan("")), "\xE2\x80\x94");
    EXPECT_EQ(format_tick(0.2), "0.2");
    EXPECT_EQ(format_tick(1000), "1000");
    EXPECT_EQ(format_tick(0.30000000000000004), "0.3");
}

} // namespace
} // namespace mutfreq
