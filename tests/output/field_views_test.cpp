#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "output/field_views.hpp"

namespace mutfreq::test {
namespace {

// One value of each kind with its style, and how JSON and the text format must show it.
struct view_case {
    const char *what;
    field_value value;
    field_style style;
    const char *json; // as nlohmann dumps it
    const char *text;
};

void PrintTo(const view_case &c, std::ostream *os) {
    *os << c.what;
}

class FieldValueViewTest : public ::testing::TestWithParam<view_case> {};

TEST_P(FieldValueViewTest, JsonAndTextOfAValue) {
    const view_case &c = GetParam();
    EXPECT_EQ(field_json(c.value, c.style).dump(), c.json) << c.what;
    EXPECT_EQ(field_text(c.value, c.style), c.text) << c.what;
}

inference::goodness_of_fit fit(bool testable) {
    inference::goodness_of_fit gof{};
    gof.deviance = 10.5;
    gof.df = 2;
    gof.p = 0.00522;
    gof.testable = testable;
    return gof;
}

const field_style PLAIN{};
const field_style FRACTION{true, nullptr, nullptr, false};
const field_style SIGNED{false, nullptr, nullptr, true};
const field_style KIND{false, "progenitor", "mutant", false};

INSTANTIATE_TEST_SUITE_P(
    Values, FieldValueViewTest,
    ::testing::Values(
        view_case{"a number", std::optional<double>(0.125), PLAIN, "0.125", "0.125"},
        view_case{"six digits in text", std::optional<double>(1.0 / 3), PLAIN, "0.3333333333333333",
                  "0.333333"},
        view_case{"a missing number", std::optional<double>(), PLAIN, "null", "NA"},
        view_case{"not a number", std::optional<double>(NAN), PLAIN, "null", "NA"},
        // A fraction's exact 0 reads as the integer 0 in JSON; any other number is a float.
        view_case{"a fraction of 0", std::optional<double>(0.0), FRACTION, "0", "0"},
        view_case{"a number 0", std::optional<double>(0.0), PLAIN, "0.0", "0"},
        view_case{"a change", std::optional<double>(-6.0), SIGNED, "-6.0", "-6"},
        view_case{"a gain", std::optional<double>(4.0), SIGNED, "4.0", "+4"},
        view_case{"an integer", std::int64_t{96}, PLAIN, "96", "96"},
        view_case{"a lineage", std::optional<std::int64_t>(94), PLAIN, "94", "94"},
        view_case{"no lineage", std::optional<std::int64_t>(), PLAIN, "null", "-"},
        view_case{"yes", true, KIND, "true", "progenitor"},
        view_case{"no", false, KIND, "false", "mutant"},
        view_case{"a word", std::string("contraction"), PLAIN, "\"contraction\"", "contraction"},
        view_case{"an interval", std::optional<interval>(interval::of(0.0625, 0.25)), PLAIN,
                  "[0.0625,0.25]", "0.0625 to 0.25"},
        view_case{"an end nothing bounds", std::optional<interval>(interval::of(0.03125, INFINITY)),
                  PLAIN, "[0.03125,null]", "0.03125 to unbounded"},
        view_case{
            "an end not known",
            std::optional<interval>(interval{interval_end::of(0.375), interval_end::unknown()}),
            PLAIN, "[0.375,null]", "0.375 to NA"},
        view_case{"no interval", std::optional<interval>(), PLAIN, "null", "NA"},
        view_case{"counts", std::vector<std::int32_t>{3, 0, 5}, PLAIN, "[3,0,5]", "3 0 5"},
        view_case{"a fit", fit(true), PLAIN, R"({"deviance":10.5,"df":2,"p":0.00522})",
                  "deviance 10.5, 2 df, p 0.00522"},
        view_case{"a fit of one run", fit(false), PLAIN, R"({"deviance":null,"df":0,"p":null})",
                  "not testable"}));

// Rows of pairs (a, b): b is a field of the likelihood analysis, absent where b < 0.
using pair_row = std::pair<int, int>;
using context = std::vector<pair_row>;

const row_field<pair_row, context> PAIR_FIELDS[] = {
    {nullptr, "row", false,
     [](const context &, const pair_row &, std::size_t i) {
         return field_value(std::int64_t(i + 1));
     }},
    {"a", "a", false,
     [](const context &, const pair_row &r, std::size_t) {
         return field_value(std::int64_t(r.first));
     }},
    {"b", "b", true,
     [](const context &, const pair_row &r, std::size_t) {
         return r.second < 0 ? field_value(field_absent{}) : field_value(std::int64_t(r.second));
     }},
    {"c", nullptr, false,
     [](const context &, const pair_row &r, std::size_t) {
         return field_value(std::optional<double>(r.first / 2.0));
     }},
};

// The header and each row come from the same list: a text-only field is in the table alone, a
// JSON-only one in the objects alone, a likelihood field headed only with the likelihood, and an
// absent value leaves out its member and its cell.
TEST(FieldRowsTest, HeaderObjectsAndCellsFromOneList) {
    const context rows = {{1, 5}, {2, -1}};
    const std::span<const row_field<pair_row, context>> fields = PAIR_FIELDS;
    EXPECT_EQ(rows_array(fields, rows, rows).dump(), R"([{"a":1,"b":5,"c":0.5},{"a":2,"c":1.0}])");
    using table = std::vector<std::vector<std::string>>;
    EXPECT_EQ(field_table(fields, rows, rows, true),
              (table{{"row", "a", "b"}, {"1", "1", "5"}, {"2", "2"}}));
    EXPECT_EQ(field_table(fields, rows, rows, false),
              (table{{"row", "a"}, {"1", "1"}, {"2", "2"}}));
    EXPECT_EQ(field_table(fields, rows, context{}, true), (table{{"row", "a", "b"}}));
}

} // namespace
} // namespace mutfreq::test
