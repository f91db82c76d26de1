/*
 * Drives the parsers of single table cells (whole numbers, reals, progenitor sizes, flags), the
 * UTF-8 check and the two functions that escape text for messages. The number and progenitor
 * parsers run over rows of a cell, the status it must give and the value expected. That value is
 * compared only where the status is ok, so what a failed parse leaves in its output is not pinned
 * down. The tests share no state and may run in any order.
 */
#include "tables/cell_values.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>

namespace mutfreq {
namespace {

// Blanks around the number, a plus sign and leading zeros are taken. A point or an exponent makes
// the cell malformed even where the number is whole, as in 1.0 and 1e2. Digits past the 32-bit
// range have a status of their own: 2147483647 is ok, 2147483648 is out_of_range.
TEST(ParseWhole, TakesOnlyWholeDecimalNumbersIn32Bits) {
    const struct {
        const char *text;
        number_status status;
        // The lowest value is written below as -2147483647 - 1 because the literal 2147483648 does
        // not fit a 32-bit int; the minus sign would be applied only afterwards, to a wider type.
        std::int32_t value;
    } cases[] = {
        {"120", number_status::ok, 120},
        {"  7\t", number_status::ok, 7},
        {"+7", number_status::ok, 7},
        {"-3", number_status::ok, -3},
        {"2147483647", number_status::ok, 2147483647},
        {"-2147483648", number_status::ok, -2147483647 - 1},
        {"0000000000000000000042", number_status::ok, 42},
        {"2147483648", number_status::out_of_range, 0},
        {"-2147483649", number_status::out_of_range, 0},
        {"99999999999999999999999999", number_status::out_of_range, 0},
        {"", number_status::empty, 0},
        {"   ", number_status::empty, 0},
        {"1.5", number_status::malformed, 0},
        {"1.0", number_status::malformed, 0},
        {"1e2", number_status::malformed, 0},
        {"0x10", number_status::malformed, 0},
        {"abc", number_status::malformed, 0},
        {"12abc", number_status::malformed, 0},
        {"-", number_status::malformed, 0},
        {"+-1", number_status::malformed, 0},
        {"1 2", number_status::malformed, 0},
    };
    for (const auto &c : cases) {
        std::int32_t value = 0;
        EXPECT_EQ(parse_whole(c.text, value), c.status) << "'" << c.text << "'";
        if (c.status == number_status::ok) {
            EXPECT_EQ(value, c.value) << "'" << c.text << "'";
        }
    }
}

// The cell must be a number to its end, so 0.75x and 0,75 are malformed, not 0.75 and 0. Since inf
// and nan are ok while 1e999 is out_of_range, an ok status does not promise a finite value; a
// caller that needs one has to check.
TEST(ParseReal, TakesDecimalRealsWhole) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char *text;
        number_status status;
        double value;
    } cases[] = {
        {"0.75", number_status::ok, 0.75},       {" 1.5 ", number_status::ok, 1.5},
        {"+2", number_status::ok, 2.0},          {"-0.5", number_status::ok, -0.5},
        {".5", number_status::ok, 0.5},          {"1e-3", number_status::ok, 0.001},
        {"inf", number_status::ok, inf},         {"1e999", number_status::out_of_range, 0},
        {"", number_status::empty, 0},           {"abc", number_status::malformed, 0},
        {"0.75x", number_status::malformed, 0},  {"0,75", number_status::malformed, 0},
        {"0x1p-2", number_status::malformed, 0}, {"++1", number_status::malformed, 0},
        {"+-1", number_status::malformed, 0},    {"+", number_status::malformed, 0},
    };
    for (const auto &c : cases) {
        double value = 0;
        EXPECT_EQ(parse_real(c.text, value), c.status) << "'" << c.text << "'";
        if (c.status == number_status::ok) {
            EXPECT_EQ(value, c.value) << "'" << c.text << "'";
        }
    }
    // NaN compares unequal even to itself, so it cannot be a row of the table above, which is
    // checked with EXPECT_EQ.
    double value = 0;
    ASSERT_EQ(parse_real("nan", value), number_status::ok);
    EXPECT_TRUE(std::isnan(value));
}

// A single size stands for both, so 94 gives {94, 94} just as 94/94 does. An empty cell has its
// own status, apart from a lone separator, which is malformed. A third size is refused as
// too_many, not dropped.
TEST(ParseProgenitors, TakesOneOrTwoSizes) {
    using sizes = std::array<std::int32_t, 2>;
    const struct {
        const char *text;
        progenitors_status status;
        sizes value;
    } cases[] = {
        {"94/98", progenitors_status::ok, {94, 98}},
        {"94 98", progenitors_status::ok, {94, 98}},
        {" 94 / 98 ", progenitors_status::ok, {94, 98}},
        {"94,98", progenitors_status::ok, {94, 98}},
        {"94;98", progenitors_status::ok, {94, 98}},
        {"94", progenitors_status::ok, {94, 94}},
        {"94/94", progenitors_status::ok, {94, 94}},
        {"", progenitors_status::empty, {}},
        {" / ", progenitors_status::malformed, {}},
        {"94/x", progenitors_status::malformed, {}},
        {"94.5", progenitors_status::malformed, {}},
        {"88/94/98", progenitors_status::too_many, {}},
    };
    for (const auto &c : cases) {
        sizes value{};
        EXPECT_EQ(parse_progenitors(c.text, value), c.status) << "'" << c.text << "'";
        if (c.status == progenitors_status::ok) {
            EXPECT_EQ(value, c.value) << "'" << c.text << "'";
        }
    }
}

TEST(ParseFlag, TakesTheUsualWordsWithoutRegardToCase) {
    for (const char *yes : {"yes", "Y", "TRUE", "1", " yes "}) {
        // Starts as the opposite of the expected answer, here and in the loop for no, so a parse
        // that returns true without setting the flag fails.
        bool flag = false;
        EXPECT_TRUE(parse_flag(yes, flag) && flag) << yes;
    }
    for (const char *no : {"no", "N", "False", "0"}) {
        bool flag = true;
        EXPECT_TRUE(parse_flag(no, flag) && !flag) << no;
    }
    for (const char *neither : {"", "maybe", "2", "yess", "t"}) {
        bool flag = false;
        EXPECT_FALSE(parse_flag(neither, flag)) << neither;
    }
}

TEST(Utf8, AcceptsWellFormedTextOnly) {
    // Holds sequences of two, three and four bytes beside ASCII, so each length of encoding is
    // accepted once.
    EXPECT_TRUE(is_utf8("M\xc3\xbcller \xe2\x82\xac \xf0\x9f\x98\x80"));
    EXPECT_FALSE(is_utf8("M\xfcller"));        // Latin-1
    EXPECT_FALSE(is_utf8("\xc0\xaf"));         // overlong
    // By the bit pattern alone these bytes would give U+D800, the first surrogate, which UTF-8 may
    // not encode.
    EXPECT_FALSE(is_utf8("\xed\xa0\x80"));     // surrogate
    EXPECT_FALSE(is_utf8("\xf4\x90\x80\x80")); // past U+10FFFF
    EXPECT_FALSE(is_utf8("\xe2\x82"));         // cut short
}

TEST(QuoteForMessage, KeepsAMessageOnOneLineAndShort) {
    EXPECT_EQ(quote_for_message("94"), "'94'");
    EXPECT_EQ(quote_for_message("a\nb\tc\rd"), "'a\\nb\\tc\\rd'");
    EXPECT_EQ(quote_for_message("it's \\"), "'it\\'s \\\\'");
    EXPECT_EQ(quote_for_message(std::string("\x01\x7f\xff", 3)), "'\\x01\\x7f\\xff'");
    EXPECT_EQ(quote_for_message("M\xc3\xbcller"), "'M\xc3\xbcller'");
    // The cut comes after 40 characters, and the dots stand inside the closing quote.
    EXPECT_EQ(quote_for_message(std::string(100, 'x')), "'" + std::string(40, 'x') + "...'");
    // A line end becomes \x0a here, where quote_for_message writes \n.
    EXPECT_EQ(escape_controls("a\nb.csv"), "a\\x0ab.csv");
    // What acts on a terminal or on the order of what a reader sees is escaped in both: ESC, C1
    // controls (U+009B is a CSI of its own), bidi overrides and isolates, and bytes that are not
    // UTF-8; printable text past ASCII stays as it is.
    const std::pair<std::string, std::string> escaped[] = {
        {"\x1b[31mred", "\\x1b[31mred"},
        {"\xc2\x9b"
         "2J",
         "\\u009b2J"},
        {"evil\xe2\x80\xaetxt.exe", "evil\\u202etxt.exe"},
        {"a\xe2\x81\xa6"
         "b\xe2\x81\xa9",
         "a\\u2066b\\u2069"},
        {"\xd8\x9c\xe2\x80\x8e\xe2\x80\x8f", "\\u061c\\u200e\\u200f"},
        {"Latin-1 \xe9", "Latin-1 \\xe9"},
        {"M\xc3\xbcller \xe2\x80\x94 \xe6\x97\xa5", "M\xc3\xbcller \xe2\x80\x94 \xe6\x97\xa5"},
    };
    // Some literals above are split in two because a \x escape takes in every hex digit that
    // follows: joined, \x9b and the 2 after it would be read as one escape too large for a char.
    for (const auto &[text, expected] : escaped) {
        EXPECT_EQ(escape_controls(text), expected) << expected;
        // Holds for these rows because none has a quote, a backslash, a tab or a line end, which
        // the two functions may write differently, and none is long enough to be cut.
        EXPECT_EQ(quote_for_message(text), "'" + expected + "'") << expected;
    }
}

} // namespace
} // namespace mutfreq
