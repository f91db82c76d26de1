// The covariates reader and the design matrix: matrices against ones built by hand (treatment
// contrasts, a chosen reference, interactions, R's indicator coding where a term's margin is
// absent), and every refusal with its file and line.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "model/covariates.hpp"
#include "model/design.hpp"
#include "model/formula.hpp"

namespace mutfreq {
namespace {

// Six subjects: three tissues, two genotypes, a numeric age, three individuals.
constexpr const char *COHORT = "subject,age,tissue,genotype,individual\n"
                               "S1,30,blood,A,P1\n"
                               "S2,40,skin,B,P1\n"
                               "S3,50,blood,B,P2\n"
                               "S4,60,skin,A,P2\n"
                               "S5,70,muscle,A,P3\n"
                               "S6,80,muscle,B,P3\n";

// The positions 0 to n-1 of the table's rows, in file order: the selection build_design takes as
// the subjects to fit. Passing them all keeps row i of the design matched to row i of the text,
// which the hand-built matrices rely on. A table without rows gives an empty selection.
std::vector<std::size_t> all_rows(const covariate_table &table) {
    std::vector<std::size_t> rows(table.rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rows[i] = i;
    }
    return rows;
}

// Runs the whole chain on a text: read, parse, build with every row. The reading and the formula
// are expected to succeed, so it suits only tests whose text and formula are valid; problems found
// while building are not checked here but returned for the caller to look at first. The table and
// the parsed formula are gone once it returns, so what a built_design holds must not point into
// them.
built_design design_of(const std::string &text, const std::string &formula_text,
                       const design_settings &settings = {}) {
    const covariate_reading reading = read_covariates_text("cov.csv", text, 0);
    // An EXPECT does not stop the function. The streamed message is evaluated only when the check
    // fails, so front() is never called on an empty list.
    EXPECT_TRUE(reading.problems.empty()) << reading.problems.front().message;
    const formula_parse parsed = parse_formula(formula_text);
    EXPECT_TRUE(parsed.formula) << parsed.error;
    // The formula is dereferenced whatever the check above said, so a formula_text that does not
    // parse is not a case this helper can report cleanly.
    return build_design(reading.table, *parsed.formula, all_rows(reading.table), settings);
}

// One formula over COHORT and the design it must give. The columns, the entries of each row and
// the indices in term_columns all follow the same column order, so a new case has to keep the
// three in step.
struct matrix_case {
    const char *name;
    const char *formula;
    // Pairs of a column name and the level its contrasts are taken against. A column not listed
    // keeps its default, which for tissue is blood and for genotype is A.
    std::vector<std::pair<std::string, std::string>> references;
    std::vector<std::string> columns;
    std::vector<std::vector<double>> rows; // as model.matrix() gives them in R
    // For each term in formula order, the indices of its columns. The intercept belongs to no
    // term: "~ age + tissue" has it at column 0, so the terms start at {1} and continue with {2,
    // 3}.
    std::vector<std::vector<std::size_t>> term_columns;
};

class DesignMatrixTest : public ::testing::TestWithParam<matrix_case> {};

// Compares names, values and term ownership separately, so a failure tells a wrong label from a
// wrong coding. The values are compared exactly, which holds because the entries are whole
// numbers, 0/1 indicators and their products, all exact in a double.
TEST_P(DesignMatrixTest, MatchesHandBuiltMatrix) {
    const matrix_case &row = GetParam();
    design_settings settings;
    settings.references = row.references;
    const built_design built = design_of(COHORT, row.formula, settings);
    // Stops here if the build was refused, so that the reason is shown rather than a list of
    // mismatches against a design that was not made.
    ASSERT_TRUE(built.problems.empty()) << built.problems.front().message;
    EXPECT_EQ(built.design.column_names, row.columns);
    EXPECT_EQ(built.design.rows, row.rows);
    // Only the column indices are taken from each term, since that is the part the cases write
    // down.
    std::vector<std::vector<std::size_t>> term_columns;
    for (const inference::cohort_term &term : built.design.terms) {
        term_columns.push_back(term.columns);
    }
    EXPECT_EQ(term_columns, row.term_columns);
}

// Rows can be checked by hand against COHORT. In "~ tissue * genotype", S6 is muscle and B:
// intercept 1, muscle 1, skin 0, B 1, then the products 1*1 = 1 and 0*1 = 0. Levels come in sorted
// order, not order of appearance: muscle precedes skin although skin is met first, at S2. In "~
// factor(age)" the reference is given for the column "age", not for the term's text, and S2, aged
// 40, is left with the intercept alone. GoogleTest builds test names from the name field, so it
// must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Codings, DesignMatrixTest,
    ::testing::Values(
        matrix_case{"NumericAndFactor",
                    "~ age + tissue",
                    {},
                    {"(Intercept)", "age", "tissuemuscle", "tissueskin"},
                    {{1, 30, 0, 0},
                     {1, 40, 0, 1},
                     {1, 50, 0, 0},
                     {1, 60, 0, 1},
                     {1, 70, 1, 0},
                     {1, 80, 1, 0}},
                    {{1}, {2, 3}}},
        matrix_case{"ChosenReference",
                    "~ tissue",
                    {{"tissue", "skin"}},
                    {"(Intercept)", "tissueblood", "tissuemuscle"},
                    {{1, 1, 0}, {1, 0, 0}, {1, 1, 0}, {1, 0, 0}, {1, 0, 1}, {1, 0, 1}},
                    {{1, 2}}},
        matrix_case{"NoInterceptGivesEveryLevel",
                    "~ 0 + tissue",
                    {},
                    {"tissueblood", "tissuemuscle", "tissueskin"},
                    {{1, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0, 1, 0}},
                    {{0, 1, 2}}},
        // R's model.matrix(~ 0 + tissue + genotype): the second factor by contrasts.
        matrix_case{
            "NoInterceptSecondFactorByContrasts",
            "~ 0 + tissue + genotype",
            {},
            {"tissueblood", "tissuemuscle", "tissueskin", "genotypeB"},
            {{1, 0, 0, 0}, {0, 0, 1, 1}, {1, 0, 0, 1}, {0, 0, 1, 0}, {0, 1, 0, 0}, {0, 1, 0, 1}},
            {{0, 1, 2}, {3}}},
        matrix_case{"NumericByFactor",
                    "~ age * genotype",
                    {},
                    {"(Intercept)", "age", "genotypeB", "age:genotypeB"},
                    {{1, 30, 0, 0},
                     {1, 40, 1, 40},
                     {1, 50, 1, 50},
                     {1, 60, 0, 0},
                     {1, 70, 0, 0},
                     {1, 80, 1, 80}},
                    {{1}, {2}, {3}}},
        // Without the factor's main effect its every level gets a slope.
        matrix_case{"InteractionWithoutMargin",
                    "~ age:genotype",
                    {},
                    {"(Intercept)", "age:genotypeA", "age:genotypeB"},
                    {{1, 30, 0}, {1, 0, 40}, {1, 0, 50}, {1, 60, 0}, {1, 70, 0}, {1, 0, 80}},
                    {{1, 2}}},
        // Two factors: the first one's levels vary fastest.
        matrix_case{"FactorByFactor",
                    "~ tissue * genotype",
                    {},
                    {"(Intercept)", "tissuemuscle", "tissueskin", "genotypeB",
                     "tissuemuscle:genotypeB", "tissueskin:genotypeB"},
                    {{1, 0, 0, 0, 0, 0},
                     {1, 0, 1, 1, 0, 1},
                     {1, 0, 0, 1, 0, 0},
                     {1, 0, 1, 0, 0, 0},
                     {1, 1, 0, 0, 0, 0},
                     {1, 1, 0, 1, 1, 0}},
                    {{1, 2}, {3}, {4, 5}}},
        matrix_case{"NumericReadAsFactor",
                    "~ factor(age)",
                    {{"age", "40"}},
                    {"(Intercept)", "factor(age)30", "factor(age)50", "factor(age)60",
                     "factor(age)70", "factor(age)80"},
                    {{1, 1, 0, 0, 0, 0},
                     {1, 0, 0, 0, 0, 0},
                     {1, 0, 1, 0, 0, 0},
                     {1, 0, 0, 1, 0, 0},
                     {1, 0, 0, 0, 1, 0},
                     {1, 0, 0, 0, 0, 1}},
                    {{1, 2, 3, 4, 5}}}),
    [](const ::testing::TestParamInfo<matrix_case> &info) { return info.param.name; });

// A group gets the next free number when its name is first met, so P1, P1, P2, P2, P3, P3 becomes
// 0, 0, 1, 1, 2, 2, and group_names is indexed by that number.
TEST(DesignGroupsTest, GroupByNumbersGroupsInOrderOfFirstAppearance) {
    design_settings settings;
    settings.group_by = "individual";
    const built_design built = design_of(COHORT, "~ age", settings);
    ASSERT_TRUE(built.problems.empty());
    EXPECT_EQ(built.design.group, (std::vector<std::size_t>{0, 0, 1, 1, 2, 2}));
    EXPECT_EQ(built.design.groups, 3u);
    EXPECT_EQ(built.group_names, (std::vector<std::string>{"P1", "P2", "P3"}));
    // With no grouping column each subject is a group of its own, numbered by its row.
    const built_design own = design_of(COHORT, "~ age");
    EXPECT_EQ(own.design.group, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5}));
}

// Checks the step, the change in a column that its coefficient is reported for, and the list of
// numeric covariates. For the ages 30 to 80 the squared deviations from 55 sum to 1750; divided by
// 5 that is 350, whose root is the 18.7 below.
TEST(DesignGroupsTest, SlopesReadPerARoundStep) {
    const built_design built = design_of(COHORT, "~ age * genotype");
    ASSERT_TRUE(built.problems.empty());
    // The ages' standard deviation is 18.7: per 10 years.
    EXPECT_EQ(built.columns[1].step, 10);
    // An indicator can only go from 0 to 1, so its step is 1. The interaction age:genotypeB takes
    // the step of age, which keeps the difference between slopes on the same 10-year scale as the
    // slope itself.
    EXPECT_EQ(built.columns[2].step, 1);
    EXPECT_EQ(built.columns[3].step, 10);
    // Only age is listed: the interaction adds no entry of its own. The size is asserted because
    // the next lines index the list. The values are the ages as read, one per subject, not divided
    // by the step.
    ASSERT_EQ(built.numeric.size(), 1u);
    EXPECT_EQ(built.numeric[0].column, 1u);
    EXPECT_EQ(built.numeric[0].values, (std::vector<double>{30, 40, 50, 60, 70, 80}));
}

// The kind of a column depends on the rest of the formula, not only on the covariate: tissue gives
// level_intercept columns in the first formula and level columns in the second.
TEST(DesignGroupsTest, ColumnKindsSayHowEachCoefficientReads) {
    // Takes the kinds in column order, so position i of an expected list speaks of column i of the
    // matrix.
    const auto kinds = [](const built_design &built) {
        std::vector<column_kind> out;
        for (const design_column &column : built.columns) {
            out.push_back(column.kind);
        }
        return out;
    };
    // Without an intercept the first factor's every level is its own intercept; the second
    // factor's levels are contrasts against its reference, as R codes ~ 0 + a + b.
    EXPECT_EQ(kinds(design_of(COHORT, "~ 0 + tissue + genotype + age:genotype")),
              (std::vector<column_kind>{column_kind::level_intercept, column_kind::level_intercept,
                                        column_kind::level_intercept, column_kind::level,
                                        column_kind::interaction, column_kind::interaction}));
    // With an intercept, blood is absorbed into it as the reference, which leaves tissue two
    // columns, both contrasts. The first formula above has six columns: three tissues, genotypeB,
    // and an age slope for each of the two genotypes, since age has no main effect there.
    EXPECT_EQ(kinds(design_of(COHORT, "~ age + tissue")),
              (std::vector<column_kind>{column_kind::intercept, column_kind::numeric,
                                        column_kind::level, column_kind::level}));
}

// With semicolons between the fields a comma can only be a decimal mark, so "0,5" reads as 0.5,
// and a plain "2" in the same column is still accepted. A tab-separated table gets no such
// reading: one of the refusal cases below has its "0,5" refused.
TEST(DesignReaderTest, SemicolonTablesReadDecimalCommas) {
    const built_design built = design_of("subject;dose\nA;0,5\nB;1,25\nC;2\n", "~ dose");
    ASSERT_TRUE(built.problems.empty());
    EXPECT_EQ(built.design.rows, (std::vector<std::vector<double>>{{1, 0.5}, {1, 1.25}, {1, 2}}));
}

// An input that must be refused, either by the reader or by build_design. The formula and settings
// come into play only if the reader accepts the covariates, but the formula must parse in any case
// that gets that far.
struct refusal_case {
    const char *name;
    const char *covariates;
    const char *formula;
    design_settings settings;
    std::int64_t line;   // of the first problem
    const char *message; // a part of it
};

class DesignRefusalTest : public ::testing::TestWithParam<refusal_case> {};

// Takes the problems of whichever stage refuses first and checks the first of them only, so the
// order in which problems are reported matters to these cases. Later problems are not looked at.
TEST_P(DesignRefusalTest, NamesFileLineAndCause) {
    const refusal_case &row = GetParam();
    const covariate_reading reading = read_covariates_text("cov.csv", row.covariates, 0);
    std::vector<input_problem> problems = reading.problems;
    // A table the reader refused is not passed on to the build, so a reader case is judged by the
    // reader's own message.
    if (problems.empty()) {
        const formula_parse parsed = parse_formula(row.formula);
        ASSERT_TRUE(parsed.formula) << parsed.error;
        problems =
            build_design(reading.table, *parsed.formula, all_rows(reading.table), row.settings)
                .problems;
    }
    // Has to be an ASSERT: the lines after it call front(), which is undefined on an empty list.
    ASSERT_FALSE(problems.empty()) << row.name;
    EXPECT_EQ(problems.front().file, "cov.csv");
    EXPECT_EQ(problems.front().line, row.line) << problems.front().message;
    // A substring match, so a case fixes the telling part of the message and leaves the wording
    // around it free.
    EXPECT_NE(problems.front().message.find(row.message), std::string::npos)
        << problems.front().message;
}

// Settings that choose one reference level and leave everything else at its default, so that a
// refusal can only come from that choice.
design_settings reference(const char *column, const char *level) {
    design_settings settings;
    settings.references = {{column, level}};
    return settings;
}

// The same for a grouping column alone.
design_settings grouped(const char *column) {
    design_settings settings;
    settings.group_by = column;
    return settings;
}

INSTANTIATE_TEST_SUITE_P(
    BadCovariates, DesignRefusalTest,
    ::testing::Values(
        refusal_case{"NoSubjectColumn", "name,age\nA,1\n", "~ age", {}, 1, "column 'subject'"},
        refusal_case{"EmptyFile", "# nothing\n\n", "~ age", {}, 0, "holds no data"},
        refusal_case{"HeaderOnly", "subject,age\n", "~ age", {}, 1, "no row"},
        refusal_case{"NameTwice", "subject,age,age\nA,1,2\n", "~ age", {}, 1, "twice"},
        refusal_case{"ControlInHeader",
                     "subject,a\x1b[2Jge\nA,1\n",
                     "~ age",
                     {},
                     1,
                     "column 2 of the header holds the control character U+001B"},
        refusal_case{"SubjectTwice",
                     "subject,age\nA,1\nB,2\nA,3\n",
                     "~ age",
                     {},
                     4,
                     "covariates on line 2 already"},
        refusal_case{"RowShape", "subject,age\nA,1\nB,2,3\n", "~ age", {}, 3, "has 3 fields"},
        refusal_case{
            "EmptySubject", "subject,age\n,1\n", "~ age", {}, 2, "column 'subject' is empty"},
        refusal_case{"UnknownColumn",
                     "# a comment\nsubject,age\nA,1\nB,2\nC,3\n",
                     "~ agee",
                     {},
                     2,
                     "'agee', which the covariates do not have (their columns: 'subject', "
                     "'age')"},
        refusal_case{"SubjectIsNoCovariate",
                     "subject,age\nA,1\nB,2\n",
                     "~ subject",
                     {},
                     1,
                     "names the subjects"},
        refusal_case{"MissingNumber",
                     "subject,age\nA,1\nB,\nC,3\n",
                     "~ age",
                     {},
                     3,
                     "no value for subject 'B'"},
        refusal_case{"MissingNA", "subject,age\nA,1\nB,2\nC,NA\n", "~ age", {}, 4, "(NA)"},
        refusal_case{"NotANumber",
                     "subject,age\nA,1\nB,2\nC,n/a\nD,4\n",
                     "~ age",
                     {},
                     4,
                     "'n/a' (subject 'C') is not a finite number, and 3 of the column's 4"},
        refusal_case{"InfiniteNumber",
                     "subject,age\nA,1\nB,inf\nC,3\n",
                     "~ age",
                     {},
                     3,
                     "not a finite number"},
        refusal_case{"DecimalCommaInCommaTable",
                     "subject\tdose\nA\t1\nB\t0,5\nC\t2\n",
                     "~ dose",
                     {},
                     3,
                     "'0,5'"},
        refusal_case{"OneLevel",
                     "subject,tissue\nA,blood\nB,blood\nC,blood\n",
                     "~ tissue",
                     {},
                     1,
                     "one level, 'blood', among the 3 subjects"},
        refusal_case{"ReferenceUnknownLevel", COHORT, "~ tissue", reference("tissue", "lung"), 1,
                     "no level 'lung' among the subjects fitted (its levels: 'blood', 'muscle', "
                     "'skin')"},
        refusal_case{"ReferenceOfNumeric", COHORT, "~ age", reference("age", "30"), 1,
                     "is numeric"},
        refusal_case{"ReferenceNotInFormula", COHORT, "~ age", reference("tissue", "skin"), 1,
                     "no term of the column 'tissue'"},
        refusal_case{"GroupByUnknown", COHORT, "~ age", grouped("patient"), 1,
                     "--group-by names the column 'patient'"},
        refusal_case{"GroupByMissing", "subject,age,p\nA,1,x\nB,2,\n", "~ age", grouped("p"), 3,
                     "(--group-by) has no value for subject 'B'"},
        refusal_case{"CollinearColumns",
                     "subject,a,b\nA,1,2\nB,2,4\nC,3,6\nD,4,8\n",
                     "~ a + b",
                     {},
                     1,
                     "column 'b' is a linear combination of 'a' ("},
        refusal_case{"ZeroColumn",
                     "subject,a\nA,0\nB,0\nC,0\n",
                     "~ a",
                     {},
                     1,
                     "column 'a' is 0 for every subject fitted"}),
    [](const ::testing::TestParamInfo<refusal_case> &info) { return info.param.name; });

// A dependent column is reported against the columns before it that make it up. In the first
// design c stands between a and b and must not be named, as it has no part in the combination.
TEST(DesignRankTest, NamesTheColumnsOfTheCombination) {
    // b = 2 a - 1 for every subject: a combination of the intercept and a; c is independent.
    const built_design built =
        design_of("subject,a,b,c\nA,1,1,5\nB,2,3,1\nC,3,5,0\nD,4,7,2\n", "~ a + c + b");
    // One dependency gives one problem. The " (" that ends the expected text closes the list of
    // names, so a message that also named c would not match.
    ASSERT_EQ(built.problems.size(), 1u);
    EXPECT_NE(built.problems[0].message.find(
                  "column 'b' is a linear combination of '(Intercept)', 'a' ("),
              std::string::npos)
        << built.problems[0].message;
    // Two factors that say the same thing about every subject.
    const built_design twins = design_of("subject,x,y\nA,p,u\nB,q,v\nC,p,u\nD,q,v\n", "~ x + y");
    // With p and u as references, xq and yv are both 0, 1, 0, 1. The later one, yv, is reported,
    // and the intercept is left out of the list because it is not needed.
    ASSERT_EQ(twins.problems.size(), 1u);
    EXPECT_NE(twins.problems[0].message.find("column 'yv' is a linear combination of 'xq' ("),
              std::string::npos)
        << twins.problems[0].message;
}

// The size has to be worked out from the numbers of levels alone; checking it after building the
// matrix would already have cost the memory the limit is there to spare.
TEST(DesignRankTest, TooManyColumnsAreRefusedBeforeAnyIsMade) {
    // Two factors of 300 levels each: their interaction would be 90,000 columns of 300 rows.
    std::string text = "subject,a,b\n";
    // Row i is "Si,ai,bi", for instance "S7,a7,b7": every subject brings a new level of both
    // factors, which gives each of them 300 levels from 300 rows.
    for (int i = 0; i < 300; ++i) {
        const std::string n = std::to_string(i);
        text += "S";
        text += n;
        text += ",a";
        text += n;
        text += ",b";
        text += n;
        text += "\n";
    }
    const built_design built = design_of(text, "~ a:b");
    ASSERT_EQ(built.problems.size(), 1u);
    EXPECT_NE(built.problems[0].message.find("more than 200 columns"), std::string::npos)
        << built.problems[0].message;
    // Shows that the refusal left no matrix behind, not just that a message was added.
    EXPECT_TRUE(built.design.rows.empty());
}

TEST(DesignRankTest, IndependentColumnsOfVeryDifferentScalesPass) {
    const built_design built =
        design_of("subject,small,large\nA,0.001,1e6\nB,0.002,3e6\nC,0.0035,2e6\nD,0.001,5e6\n",
                  "~ small + large");
    EXPECT_TRUE(built.problems.empty()) << built.problems.front().message;
}

// Formulas made of random tokens, parsed and, where they parse, made into designs of the six
// subjects: every one either refused with a reason or a design whose shape agrees with itself
// (run under the sanitizers, any read out of bounds is a failure too).
TEST(DesignRandomFormulaTest, EveryFormulaIsRefusedOrMakesAConsistentDesign) {
    // Read once and shared by all the draws, as only the formula changes between them.
    const covariate_reading reading = read_covariates_text("cov.csv", COHORT, 0);
    ASSERT_TRUE(reading.problems.empty());
    const std::vector<std::string> tokens = {
        "~", "age", "tissue", "genotype",    "(",     ")",       "+",          "-", "*",
        ":", "0",   "1",      "factor(age)", "`age`", "subject", "individual", " "};
    // The fixed seed makes a failure repeatable. The standard fixes the generator's numbers but
    // not how the distributions use them, so another standard library may draw other formulas.
    std::mt19937 random(20270103);
    std::uniform_int_distribution<std::size_t> pick(0, tokens.size() - 1);
    std::uniform_int_distribution<int> length(1, 12);
    std::size_t made = 0;
    for (int k = 0; k < 3000; ++k) {
        // The leading tilde gives each text a chance to parse; a second one may still be drawn
        // from the tokens.
        std::string text = "~";
        // The length is drawn once, when the loop starts, and counted down, so a text has 1 to 12
        // tokens after the tilde.
        for (int t = length(random); t > 0; --t) {
            text += tokens[pick(random)];
        }
        const formula_parse parsed = parse_formula(text);
        // A refusal by the parser is a valid result, but only with a reason attached.
        if (!parsed.formula) {
            EXPECT_FALSE(parsed.error.empty()) << text;
            continue;
        }
        const built_design built =
            build_design(reading.table, *parsed.formula, all_rows(reading.table), {});
        // A formula that parses can still fail against the table, for instance by naming subject
        // or by giving collinear columns. Such a design is not held to the shape checks below.
        if (!built.problems.empty()) {
            continue;
        }
        ++made;
        const std::size_t columns = built.design.column_names.size();
        // The descriptions, the names and the matrix's columns are parallel lists, read by the
        // same index, so their lengths must agree.
        EXPECT_EQ(built.columns.size(), columns) << text;
        ASSERT_EQ(built.design.rows.size(), 6u) << text;
        for (const std::vector<double> &row : built.design.rows) {
            EXPECT_EQ(row.size(), columns) << text;
        }
        // Counts how many terms claim each column. For "~ age + tissue" it ends as 0, 1, 1, 1: a 0
        // past the intercept would be a column without a term, a 2 one shared between terms.
        std::vector<int> owned(columns, 0);
        for (const inference::cohort_term &term : built.design.terms) {
            for (const std::size_t c : term.columns) {
                // Must stop the test, not just note the failure, because the next line writes to
                // owned at this index.
                ASSERT_LT(c, columns) << text;
                ++owned[c];
            }
        }
        // Every column but the intercept belongs to exactly one term.
        for (std::size_t c = 0; c < columns; ++c) {
            // A level_intercept column counts as owned: in "~ 0 + tissue" all three columns belong
            // to the tissue term, and no column is expected to be without one.
            EXPECT_EQ(owned[c], built.columns[c].kind == column_kind::intercept ? 0 : 1)
                << text << ": " << built.design.column_names[c];
        }
    }
    EXPECT_GT(made, 100u); // the draws reach the designs, not only the parser's refusals
}

} // namespace
} // namespace mutfreq
