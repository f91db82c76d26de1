/*
 * Feeds small texts through next_record and compares what comes back with values written out by
 * hand. A cursor holds the reading position and the caller's fields vector is reused, so one call
 * picks up where the last stopped and overwrites the fields it left. all_records drains a cursor
 * for well-formed texts. The tests of an open quote and of the field limit call next_record
 * themselves, because they look at other members of its result. detect_delimiter is checked on its
 * own, without a cursor.
 */
#include "tables/delimited_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mutfreq {
namespace {

// Holds its own copy of a field, so it stays valid after the next call refills the shared fields
// vector. The defaulted comparison lets whole nested tables be compared in one step.
struct read_field {
    std::string value;
    std::int64_t line;
    bool quoted;
    bool operator==(const read_field &) const = default;
};
using record = std::vector<read_field>;

std::ostream &operator<<(std::ostream &out, const read_field &f) {
    return out << "{'" << f.value << "', line " << f.line << (f.quoted ? ", quoted}" : "}");
}

// Every record of the text, all fields kept.
std::vector<record> all_records(std::string_view text, char delimiter) {
    delimited_cursor cursor{text, delimiter};
    std::vector<record> records;
    std::vector<text_field> fields;
    for (;;) {
        // The limit of 1000 is far above the field count of the cases here, so no field is cut.
        const record_result result = next_record(cursor, 1000, fields);
        if (result.status != record_status::record) {
            // EXPECT and not ASSERT, since a fatal assertion needs a function returning void.
            EXPECT_EQ(result.status, record_status::end_of_text);
            return records;
        }
        record r;
        for (const text_field &f : fields) {
            r.push_back({f.value, f.line, f.quoted});
        }
        records.push_back(r);
    }
}

TEST(NextRecord, ReadsQuotingLineEndsAndCommentsWithTheLineOfEachField) {
    const struct {
        const char *name;
        std::string text;
        char delimiter;
        std::vector<record> records;
    } cases[] = {
        {"plain, LF, no line end at the end",
         "a,b\nc,d",
         ',',
         {{{"a", 1, false}, {"b", 1, false}}, {{"c", 2, false}, {"d", 2, false}}}},
        {"CR LF and a lone CR are one line end each",
         "a\r\nb\rc\n",
         ',',
         {{{"a", 1, false}}, {{"b", 2, false}}, {{"c", 3, false}}}},
        {"empty fields and an empty line",
         ",x,\n\n",
         ',',
         {{{"", 1, false}, {"x", 1, false}, {"", 1, false}}, {{"", 2, false}}}},
        {"a quoted field holds the delimiter, doubled quotes and line ends",
         "\"a,b\",\"say \"\"hi\"\"\",\"l1\nl2\r\nl3\",z\nnext\n",
         ',',
         {{{"a,b", 1, true}, {"say \"hi\"", 1, true}, {"l1\nl2\r\nl3", 1, true}, {"z", 3, false}},
          {{"next", 4, false}}}},
        {"blanks around quotes are dropped, text after a closing quote kept",
         "  \"a\"  ,\"b\"c, \"\" \n",
         ',',
         {{{"a", 1, true}, {"bc", 1, true}, {"", 1, true}}}},
        {"a quote inside an unquoted field is an ordinary character",
         "ab\"c,d\n",
         ',',
         {{{"ab\"c", 1, false}, {"d", 1, false}}}},
        {"comment lines are skipped and counted",
         "# one\n  # two\r\na,b\n#three\nc\n",
         ',',
         {{{"a", 3, false}, {"b", 3, false}}, {{"c", 5, false}}}},
        {"a '#' inside a record is data",
         "a,#b\n\"#c\"\n",
         ',',
         {{{"a", 1, false}, {"#b", 1, false}}, {{"#c", 2, true}}}},
        {"tab-separated: commas are data",
         "a,b\tc\n",
         '\t',
         {{{"a,b", 1, false}, {"c", 1, false}}}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(all_records(c.text, c.delimiter), c.records) << c.name;
    }
}

TEST(NextRecord, ReportsAQuoteLeftOpenWithItsLine) {
    const std::string text = "a,b\nc,\"d\ne\nf";
    delimited_cursor cursor{text, ','};
    std::vector<text_field> fields;
    ASSERT_EQ(next_record(cursor, 10, fields).status, record_status::record);
    const record_result open = next_record(cursor, 10, fields);
    EXPECT_EQ(open.status, record_status::open_quote);
    EXPECT_EQ(open.open_quote_line, 2);
}

TEST(NextRecord, KeepsAtMostTheFieldsAskedForAndReadsOverTheRest) {
    const std::string text = "a,b,\"c\nc\",d\ne\n";
    delimited_cursor cursor{text, ','};
    std::vector<text_field> fields;
    const record_result first = next_record(cursor, 2, fields);
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_TRUE(first.more_fields);
    const record_result second = next_record(cursor, 2, fields);
    EXPECT_FALSE(second.more_fields);
    // One field and not three: the vector is refilled, not appended to.
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_EQ(fields[0].value, "e");
    EXPECT_EQ(fields[0].line, 3);
}

// A single tab outside quotes outweighs commas, as in "size, bp" followed by a tab. A tab on the
// second line has no say.
TEST(DetectDelimiter, ChoosesTabOnlyWhenTheHeaderLineHasOneOutsideQuotes) {
    EXPECT_EQ(detect_delimiter("subject,ge\n"), ',');
    EXPECT_EQ(detect_delimiter("subject\tge\n"), '\t');
    EXPECT_EQ(detect_delimiter("size, bp\tsubject\n"), '\t');
    EXPECT_EQ(detect_delimiter("\"a\tb\",ge\n"), ',');
    EXPECT_EQ(detect_delimiter("subject,ge\nx\ty\n"), ',');
}

} // namespace
} // namespace mutfreq
