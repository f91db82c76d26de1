// The formula parser against R's expansion of the same formulas (terms.formula: the term labels
// in R's order and whether the intercept is in), and its refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/formula.hpp"

namespace mutfreq {
namespace {

// Runs the formula parser over two tables of formulas and one depth check. Accepted formulas have
// their terms turned back into labels and compared, with the intercept flag, against what R gives.
// Refused ones must yield no formula and an error containing a given text. The tables feed
// parameterized tests, so each row runs and fails on its own, and a new case needs only a new row.
struct expansion_case {
    const char *formula;
    std::vector<std::string> labels; // attr(terms(f), "term.labels") in R
    // Kept apart from the labels because the intercept is not among them: "~ 1" has no labels, yet
    // this is true.
    bool intercept;
};

class FormulaExpansionTest : public ::testing::TestWithParam<expansion_case> {};

TEST_P(FormulaExpansionTest, GivesRTermsInROrder) {
    const expansion_case &row = GetParam();
    const formula_parse parsed = parse_formula(row.formula);
    // Has to be an ASSERT: the loop below dereferences the formula, which a failed parse does not
    // hold. The parser's error goes into the failure message.
    ASSERT_TRUE(parsed.formula) << row.formula << ": " << parsed.error;
    std::vector<std::string> labels;
    for (const std::vector<std::size_t> &term : parsed.formula->terms) {
        // A term is only a list of numbers, so the formula it belongs to is needed to turn it into
        // names.
        labels.push_back(term_label(*parsed.formula, term));
    }
    // Compares whole vectors, so a wrong order or a repeated term fails as well as a wrong label.
    EXPECT_EQ(labels, row.labels) << row.formula;
    EXPECT_EQ(parsed.formula->intercept, row.intercept) << row.formula;
}

// Later parts of a formula act on earlier ones: in "~ tissue + 0 + 1" the 0 takes the intercept
// out and the 1 puts it back, so the flag is true.
INSTANTIATE_TEST_SUITE_P(
    RFormulas, FormulaExpansionTest,
    ::testing::Values(
        expansion_case{"~ age + cag + tissue", {"age", "cag", "tissue"}, true},
        expansion_case{"~age*tissue", {"age", "tissue", "age:tissue"}, true},
        expansion_case{"~ a*b*c", {"a", "b", "c", "a:b", "a:c", "b:c", "a:b:c"}, true},
        // ':' binds tighter than '*': a*b:c is a + b:c + a:b:c.
        expansion_case{"~ a*b:c", {"a", "b:c", "a:b:c"}, true},
        expansion_case{"~ (age + cag):tissue", {"age:tissue", "cag:tissue"}, true},
        // Terms come by their order, then as written; a term's variables in order of first
        // appearance, however the term writes them.
        expansion_case{"~ tissue:age + cag + age", {"cag", "age", "tissue:age"}, true},
        expansion_case{"~ age + tissue + tissue:age", {"age", "tissue", "age:tissue"}, true},
        expansion_case{"~ age + age + age:age", {"age"}, true},
        expansion_case{"~ a*b - a:b", {"a", "b"}, true},
        expansion_case{"~ 0 + tissue", {"tissue"}, false},
        expansion_case{"~ tissue - 1", {"tissue"}, false},
        expansion_case{"~ tissue + 0 + 1", {"tissue"}, true}, expansion_case{"~ 1", {}, true},
        expansion_case{"~ age + factor(dose)", {"age", "factor(dose)"}, true},
        expansion_case{
            "~ `repeat length` * sex", {"repeat length", "sex", "repeat length:sex"}, true},
        expansion_case{"~ x.1 + x_2", {"x.1", "x_2"}, true}));

struct refusal_case {
    const char *formula;
    const char *message; // a part of the error
};

class FormulaRefusalTest : public ::testing::TestWithParam<refusal_case> {};

TEST_P(FormulaRefusalTest, SaysWhatIsWrongAndWhere) {
    const formula_parse parsed = parse_formula(GetParam().formula);
    EXPECT_FALSE(parsed.formula) << GetParam().formula;
    // Searches for a part of the error, so the rest of the wording can change without breaking the
    // row.
    EXPECT_NE(parsed.error.find(GetParam().message), std::string::npos)
        << GetParam().formula << ": " << parsed.error;
}

// Character positions count from 1, and something missing at the end is placed one past the last
// character: "~ age +" has 7 characters, so the error says 8. In the last row nine crossed
// variables make 2^9 - 1 = 511 terms, over the limit of 256; eight would make 255 and fit.
INSTANTIATE_TEST_SUITE_P(
    BadFormulas, FormulaRefusalTest,
    ::testing::Values(refusal_case{"age + cag", "starts with '~'"},
                      refusal_case{"y ~ age", "set by --figure"},
                      refusal_case{"", "starts with '~'"},
                      refusal_case{"~", "missing at the end (character 2)"},
                      refusal_case{"~ age +", "missing at the end (character 8)"},
                      refusal_case{"~ age + + cag", "missing before '+' (character 9)"},
                      refusal_case{"~ (age + cag", "')' is missing"},
                      refusal_case{"~ age )", "unexpected ')' (character 7)"},
                      refusal_case{"~ log(age)", "'log(' is not a function"},
                      refusal_case{"~ age:1", "cannot be in an interaction"},
                      refusal_case{"~ age - cag", "removes a term the formula does not have"},
                      refusal_case{"~ `age", "backquote is not closed"},
                      refusal_case{"~ dose + factor(dose)", "both as itself and as factor(dose)"},
                      refusal_case{"~ 2age", "missing before '2'"},
                      refusal_case{"~ a*b*c*d*e*f*g*h*i", "more than 256 terms"}));

TEST(FormulaDepthTest, DeepParenthesesAreRefusedNotOverflowed) {
    // The parentheses balance in both strings, so depth is the only ground for refusal.
    const std::string deep = "~ " + std::string(5000, '(') + "a" + std::string(5000, ')');
    EXPECT_FALSE(parse_formula(deep).formula);
    const std::string nested = "~ " + std::string(1000, '(') + "a" + std::string(1000, ')');
    const formula_parse parsed = parse_formula(nested);
    EXPECT_FALSE(parsed.formula);
    EXPECT_NE(parsed.error.find("nested too deep"), std::string::npos) << parsed.error;
}

} // namespace
} // namespace mutfreq
