// Whole-program runs of `mutfreq model`: every refusal with its place and exit code and nothing
// written, and the worked example's outputs read back (JSON against TSV, the documented names).
#include <cmath>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "support/run_program.hpp"
#include "support/table_text.hpp"

namespace mutfreq::test {
namespace {

// Tests on the example cohort start the program without a folder of their own, so both paths have
// to resolve from wherever it is started. Their checks rest on this cohort's size and order: 48
// subjects in 24 individuals, with P01-blood first.
const std::string COUNTS = std::string(EXAMPLES_DIR) + "/cohort_counts.csv";
const std::string COVARIATES = std::string(EXAMPLES_DIR) + "/cohort_covariates.csv";

// Six subjects of a wide table: two with no mutant seen.
constexpr const char *SMALL_COUNTS = "subject,progenitors,ge,wells,100,102\n"
                                     "A,100,1,96,60,2\n"
                                     "B,100,1,96,58,0\n"
                                     "C,100,1,96,61,4\n"
                                     "D,100,1,96,55,1\n"
                                     "E,100,1,96,63,0\n"
                                     "F,100,1,96,57,3\n";

// Each column serves a different case. Age has six distinct values, so factor(age) needs an
// intercept and five level terms, six coefficients for six subjects, and the refusal expects the
// formula to ask for 8. Tissue has two levels for the reference cases, and site has the single
// level x, which leaves no contrast to fit.
constexpr const char *SMALL_COVARIATES = "subject,age,tissue,site\n"
                                         "A,30,blood,x\n"
                                         "B,40,skin,x\n"
                                         "C,50,blood,x\n"
                                         "D,60,skin,x\n"
                                         "E,70,blood,x\n"
                                         "F,80,skin,x\n";

// The rows below fill this by position, so the order of the members is part of how they are
// written. The counts come last because they alone have a default, which lets a row that is only
// about covariates or options leave them out.
struct refusal_case {
    const char *name;
    const char *covariates; // the small counts' covariates
    std::vector<std::string> options;
    int exit_code;
    const char *place;   // the start of the first line on stderr, the folder's path left out
    const char *message; // a part of it
    const char *counts = SMALL_COUNTS;
};

// The fixture holds no state. Each row becomes a test of its own, named after the row's first
// member, so a name must be unique and made of letters, digits or underscores.
class ModelRefusalTest : public ::testing::TestWithParam<refusal_case> {};

// Every row names both a table and a report to write, so a run that went on after the refusal
// would leave something in one of them. The files are given by bare names and the program is
// started in the folder, which is why the messages can be compared without a temporary path in
// them.
TEST_P(ModelRefusalTest, RefusesWithPlaceAndWritesNothing) {
    const refusal_case &row = GetParam();
    const std::string folder = temporary_directory("model_refusal");
    write_file(folder + "/counts.csv", row.counts);
    write_file(folder + "/cov.csv", row.covariates);
    std::vector<std::string> arguments = {"model", "counts.csv", "--covariates", "cov.csv",
                                          "-o",    "out.txt",    "--report",     "r.html"};
    // The formula is not among the fixed arguments, so each row has to bring its own. That also
    // lets a row give one that does not parse.
    arguments.insert(arguments.end(), row.options.begin(), row.options.end());
    const program_run run = run_mutfreq_args(arguments, "", 0, folder);
    EXPECT_EQ(run.exit_code, row.exit_code) << run.err;
    EXPECT_EQ(run.out, "");
    // Searching backwards from position 0 can match only at the start, so this asks that the error
    // begins with the place. The message below may stand anywhere in the text.
    EXPECT_EQ(run.err.rfind(row.place, 0), 0u) << run.err;
    EXPECT_NE(run.err.find(row.message), std::string::npos) << run.err;
    EXPECT_TRUE(file_contents(folder + "/out.txt").empty());
    EXPECT_TRUE(file_contents(folder + "/r.html").empty());
}

// No subject with a mutant seen; two of one individual with changes of opposite signs only.
const char *const NO_MUTANT_COUNTS = "subject,progenitors,ge,wells,100,102\n"
                                     "A,100,1,96,60,0\nB,100,1,96,58,0\nC,100,1,96,61,0\n"
                                     "D,100,1,96,55,0\nE,100,1,96,63,0\nF,100,1,96,57,0\n";
// A saw 102 in three wells and 98 in none, B saw 98 in two wells and 102 in none. The other four
// subjects saw both alleles, so A and B are the only pair whose changes can contradict each other,
// and the refusal has to name just them.
const char *const OPPOSITE_SIGNS_COUNTS = "subject,progenitors,ge,wells,98,100,102\n"
                                          "A,100,1,96,0,60,3\nB,100,1,96,2,58,0\n"
                                          "C,100,1,96,1,61,4\nD,100,1,96,2,55,1\n"
                                          "E,100,1,96,1,63,2\nF,100,1,96,3,57,1\n";
// The column ind pairs A with B, C with D and E with F. A and B also share the age 30, so a model
// of age grouped by ind has nothing to tell them apart and must fit both with one mean change. The
// column one puts all six in a single group, for the refusal of a grouping that separates nobody.
const char *const INDIVIDUALS = "subject,age,ind,one\nA,30,1,x\nB,30,1,x\nC,50,2,x\n"
                                "D,60,2,x\nE,70,3,x\nF,80,3,x\n";

const char *const WITH_EXTRA = "subject,age\nA,1\nB,2\nC,3\nD,4\nE,5\nF,6\nG,7\n";
// F has counts and no row here, so there is no line to point at and the expected place is the file
// name alone.
const char *const WITHOUT_F = "subject,age\nA,1\nB,2\nC,3\nD,4\nE,5\n";

INSTANTIATE_TEST_SUITE_P(
    Refusals, ModelRefusalTest,
    ::testing::Values(refusal_case{"SubjectWithoutCovariates",
                                   WITHOUT_F,
                                   {"--formula", "~ age"},
                                   1,
                                   "cov.csv: no covariates for the subject 'F'",
                                   "of the counts"},
                      refusal_case{"CovariatesWithoutSubject",
                                   WITH_EXTRA,
                                   {"--formula", "~ age"},
                                   1,
                                   "cov.csv:8: the subject 'G'",
                                   "has covariates and no counts"},
                      refusal_case{"MissingValue",
                                   "subject,age\nA,1\nB,2\nC,\nD,4\nE,5\nF,6\n",
                                   {"--formula", "~ age"},
                                   1,
                                   "cov.csv:4: column 'age' has no value",
                                   "subject 'C'"},
                      refusal_case{"NotANumber",
                                   "subject,age\nA,1\nB,2\nC,old\nD,4\nE,5\nF,6\n",
                                   {"--formula", "~ age"},
                                   1,
                                   "cov.csv:4: column 'age': 'old'",
                                   "not a finite number"},
                      refusal_case{"OneLevel",
                                   SMALL_COVARIATES,
                                   {"--formula", "~ site"},
                                   1,
                                   "cov.csv:1:",
                                   "one level, 'x'"},
                      refusal_case{"UnknownColumn",
                                   SMALL_COVARIATES,
                                   {"--formula", "~ age + sex"},
                                   1,
                                   "cov.csv:1: the formula names the column 'sex'",
                                   "do not have"},
                      refusal_case{"NotFullRank",
                                   "subject,a,b\nA,1,2\nB,2,4\nC,3,6\nD,4,8\nE,5,10\nF,6,12\n",
                                   {"--formula", "~ a + b"},
                                   1,
                                   "cov.csv:1: the design is not of full rank",
                                   "column 'b' is a linear combination of 'a'"},
                      refusal_case{"TooFewSubjects",
                                   SMALL_COVARIATES,
                                   {"--formula", "~ factor(age)"},
                                   1,
                                   "cov.csv: 6 subjects to fit",
                                   "fewer than the 8 the formula needs"},
                      refusal_case{"UnknownReferenceLevel",
                                   SMALL_COVARIATES,
                                   {"--formula", "~ tissue", "--reference", "tissue=lung"},
                                   1,
                                   "cov.csv:1:",
                                   "no level 'lung'"},
                      refusal_case{"UnknownGroupColumn",
                                   SMALL_COVARIATES,
                                   {"--formula", "~ age", "--group-by", "person"},
                                   1,
                                   "cov.csv:1:",
                                   "--group-by names the column 'person'"},
                      refusal_case{"FormulaSyntax",
                                   SMALL_COVARIATES,
                                   {"--formula", "~ age +"},
                                   2,
                                   "mutfreq: --formula '~ age +'",
                                   "a term is missing at the end"},
                      refusal_case{"ReferenceSyntax",
                                   SMALL_COVARIATES,
                                   {"--formula", "~ tissue", "--reference", "tissue"},
                                   2,
                                   "mutfreq: --reference 'tissue'",
                                   "COLUMN=LEVEL"},
                      refusal_case{"NoMutantSeenInAnySubject",
                                   SMALL_COVARIATES,
                                   {"--formula", "~ age"},
                                   1,
                                   "mutfreq: ",
                                   "no subject saw a mutant of the kind the mutant fraction",
                                   NO_MUTANT_COUNTS},
                      refusal_case{"NoSubjectEstimable",
                                   SMALL_COVARIATES,
                                   {"--formula", "~ 1", "--figure", "mean-change"},
                                   1,
                                   "mutfreq: ",
                                   "every subject is left out",
                                   NO_MUTANT_COUNTS},
                      refusal_case{
                          "MeanChangeRangesCannotBeMet",
                          INDIVIDUALS,
                          {"--formula", "~ age", "--figure", "mean-change", "--group-by", "ind"},
                          1,
                          "mutfreq: ",
                          "ranges cannot be met at once: A, B",
                          OPPOSITE_SIGNS_COUNTS},
                      refusal_case{"OneGroup",
                                   INDIVIDUALS,
                                   {"--formula", "~ age", "--group-by", "one"},
                                   1,
                                   "cov.csv: ",
                                   "puts every subject fitted in one group"},
                      refusal_case{"LineageNeedsMeanChange",
                                   SMALL_COVARIATES,
                                   {"--formula", "~ age", "--lineage", "larger"},
                                   2,
                                   "mutfreq: ",
                                   "--lineage needs --figure mean-change"}),
    [](const ::testing::TestParamInfo<refusal_case> &info) { return info.param.name; });

// This stands apart from the table of refusals because every row there writes a covariates file
// first.
TEST(ModelProgramTest, CovariatesFileThatCannotBeReadIsRefused) {
    const std::string folder = temporary_directory("model_missing");
    write_file(folder + "/counts.csv", SMALL_COUNTS);
    // The formula uses no covariate, so the refusal cannot come from a missing column or value.
    // The file has to be readable even when the model needs nothing from it.
    const program_run run = run_mutfreq_args(
        {"model", "counts.csv", "--covariates", "absent.csv", "--formula", "~ 1"}, "", 0, folder);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err.rfind("absent.csv: cannot be read", 0), 0u) << run.err;
}

// A cohort of fewer than 30 subjects has its terms' tests calibrated by the parametric bootstrap
// unless --simulations 0; sigma keeps its boundary mixture; the p-value is the same on any
// number of threads and lies on the 1/(B+1) grid.
TEST(ModelProgramTest, SmallCohortsCalibrateTheirTermsTests) {
    const std::string folder = temporary_directory("model_calibrated");
    write_file(folder + "/counts.csv", SMALL_COUNTS);
    write_file(folder + "/cov.csv", SMALL_COVARIATES);
    // A fatal assertion cannot be used in a function that returns a value, so a failed run is only
    // recorded here. If such a run printed nothing, the parse throws and ends the test.
    const auto fit = [&](std::vector<std::string> extra) {
        std::vector<std::string> arguments = {"model",     "counts.csv", "--covariates", "cov.csv",
                                              "--formula", "~ age",      "--format",     "json"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        const program_run run = run_mutfreq_args(arguments, "", 0, folder);
        EXPECT_EQ(run.exit_code, 0) << run.err;
        return nlohmann::json::parse(run.out);
    };
    // With 19 simulations the grid has steps of 1/20. The number is kept small for speed, and the
    // same number with one and with three threads makes the two results comparable in full.
    const nlohmann::json one = fit({"--simulations", "19", "--threads", "1"});
    const nlohmann::json three = fit({"--simulations", "19", "--threads", "3"});
    const nlohmann::json plain = fit({"--simulations", "0"});
    // The intercept has no entry ahead of age among the tests, but it does among the coefficients.
    // The same term is therefore at index 0 here and at index 1 in the comparison below.
    const nlohmann::json &age = one["tests"][0];
    EXPECT_EQ(age["term"], "age");
    EXPECT_EQ(age["p_method"], "bootstrap");
    const double p = age["p"].get<double>();
    // A p-value of 0.15 gives 3 after multiplying by 20, a whole number, while 0.17 gives 3.4 and
    // fails. The tolerance only absorbs the rounding of the decimal fraction and the product.
    EXPECT_NEAR(p * 20, std::round(p * 20), 1e-9) << p;
    EXPECT_GT(age["p_mc_error"].get<double>(), 0);
    EXPECT_EQ(one["coefficients"][1]["p"], age["p"]);
    // The whole list is compared, so statistic, p-value and Monte Carlo error must all agree. That
    // holds only if the simulated draws do not depend on which thread makes them.
    EXPECT_EQ(one["tests"], three["tests"]);
    EXPECT_EQ(one["sigma"]["p_method"], "chi-bar-square");
    EXPECT_EQ(plain["tests"][0]["p_method"], "chi-square");
    // The statistic comes from the observed data alone. Calibration may change how its p-value is
    // found, never the statistic, so the two runs have to give exactly the same double.
    EXPECT_EQ(plain["tests"][0]["lr_statistic"], age["lr_statistic"]);
}

TEST(ModelProgramTest, SubjectWithoutEstimateIsLeftOutWithAWarning) {
    const std::string folder = temporary_directory("model_left_out");
    // G has no well with either allele, not even the progenitor, so there is nothing to form a
    // fraction from. It does have covariates, which keeps this apart from the refusal of a subject
    // missing from that file.
    write_file(folder + "/counts.csv", std::string(SMALL_COUNTS) + "G,100,1,96,0,0\n");
    write_file(folder + "/cov.csv", "subject,age\nA,1\nB,2\nC,3\nD,4\nE,5\nF,6\nG,7\n");
    const program_run run = run_mutfreq_args({"model", "counts.csv", "--covariates", "cov.csv",
                                              "--formula", "~ age", "--format", "json"},
                                             "", 0, folder);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    // The warning goes to stderr and the exit code stays 0, so stdout still holds nothing but the
    // JSON that is parsed next.
    EXPECT_EQ(run.err.rfind("mutfreq: warning: subject G is left out", 0), 0u) << run.err;
    const nlohmann::json fit = nlohmann::json::parse(run.out);
    EXPECT_EQ(fit["subjects_used"], 6);
    ASSERT_EQ(fit["left_out"].size(), 1u);
    EXPECT_EQ(fit["left_out"][0]["subject"], "G");
    // Six of the seven subjects are fitted. G has to appear in the list of those left out and must
    // not be repeated among the fitted ones.
    for (const nlohmann::json &subject : fit["subjects"]) {
        EXPECT_NE(subject["subject"], "G");
    }
}

TEST(ModelProgramTest, SameAnswerOnAnyNumberOfThreads) {
    // The list ends with the option that still lacks its value. The value is pushed next and then
    // replaced through back(), so anything added to these arguments has to go before the last
    // element.
    std::vector<std::string> arguments = {
        "model",      COUNTS,       "--covariates", COVARIATES, "--formula", "~ age + tissue",
        "--group-by", "individual", "--format",     "json",     "--threads"};
    arguments.push_back("1");
    const program_run one = run_mutfreq_args(arguments);
    arguments.back() = "5";
    const program_run five = run_mutfreq_args(arguments);
    ASSERT_EQ(one.exit_code, 0) << one.err;
    // The raw text is compared, not parsed numbers, so every printed digit and the order of the
    // members must agree. A sum whose rounding depended on how the work was split among threads
    // would show here.
    EXPECT_EQ(one.out, five.out);
}

// Fits the example cohort with the model shared by the tests below and returns the parsed output.
// Extra options go at the end, after the format. The exit code is only recorded, since a function
// with a result cannot hold a fatal assertion.
nlohmann::json example_json(const std::vector<std::string> &extra = {}) {
    std::vector<std::string> arguments = {
        "model",          COUNTS,       "--covariates", COVARIATES, "--formula",
        "~ age + tissue", "--group-by", "individual",   "--format", "json"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    const program_run run = run_mutfreq_args(arguments);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    return nlohmann::json::parse(run.out);
}

TEST(ModelProgramTest, JsonHasTheDocumentedNamesAndTheDesign) {
    const nlohmann::json fit = example_json({"--two-stage"});
    for (const char *member :
         {"formula", "figure", "link", "level", "coefficients", "tests", "sigma", "log_likelihood",
          "subjects_used", "groups_used", "subjects", "left_out", "two_stage"}) {
        EXPECT_TRUE(fit.contains(member)) << member;
    }
    std::vector<std::string> terms;
    for (const nlohmann::json &c : fit["coefficients"]) {
        // The conversion to a string throws if the term is not text, so this also checks its type.
        terms.push_back(c["term"]);
        for (const char *member : {"estimate", "likelihood_interval", "lr_statistic", "df", "p"}) {
            EXPECT_TRUE(c.contains(member)) << member;
        }
        EXPECT_EQ(c["likelihood_interval"].size(), 2u);
    }
    // A factor's term joins the column and the level, so tissue and skin give tissueskin. The
    // other level is the reference and has no term, which leaves three coefficients with the
    // intercept first.
    EXPECT_EQ(terms, (std::vector<std::string>{"(Intercept)", "age", "tissueskin"}));
    for (const char *member : {"estimate", "likelihood_interval", "p"}) {
        EXPECT_TRUE(fit["sigma"].contains(member)) << member;
    }
    EXPECT_EQ(fit["subjects_used"], 48);
    EXPECT_EQ(fit["groups_used"], 24);
    // This is fatal because the next lines index the first two subjects. The second one's group
    // shows that the grouping column's value is reported for a subject, not only the number of
    // groups.
    ASSERT_EQ(fit["subjects"].size(), 48u);
    EXPECT_EQ(fit["subjects"][0]["subject"], "P01-blood");
    EXPECT_EQ(fit["subjects"][1]["group"], "P01");
    EXPECT_EQ(fit["two_stage"]["coefficients"].size(), 3u);
}

TEST(ModelProgramTest, TsvCarriesTheSameFiguresAsJson) {
    const nlohmann::json fit = example_json({"--two-stage"});
    // Apart from the format these must stay the same options that example_json passes. A different
    // formula or grouping would compare two different fits.
    const program_run run = run_mutfreq_args({"model", COUNTS, "--covariates", COVARIATES,
                                              "--formula", "~ age + tissue", "--group-by",
                                              "individual", "--format", "tsv", "--two-stage"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const auto rows = named_rows(read_tsv(run.out));
    // The order is fixed: rows 0 to 2 are the model's coefficients, row 3 is sigma, and rows 4 to
    // 6 are the two-stage coefficients. The check is fatal because the loop indexes by these
    // positions.
    ASSERT_EQ(rows.size(), 3u + 1u + 3u); // the coefficients, sigma, the two-stage coefficients
    // JSON cannot express infinity or NaN, so a null there matches a missing or an infinite cell,
    // and which of them it was is not compared. Numbers must be equal exactly, which works only
    // while both formats print enough digits to read back the same double.
    const auto same = [](const std::string &cell, const nlohmann::json &value) {
        if (value.is_null()) {
            return cell == "NA" || cell == "Inf" || cell == "-Inf";
        }
        return std::stod(cell) == value.get<double>();
    };
    for (std::size_t j = 0; j < 3; ++j) {
        const nlohmann::json &c = fit["coefficients"][j];
        EXPECT_EQ(rows[j].at("method"), "model");
        EXPECT_EQ(rows[j].at("term"), c["term"]);
        EXPECT_TRUE(same(rows[j].at("estimate"), c["estimate"]));
        EXPECT_TRUE(same(rows[j].at("lower"), c["likelihood_interval"][0]));
        EXPECT_TRUE(same(rows[j].at("upper"), c["likelihood_interval"][1]));
        EXPECT_TRUE(same(rows[j].at("p"), c["p"]));
        const nlohmann::json &two = fit["two_stage"]["coefficients"][j];
        // The sigma row lies between the two sets of coefficients, so two-stage term j is at 4 +
        // j, for example age at 5.
        EXPECT_EQ(rows[4 + j].at("method"), "two-stage");
        EXPECT_TRUE(same(rows[4 + j].at("estimate"), two["estimate"]));
    }
    EXPECT_EQ(rows[3].at("term"), "sigma");
    EXPECT_TRUE(same(rows[3].at("estimate"), fit["sigma"]["estimate"]));
    EXPECT_TRUE(same(rows[3].at("upper"), fit["sigma"]["likelihood_interval"][1]));
}

// One run has to produce both files, the table through -o and the page through --report, so
// neither option may switch the other off.
TEST(ModelProgramTest, ReportIsWrittenBesideTheTable) {
    const std::string folder = temporary_directory("model_report");
    const program_run run = run_mutfreq_args(
        {"model", COUNTS, "--covariates", COVARIATES, "--formula", "~ age + tissue", "--group-by",
         "individual", "--report", folder + "/model.html", "-o", folder + "/fit.txt"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const std::string html = file_contents(folder + "/model.html");
    EXPECT_NE(html.find("<h2>Coefficients</h2>"), std::string::npos);
    EXPECT_NE(html.find("mutant fraction against age"), std::string::npos);
    // The references contain an ampersand, which HTML needs escaped. Finding the escaped form
    // shows both that the reference is there and that the text was escaped on its way into the
    // page.
    EXPECT_NE(html.find("Pinheiro &amp; Bates 1995"), std::string::npos);
    EXPECT_NE(html.find("Self &amp; Liang 1987"), std::string::npos);
    EXPECT_NE(file_contents(folder + "/fit.txt").find("cohort model"), std::string::npos);
}

// Small odd cohorts: a factor level whose subjects all saw no mutant, a covariate constant within
// groups, a mean change whose profiles reach subjects' range edges, levels 0.5 and 0.9999. Every
// fit succeeds with no interval whose ends are missing (NA), NaN or equal.
TEST(ModelProgramTest, OddCohortsGiveIntervalsWithDistinctEnds) {
    // B, E and G, the three liver subjects, have no well with 98, while the blood and skin
    // subjects all do; that is the level without a mutant when the figure is contraction. G saw
    // nothing but the progenitor. B and E saw only alleles above 100 and F only 98, so their mean
    // changes can lie on one side of zero only.
    const char *const counts = "subject,progenitors,ge,wells,98,100,102,104\n"
                               "A,100,1,96,1,60,2,0\nB,100,1,96,0,58,3,1\nC,100,1,96,2,61,4,0\n"
                               "D,100,1,96,1,55,1,2\nE,100,1,96,0,63,2,0\nF,100,1,96,3,57,0,0\n"
                               "G,100,1,96,0,59,0,0\nH,100,1,96,2,62,2,1\n";
    // Dose equals ind in every row, so the two subjects of a group never differ in dose and only
    // differences between the four groups can tell its effect. Age varies within each group.
    const char *const covariates = "subject,age,tissue,ind,dose\nA,30,blood,1,1\nB,40,liver,1,1\n"
                                   "C,50,blood,2,2\nD,60,skin,2,2\nE,70,liver,3,3\n"
                                   "F,80,skin,3,3\nG,35,liver,4,4\nH,45,skin,4,4\n";
    const std::string folder = temporary_directory("model_odd");
    write_file(folder + "/counts.csv", counts);
    write_file(folder + "/cov.csv", covariates);
    // The levels 0.5 and 0.9999 make the intervals very narrow and very wide: the first brings the
    // ends close together, the second pushes the search for them far out, towards the edge of what
    // is possible.
    const std::vector<std::vector<std::string>> rows = {
        {"--formula", "~ tissue", "--figure", "contraction"},
        {"--formula", "~ dose", "--group-by", "ind"},
        {"--formula", "~ age", "--level", "0.5"},
        {"--formula", "~ age", "--level", "0.9999"},
        {"--formula", "~ age", "--figure", "mean-change"},
        {"--formula", "~ age", "--figure", "mean-change", "--group-by", "ind"},
        {"--formula", "~ age", "--figure", "mean-change", "--level", "0.9999"},
    };
    for (const std::vector<std::string> &options : rows) {
        std::vector<std::string> arguments = {"model", "counts.csv", "--covariates", "cov.csv"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        std::string label;
        for (const std::string &o : options) {
            label += o + " ";
        }
        // Failures below then show the options of the fit they belong to, as the loop runs the
        // same checks for all of them.
        SCOPED_TRACE(label);
        const program_run text = run_mutfreq_args(arguments, "", 0, folder);
        ASSERT_EQ(text.exit_code, 0) << text.err;
        // The text is searched before JSON is asked for because JSON gives null for a missing end
        // and for an infinite one alike. An infinite end is acceptable here, a missing one is not.
        // The spaces keep the search to a whole cell.
        EXPECT_EQ(text.out.find(" NA "), std::string::npos) << text.out;
        EXPECT_EQ(text.out.find("nan"), std::string::npos) << text.out;
        EXPECT_EQ(text.err.find("could not be computed"), std::string::npos) << text.err;
        arguments.insert(arguments.end(), {"--format", "json"});
        const program_run json = run_mutfreq_args(arguments, "", 0, folder);
        ASSERT_EQ(json.exit_code, 0) << json.err;
        const nlohmann::json fit = nlohmann::json::parse(json.out);
        std::vector<nlohmann::json> intervals;
        for (const nlohmann::json &c : fit["coefficients"]) {
            intervals.push_back(c["likelihood_interval"]);
        }
        intervals.push_back(fit["sigma"]["likelihood_interval"]);
        for (const nlohmann::json &ends : intervals) {
            // An open interval has null at one end and nothing to compare, so it is passed over.
            // With two numbers the lower end must be strictly below the upper, so 0.2 and 0.2
            // would fail as a search that never left the estimate.
            if (ends[0].is_number() && ends[1].is_number()) {
                EXPECT_LT(ends[0].get<double>(), ends[1].get<double>()) << ends;
            }
        }
    }
}

} // namespace
} // namespace mutfreq::test
