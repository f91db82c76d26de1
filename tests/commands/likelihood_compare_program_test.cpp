// Whole-program runs of the likelihood analysis in `mutfreq analyse` (every format, --level) and of
// `mutfreq compare` in both its forms, with the errors and their exit codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/capture.hpp"
#include "support/run_program.hpp"

namespace mutfreq::test {
namespace {

// Each whole-program run on data reads this one table, and the tests rest on its contents: five
// subjects in a fixed order with S01 first, S03 without a mutant, S04 with the allele of size 94
// in every well, and a last subject whose name holds a comma. A change to its rows can alter the
// row counts, pair positions and literal texts expected below.
const std::string SUBJECTS = std::string(EXAMPLES_DIR) + "/subjects.csv";

// Extra options go in before the table's path, so the path stays the last argument. A nonzero exit
// is only recorded by EXPECT, because gtest's ASSERT macros cannot be used in a function that
// returns a value; if the output is then not valid JSON, the parse throws and the test ends there.
nlohmann::json analyse_json(const std::vector<std::string> &extra = {}) {
    std::vector<std::string> arguments = {"analyse", "--format",     "json",
                                          "-q",      "--replicates", "200"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    arguments.push_back(SUBJECTS);
    const program_run run = run_mutfreq_args(arguments);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    return nlohmann::json::parse(run.out);
}

// Returns the subject by value, so callers may pass the temporary array from analyse_json() and
// keep the result after that array is gone.
nlohmann::json subject_named(const nlohmann::json &all, const std::string &name) {
    for (const nlohmann::json &subject : all) {
        if (subject["subject"] == name) {
            return subject;
        }
    }
    // ADD_FAILURE records the failure without leaving the function, so a value must still be
    // returned.
    ADD_FAILURE() << "no subject " << name;
    return nlohmann::json::object();
}

// A newline at the very end of the text adds no empty last line, which is why a header and five
// subjects count as six lines. Blank lines in between are kept.
std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    std::stringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        lines.push_back(line);
    }
    return lines;
}

// Every subject has the likelihood members; the ends are ordered, finite where bounded, and the
// estimate lies inside.
TEST(LikelihoodOutput, JsonMembersOfEverySubject) {
    const nlohmann::json all = analyse_json();
    ASSERT_EQ(all.size(), 5u);
    for (const nlohmann::json &subject : all) {
        SCOPED_TRACE(subject["subject"].get<std::string>());
        // No --level was passed, so this pins the default.
        EXPECT_EQ(subject["level"], 0.95);
        for (const char *name : {"total_rate", "d0", "mutant_fraction"}) {
            const nlohmann::json &range = subject[name]["likelihood_interval"];
            ASSERT_EQ(range.size(), 2u) << name;
            ASSERT_TRUE(range[0].is_number()) << name;
            // A null upper end means the data bound the figure from below only, as for S04's total
            // rate, so the order is checked only when there are two numbers. The lower end has to
            // be a number for each of the three figures.
            if (range[1].is_number()) {
                EXPECT_LT(range[0].get<double>(), range[1].get<double>()) << name;
            }
        }
        for (const nlohmann::json &run : subject["runs"]) {
            EXPECT_EQ(run["likelihood_interval"].size(), 2u);
        }
        for (const nlohmann::json &allele : subject["alleles"]) {
            const nlohmann::json &range = allele["rate_likelihood_interval"];
            ASSERT_EQ(range.size(), 2u);
            // An allele without a rate, or with an open upper end, has nothing to compare. The
            // comparisons allow equality because an estimate may lie on an end of its own
            // interval, as a rate of 0 does on a lower end of 0.
            if (allele["rate"].is_number() && range[1].is_number()) {
                EXPECT_LE(range[0].get<double>(), allele["rate"].get<double>());
                EXPECT_LE(allele["rate"].get<double>(), range[1].get<double>());
            }
            const nlohmann::json &gof = allele["gof"];
            // One rate is fitted to the allele's counts in all runs, which uses up one degree of
            // freedom: three runs leave 2.
            EXPECT_EQ(gof["df"], subject["runs"].size() - 1);
            EXPECT_TRUE(gof["deviance"].is_number());
            EXPECT_GE(gof["p"].get<double>(), 0.0);
            EXPECT_LE(gof["p"].get<double>(), 1.0);
        }
        const nlohmann::json &unseen = subject["unseen_mutants"];
        EXPECT_TRUE(unseen["sizes"].is_array());
        // Nothing in this pool was observed, so its lower end is exactly 0 and the upper end holds
        // all the information.
        EXPECT_EQ(unseen["rate_likelihood_interval"][0], 0.0);
        EXPECT_GT(unseen["rate_likelihood_interval"][1].get<double>(), 0.0);
    }
}

// No mutant seen: [0, upper] with a finite positive upper end, though the classic fraction has no
// interval. Its never-seen size 90 is in the unseen pool.
// One estimate per quantity: each allele's rate is the likelihood solve's (the spectrum's rate of
// the same allele), the fraction's estimate is its likelihood estimate, 1/d0 is the sum of the
// rates, and every bootstrap interval is centred on the estimate it goes with. The classic solver
// stops at a single-precision tolerance, so its figures would differ in the 7th digit.
TEST(LikelihoodOutput, OneEstimatePerQuantityWithTheBootstrapAroundIt) {
    const nlohmann::json all = analyse_json({"--level", "0.8"});
    // The tolerance is relative to b: for b = 0.05 it allows a gap of 5e-14, far below a
    // difference in the 7th digit, so two solvers' separate estimates could not pass as one. For b
    // = 0 it demands exact equality.
    const auto near = [](double a, double b) { return std::fabs(a - b) <= 1e-12 * std::fabs(b); };
    // Counts the intervals really compared, since null ones are skipped and the loop alone could
    // pass without checking one.
    int centred = 0;
    for (const nlohmann::json &s : all) {
        SCOPED_TRACE(s["subject"].get<std::string>());
        double sum = 0;
        for (const nlohmann::json &allele : s["alleles"]) {
            if (allele["rate"].is_number()) {
                sum += allele["rate"].get<double>();
            }
            // Alleles are matched by size, not by position, and one without an entry in the
            // spectrum is passed over. The equality is exact: both places must print the same
            // double.
            for (const nlohmann::json &mutant : s["spectrum"]["alleles"]) {
                if (mutant["size"] == allele["size"]) {
                    EXPECT_EQ(allele["rate"], mutant["rate"]) << "allele " << allele["size"];
                }
            }
        }
        const nlohmann::json &fraction = s["mutant_fraction"];
        EXPECT_EQ(fraction["estimate"], fraction["likelihood_estimate"]);
        // Without a total rate there is no sum to compare and no centre for its interval. The
        // fraction's equality above has already been checked by then, and holds for null against
        // null too.
        if (!s["total_rate"]["estimate"].is_number()) {
            continue;
        }
        EXPECT_TRUE(near(sum, s["total_rate"]["estimate"].get<double>()));
        // The fraction's bootstrap interval is tested on the arcsine scale, where it is symmetric
        // about its estimate. Carried back to the fraction's own scale it would be lopsided, and
        // its midpoint would miss the estimate.
        for (const auto &[figure, estimate] :
             {std::pair{s["total_rate"]["bootstrap_interval"], s["total_rate"]["estimate"]},
              std::pair{fraction["asin_bootstrap_interval"], fraction["asin"]}}) {
            if (figure.is_array()) {
                EXPECT_TRUE(near((figure[0].get<double>() + figure[1].get<double>()) / 2,
                                 estimate.get<double>()))
                    << figure << " around " << estimate;
                ++centred;
            }
        }
    }
    // Five subjects with two figures each give at most ten intervals; at least six must have been
    // present and centred.
    EXPECT_GE(centred, 6);
}

// The estimate sits on the boundary of the range, so the lower end can only be 0 and the test
// looks to the upper end for information: it must be a number above 0 and below one half.
TEST(LikelihoodOutput, NoMutantSeenHasAFiniteUpperBound) {
    const nlohmann::json s03 = subject_named(analyse_json(), "S03");
    const nlohmann::json &range = s03["mutant_fraction"]["likelihood_interval"];
    EXPECT_EQ(range[0], 0.0);
    ASSERT_TRUE(range[1].is_number());
    EXPECT_GT(range[1].get<double>(), 0.0);
    EXPECT_LT(range[1].get<double>(), 0.5);
    EXPECT_TRUE(s03["mutant_fraction"]["asin_bootstrap_interval"].is_null());
    EXPECT_EQ(s03["unseen_mutants"]["sizes"], nlohmann::json::array({90}));
}

// No mutant seen: the fraction and its arcsine are the literal 0 in every format (never a residue
// such as -6.2e-17 of one minus the progenitors' share).
TEST(LikelihoodOutput, NoMutantSeenIsTheLiteralZeroInEveryFormat) {
    const program_run text =
        run_mutfreq_args({"analyse", "-q", "--replicates", "50", "--format", "text", SUBJECTS});
    ASSERT_EQ(text.exit_code, 0) << text.err;
    // The newline after the name makes this match the whole label, and the position marks where
    // the subject's block starts.
    const std::size_t s03 = text.out.find("subject          S03\n");
    ASSERT_NE(s03, std::string::npos);
    // The block stops at the next blank line, so a match below cannot come from another subject.
    // If no blank line follows, the length becomes a huge number and substr simply stops at the
    // end of the text.
    const std::string block = text.out.substr(s03, text.out.find("\n\n", s03) - s03);
    // The newline right after the 0 is what pins the literal: "-0", "0.0" or a tiny residue would
    // not match.
    EXPECT_NE(block.find("\nmutant fraction  0\n  arcsine scale  0  ("), std::string::npos)
        << block;
    EXPECT_NE(block.find("  likelihood     0  (95% interval 0 to 0."), std::string::npos) << block;
    for (const auto &[format, separator] :
         std::vector<std::pair<std::string, char>>{{"tsv", '\t'}, {"csv", ','}}) {
        const program_run table =
            run_mutfreq_args({"analyse", "-q", "--replicates", "50", "--format", format, SUBJECTS});
        ASSERT_EQ(table.exit_code, 0) << table.err;
        const std::vector<std::string> lines = lines_of(table.out);
        const std::vector<std::string> header = test::fields_of(lines[0], separator);
        const auto column = [&](const char *name) {
            return static_cast<std::size_t>(std::find(header.begin(), header.end(), name) -
                                            header.begin());
        };
        bool found = false;
        for (const std::string &line : lines) {
            // Searching backwards from position 0 can match only at position 0, so this is a test
            // for a prefix, and it skips the header and the other subjects.
            if (line.rfind("S03", 0) == 0) {
                found = true;
                const std::vector<std::string> row = test::fields_of(line, separator);
                // The fields are compared as text, because reading them as numbers would let "-0"
                // and "0.0" pass for "0".
                EXPECT_EQ(row[column("mutant_fraction")], "0") << format;
                EXPECT_EQ(row[column("mutant_fraction_asin")], "0") << format;
                if (separator == '\t') { // a CSV warning holds commas: columns after it shift
                    EXPECT_EQ(row[column("mutant_fraction_likelihood_estimate")], "0");
                    EXPECT_EQ(row[column("mutant_observations")], "0");
                }
            }
        }
        // Without this, a table that lacked the subject would pass with no field checked.
        EXPECT_TRUE(found) << format;
    }
    const program_run json =
        run_mutfreq_args({"analyse", "-q", "--replicates", "50", "--format", "json", SUBJECTS});
    ASSERT_EQ(json.exit_code, 0) << json.err;
    // The raw text is searched instead of parsed JSON, since a parser would make 0, 0.0 and -0
    // compare equal. The search relies on "subject" being the first member of its object and on
    // the object's text staying on one line.
    const std::size_t at = json.out.find("{\"subject\":\"S03\"");
    ASSERT_NE(at, std::string::npos);
    const std::string line = json.out.substr(at, json.out.find('\n', at) - at);
    EXPECT_NE(line.find("\"mutant_fraction\":{\"estimate\":0,\"asin\":0,"), std::string::npos)
        << line;
}

// A progenitor seen in every well of every run: its rate and the total rate are bounded below
// only (null upper end), d0 from 0, and the warnings say so.
TEST(LikelihoodOutput, SaturatedSubjectIsOneSidedWithWarnings) {
    const nlohmann::json s04 = subject_named(analyse_json(), "S04");
    EXPECT_TRUE(s04["total_rate"]["likelihood_interval"][1].is_null());
    EXPECT_GT(s04["total_rate"]["likelihood_interval"][0].get<double>(), 0.0);
    // d0 is the reciprocal of the total rate, so a total rate with no upper limit lets d0 come
    // down to 0.
    EXPECT_EQ(s04["d0"]["likelihood_interval"][0], 0.0);
    bool saturated_allele = false;
    for (const nlohmann::json &allele : s04["alleles"]) {
        // The flag set here proves that the loop met the saturated allele; otherwise its two
        // checks could be skipped unnoticed.
        if (allele["size"] == 94) {
            saturated_allele = true;
            EXPECT_TRUE(allele["rate_likelihood_interval"][1].is_null());
            EXPECT_GT(allele["rate_likelihood_interval"][0].get<double>(), 0.0);
        }
    }
    EXPECT_TRUE(saturated_allele);
    std::string warnings;
    for (const nlohmann::json &warning : s04["warnings"]) {
        warnings += warning.get<std::string>() + "\n";
    }
    EXPECT_NE(warnings.find("lower bounds only"), std::string::npos) << warnings;
    // One warning for the one cause, and the fraction is not estimable: null, with its bound.
    EXPECT_EQ(s04["warnings"].size(), 1u) << warnings;
    EXPECT_NE(warnings.find("not estimable"), std::string::npos) << warnings;
    EXPECT_TRUE(s04["mutant_fraction"]["likelihood_estimate"].is_null());
    EXPECT_TRUE(s04["mutant_fraction"]["likelihood_bound_only"].get<bool>());
    EXPECT_EQ(s04["mutant_fraction"]["likelihood_interval"][0], 0.0);
    // The total rate is the fraction's denominator and is bounded from below, so the fraction is
    // still bounded from above. That is why an interval stands here beside a null estimate.
    EXPECT_LT(s04["mutant_fraction"]["likelihood_interval"][1].get<double>(), 0.02);
}

// A lower level gives a narrower interval inside the wider one; the level is echoed.
TEST(LikelihoodOutput, LevelNarrowsTheIntervals) {
    // S01 suits the strict comparisons because its lower ends are above 0 and its upper ends are
    // numbers. A subject like S03 would have the lower end 0 at both levels and fail them.
    const nlohmann::json wide = subject_named(analyse_json({"--level", "0.99"}), "S01");
    const nlohmann::json narrow = subject_named(analyse_json({"--level", "0.8"}), "S01");
    EXPECT_EQ(wide["level"], 0.99);
    EXPECT_EQ(narrow["level"], 0.8);
    for (const char *name : {"total_rate", "mutant_fraction"}) {
        const nlohmann::json &w = wide[name]["likelihood_interval"];
        const nlohmann::json &n = narrow[name]["likelihood_interval"];
        EXPECT_LT(w[0].get<double>(), n[0].get<double>()) << name;
        EXPECT_GT(w[1].get<double>(), n[1].get<double>()) << name;
    }
}

// The new columns come after the old ones, every row has as many fields as the header, and the
// TSV, CSV and JSON figures agree.
TEST(LikelihoodOutput, DelimitedColumnsAtTheEnd) {
    const nlohmann::json all = analyse_json();
    const program_run tsv =
        run_mutfreq_args({"analyse", "--format", "tsv", "-q", "--replicates", "200", SUBJECTS});
    ASSERT_EQ(tsv.exit_code, 0) << tsv.err;
    const std::vector<std::string> lines = lines_of(tsv.out);
    // The header and one row for each of the five subjects.
    ASSERT_EQ(lines.size(), 6u);
    const std::vector<std::string> header = test::fields_of(lines[0], '\t');
    // The order matters here, not just the presence of the names. The list opens with "warnings",
    // the last classic column, to tie the new columns to the old ones: "warnings" at index 19 and
    // twenty names in the list put repeat_unit at index 39.
    const std::vector<std::string> expected_tail = {"warnings",
                                                    "level",
                                                    "total_rate_likelihood_lower",
                                                    "total_rate_likelihood_upper",
                                                    "d0_likelihood_lower",
                                                    "d0_likelihood_upper",
                                                    "mutant_fraction_likelihood_estimate",
                                                    "mutant_fraction_likelihood_lower",
                                                    "mutant_fraction_likelihood_upper",
                                                    "estimated_ge_likelihood_lower",
                                                    "estimated_ge_likelihood_upper",
                                                    "unseen_mutant_sizes",
                                                    "unseen_rate_likelihood_upper",
                                                    "mutant_fraction_lower",
                                                    "mutant_fraction_upper",
                                                    "mutant_fraction_likelihood_bound_only",
                                                    "progenitors",
                                                    "total_wells",
                                                    "ge_screened",
                                                    "mutant_observations"};
    // The spectrum's columns follow, from repeat_unit on.
    const auto spectrum_start = std::find(header.begin(), header.end(), "repeat_unit");
    // Guards the subtraction in the next check, which steps back from repeat_unit by the length of
    // the list and must not go past the header's start.
    ASSERT_GE(spectrum_start - header.begin(), static_cast<std::ptrdiff_t>(expected_tail.size()));
    EXPECT_EQ(std::vector<std::string>(spectrum_start - expected_tail.size(), spectrum_start),
              expected_tail);
    EXPECT_EQ(header[19], "warnings"); // the classic columns keep their places
    const auto column = [&](const char *name) {
        return static_cast<std::size_t>(std::find(header.begin(), header.end(), name) -
                                        header.begin());
    };
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> row = test::fields_of(lines[i], '\t');
        ASSERT_EQ(row.size(), header.size()) << lines[i];
        const nlohmann::json &subject = all[i - 1];
        const nlohmann::json &mf = subject["mutant_fraction"]["likelihood_interval"];
        // The two figures come from separate runs of the program and must still be the same
        // double, so the solve has to be repeatable and both writers must print enough digits to
        // read back exactly.
        EXPECT_EQ(std::stod(row[column("mutant_fraction_likelihood_lower")]), mf[0].get<double>());
        const nlohmann::json &total = subject["total_rate"]["likelihood_interval"];
        const std::string upper = row[column("total_rate_likelihood_upper")];
        if (total[1].is_null()) {
            // The same open end is written in two ways: JSON has no infinity and uses null, while
            // the table spells it Inf.
            EXPECT_EQ(upper, "Inf");
        } else {
            EXPECT_EQ(std::stod(upper), total[1].get<double>());
        }
    }

    const program_run csv = run_mutfreq_args(
        {"analyse", "--format", "csv", "--alleles", "-q", "--replicates", "200", SUBJECTS});
    ASSERT_EQ(csv.exit_code, 0) << csv.err;
    const std::vector<std::string> allele_lines = lines_of(csv.out);
    EXPECT_EQ(allele_lines[0], "subject,seed,replicates,allele,progenitor,seen,wells,rate,"
                               "rate_likelihood_lower,rate_likelihood_upper,gof_deviance,gof_df,"
                               "gof_p,level,lineage,change_bp,change_repeats,direction,stutter");
    for (std::size_t i = 1; i < allele_lines.size(); ++i) {
        if (allele_lines[i].rfind("\"Smith", 0) != 0) { // no quoted comma
            // Nineteen is the number of names in the allele header checked above; a column added
            // there has to be counted here as well.
            EXPECT_EQ(test::fields_of(allele_lines[i], ',').size(), 19u) << allele_lines[i];
        }
    }
}

// No --format is passed, so the test also pins text as the default format. Each piece is looked
// for in the whole output, not in one subject's block; "unbounded", for one, needs a subject with
// an open interval, such as S04.
TEST(LikelihoodOutput, TextShowsLevelIntervalsAndFit) {
    const program_run text =
        run_mutfreq_args({"analyse", "-q", "--replicates", "200", "--level", "0.9", SUBJECTS});
    ASSERT_EQ(text.exit_code, 0) << text.err;
    for (const char *piece :
         {"level            90% (of every interval)", "; 90% interval", "bootstrap 90% interval",
          "likelihood interval", "fit of the single-hit model", "unseen mutants   pooled rate 0 to",
          "deviance", "unbounded"}) {
        EXPECT_NE(text.out.find(piece), std::string::npos) << piece;
    }
}

// The table is a valid one, so the level alone can cause the failure. The list takes in both
// excluded limits 0 and 1, values outside them, text that is no finite number, and 0.49 and
// 0.99991, which lie between 0 and 1 but are still refused. The run must stop before it prints a
// result.
TEST(LikelihoodOutput, LevelOutsideItsRangeIsAUsageError) {
    for (const char *level :
         {"0", "1", "1.5", "-0.1", "abc", "nan", "", "1e-160", "0.49", "0.99991"}) {
        const program_run run = run_mutfreq_args({"analyse", "--level", level, SUBJECTS});
        EXPECT_EQ(run.exit_code, 2) << level;
        EXPECT_EQ(run.out, "") << level;
        EXPECT_NE(run.err.find("--level"), std::string::npos) << level << run.err;
    }
}

// The four-number form prints the Z and significance of mode 6 (which reads F1 F2 SE1 SE2) and its
// JSON reads back to the significance of mode 5.
TEST(CompareProgram, FourNumbersAgreeWithTheClassicModes) {
    // The numbers are kept as text so that both programs read exactly the same characters,
    // including forms such as "-0" and "2.5e-4". The members stand in the order that compare takes
    // them.
    struct numbers {
        const char *f1, *se1, *f2, *se2;
    };
    // Beside ordinary values, the list has equal fractions (Z of 0, significance 0.5), a standard
    // error of 0 or -0 next to a positive one, and fractions 0 and 37 with errors 1 and 0. Those
    // last are 37 standard errors apart, which gives a tail of about 1e-300, close to the smallest
    // doubles.
    const numbers cases[] = {
        {"0.1", "0.03", "0.2", "0.04"}, {"0.016160", "0.004669", "0.004694", "0.003"},
        {"0.3", "0.1", "0.3", "0.2"},   {"0", "1", "5", "0"},
        {"0.2", "-0", "0.1", "0.04"},   {"1e-3", "2.5e-4", "3e-3", "7e-4"},
        {"0", "1", "37", "0"}};
    // Mode 6 writes its four prompts to the same output as its result, so they are checked and cut
    // off before the comparison.
    const std::string prompts = "Enter the first mutant frequency: Enter the second mutant "
                                "frequency: Enter the first standard error: Enter the second "
                                "standard error: ";
    for (const numbers &c : cases) {
        const std::string classic_input =
            std::string(c.f1) + " " + c.f2 + " " + c.se1 + " " + c.se2;
        // The mode is the first character of the input and the first number follows it directly:
        // for the first case the text is "60.1 0.2 0.03 0.04".
        const outcome six = run_mutfreq("6" + classic_input);
        const outcome five = run_mutfreq("5" + classic_input);
        ASSERT_EQ(six.output.rfind(prompts, 0), 0u) << six.output;
        const std::string classic = six.output.substr(prompts.size());

        const program_run text = run_mutfreq_args({"compare", c.f1, c.se1, c.f2, c.se2});
        EXPECT_EQ(text.exit_code, 0) << classic_input << text.err;
        // First the numbers as read, labelled, then the classic program's lines.
        char echo[160];
        // %f prints six decimals, so "1e-3" must be echoed as 0.001000 and a standard error of
        // "-0" as -0.000000.
        std::snprintf(echo, sizeof echo, "fraction 1 %f (SE %f), fraction 2 %f (SE %f)\n",
                      std::strtod(c.f1, nullptr), std::strtod(c.se1, nullptr),
                      std::strtod(c.f2, nullptr), std::strtod(c.se2, nullptr));
        ASSERT_EQ(text.out.rfind(echo, 0), 0u) << text.out;
        const std::string rest = text.out.substr(std::string(echo).size());
        // The classic output, apart from its last character, must open what follows the echo.
        // Anything that compare prints after that is not checked here.
        EXPECT_EQ(rest.substr(0, classic.size() - 1), classic.substr(0, classic.size() - 1))
            << classic_input;

        const program_run json =
            run_mutfreq_args({"compare", "--format", "json", c.f1, c.se1, c.f2, c.se2});
        ASSERT_EQ(json.exit_code, 0) << json.err;
        char significance[64];
        // Mode 5 prints nothing but this number, so the JSON value is put into the same format and
        // compared as text: a significance of 0.5 becomes 5.000000E-01 and a newline.
        std::snprintf(significance, sizeof significance, "%E\n",
                      nlohmann::json::parse(json.out)["significance"].get<double>());
        EXPECT_EQ(significance, five.output) << classic_input;
    }
}

// At the ends of the double range the four numbers give the Z of their ratios: nothing squared
// underflows to 0 or overflows to infinity (the classic arithmetic gives null and -0 here).
TEST(CompareProgram, FourNumbersWithoutUnderflowOrOverflow) {
    struct numbers {
        const char *f1, *se1, *f2, *se2;
        double z, significance;
    };
    // Squaring 1e-170 or 1e-200 gives 0 in a double, and squaring 1e200 gives infinity. In the
    // last case even the difference, 2e308, is above the largest double of about 1.8e308. The
    // ratios stay ordinary: equal errors s combine to s times the root of 2, so a gap of s gives a
    // Z of size 0.7071 and a gap of 2s one of 1.4142.
    const numbers cases[] = {
        {"0.1", "1e-170", "0.1", "1e-170", -0.0, 0.5},
        {"1e200", "1e200", "0", "1e200", -0.70710678118654746, 0.23975006109347674},
        {"1e-200", "1e-200", "0", "1e-200", -0.70710678118654746, 0.23975006109347674},
        {"1e308", "1e308", "-1e308", "1e308", -1.4142135623730949, 0.07864960352514261}};
    for (const numbers &c : cases) {
        const program_run json =
            run_mutfreq_args({"compare", "--format", "json", c.f1, c.se1, c.f2, c.se2});
        ASSERT_EQ(json.exit_code, 0) << json.err;
        const nlohmann::json parsed = nlohmann::json::parse(json.out);
        // A null would mean that Z did not come out finite, and reading it as a double below would
        // throw.
        ASSERT_TRUE(parsed["z"].is_number()) << json.out;
        EXPECT_NEAR(parsed["z"].get<double>(), c.z, 1e-14) << c.f1;
        EXPECT_NEAR(parsed["significance"].get<double>(), c.significance, 1e-12) << c.f1;
    }
}

// Holm's step-down adjustment computed plainly: sort, multiply by the number left, keep monotone.
std::vector<double> holm(const std::vector<double> &p) {
    std::vector<std::size_t> order(p.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    // Positions are sorted instead of the values, so that each adjusted value can be put back in
    // its pair's place.
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return p[a] < p[b]; });
    std::vector<double> adjusted(p.size());
    double running = 0;
    for (std::size_t rank = 0; rank < order.size(); ++rank) {
        // For p = {0.01, 0.04, 0.03} the sorted products are 3 x 0.01 = 0.03, 2 x 0.03 = 0.06 and
        // 1 x 0.04 = 0.04. The running maximum lifts the last to 0.06, so the result is {0.03,
        // 0.06, 0.06}. The cap at 1 keeps each value a probability.
        running = std::max(running, std::min(1.0, (p.size() - rank) * p[order[rank]]));
        adjusted[order[rank]] = running;
    }
    return adjusted;
}

TEST(CompareProgram, FilesGiveTheOverallTestEveryPairAndHolm) {
    const program_run run = run_mutfreq_args({"compare", "--format", "json", SUBJECTS});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const nlohmann::json result = nlohmann::json::parse(run.out);
    ASSERT_EQ(result["subjects"].size(), 5u);
    // Five fractions against one common fraction leave 5 - 1 = 4 degrees of freedom.
    EXPECT_EQ(result["equality"]["df"], 4);
    const nlohmann::json &pairs = result["pairs"];
    // Five subjects make 5 x 4 / 2 = 10 pairs, listed with the first subject changing slowest: S01
    // with each later one, then S02, and so on. The checks further down that use a pair's index
    // depend on this order.
    ASSERT_EQ(pairs.size(), 10u);
    EXPECT_EQ(pairs[0]["first"], "S01");
    EXPECT_EQ(pairs[0]["second"], "S02");
    EXPECT_EQ(pairs[9]["first"], "S04");
    EXPECT_EQ(pairs[9]["second"], "Smith, J.");
    // Each kind of p-value is adjusted as a family of its own, so the smallest of its ten is
    // multiplied by 10, not by 30.
    for (const char *family : {"p_two_sided", "p_first_greater", "p_first_less"}) {
        std::vector<double> p;
        for (const nlohmann::json &pair : pairs) {
            p.push_back(pair[family].get<double>());
        }
        const std::vector<double> adjusted = holm(p);
        for (std::size_t i = 0; i < p.size(); ++i) {
            EXPECT_NEAR(pairs[i][std::string(family) + "_holm"].get<double>(), adjusted[i],
                        1e-12 * adjusted[i])
                << family << " pair " << i;
        }
    }
    for (const nlohmann::json &pair : pairs) {
        const double lr = pair["statistic"].get<double>();
        // This is the upper tail of the chi-square distribution on 1 degree of freedom: a
        // statistic of 3.84 gives erfc(1.386), about 0.05.
        EXPECT_NEAR(pair["p_chi_square"].get<double>(), std::erfc(std::sqrt(lr / 2)), 1e-12);
        // The calibrated p-value is (1 + X) / 1000.
        const double p = pair["p_two_sided"].get<double>();
        EXPECT_EQ(pair["simulations"], 999);
        // So p must be a whole number of thousandths: X = 24 gives 0.025, and X = 0 gives 0.001,
        // which means that a simulated p-value cannot be 0.
        EXPECT_NEAR(std::round(p * 1000) / 1000, p, 1e-12) << p;
        // The binomial standard error of a share found from 999 draws; p = 0.5 gives about 0.0158.
        EXPECT_NEAR(pair["p_two_sided_mc_se"].get<double>(), std::sqrt(p * (1 - p) / 999), 1e-12);
        // The square must give back the statistic, while the root's sign is free to carry the
        // direction. The 1 in the tolerance keeps it usable for a statistic near 0.
        EXPECT_NEAR(pair["signed_root"].get<double>() * pair["signed_root"].get<double>(), lr,
                    1e-9 * (1 + lr));
    }

    // Two subjects chosen: the overall test is their pair's test on 1 df, in the order named.
    const program_run two =
        run_mutfreq_args({"compare", "--format", "json", "--subjects", "S03,S01", SUBJECTS});
    ASSERT_EQ(two.exit_code, 0) << two.err;
    const nlohmann::json chosen = nlohmann::json::parse(two.out);
    EXPECT_EQ(chosen["subjects"], nlohmann::json::array({"S03", "S01"}));
    EXPECT_EQ(chosen["equality"]["df"], 1);
    // With two subjects the overall test and the pair's test ask the same question, but the
    // tolerance leaves room for separate numerical solutions.
    EXPECT_NEAR(chosen["equality"]["statistic"].get<double>(),
                chosen["pairs"][0]["statistic"].get<double>(), 1e-9);
    // The pair is named in the opposite order here, and that must not change the statistic, only
    // the direction.
    EXPECT_NEAR(chosen["equality"]["statistic"].get<double>(), pairs[1]["statistic"].get<double>(),
                1e-9); // S01 vs S03 in the full run

    const program_run csv = run_mutfreq_args({"compare", "--format", "csv", SUBJECTS});
    ASSERT_EQ(csv.exit_code, 0) << csv.err;
    const std::vector<std::string> lines = lines_of(csv.out);
    // The header, the row of the overall test and ten pairs.
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[0], "comparison,first,second,statistic,df,p_two_sided,p_two_sided_holm,"
                        "signed_root,p_first_greater,p_first_greater_holm,p_first_less,"
                        "p_first_less_holm,p_two_sided_mc_se,p_first_greater_mc_se,"
                        "p_first_less_mc_se,simulations,p_chi_square,p_chi_square_first_greater,"
                        "p_chi_square_first_less,p_two_sided_conservative,"
                        "p_first_greater_conservative,p_first_less_conservative,level,"
                        "first_fraction,first_fraction_lower,first_fraction_upper,"
                        "second_fraction,second_fraction_lower,second_fraction_upper,ratio,"
                        "ratio_lower,ratio_upper,difference,difference_lower,difference_upper,"
                        "p_two_sided_bound,p_two_sided_holm_bound,p_first_greater_bound,"
                        "p_first_greater_holm_bound,p_first_less_bound,p_first_less_holm_bound");
    // The same seed gives the same p-values; --simulations 0 gives the chi-square ones.
    EXPECT_EQ(run_mutfreq_args({"compare", "--format", "csv", SUBJECTS}).out, csv.out);
    const program_run plain =
        run_mutfreq_args({"compare", "--format", "json", "--simulations", "0", SUBJECTS});
    ASSERT_EQ(plain.exit_code, 0) << plain.err;
    const nlohmann::json chi = nlohmann::json::parse(plain.out);
    EXPECT_EQ(chi["equality"]["simulations"], 0);
    EXPECT_EQ(chi["equality"]["p"], chi["equality"]["p_chi_square"]);
    // The statistic does not depend on the simulations, so the chi-square value of the simulated
    // run must be exactly the main p-value of this one.
    EXPECT_EQ(chi["pairs"][0]["p_two_sided"], pairs[0]["p_chi_square"]);
    // The overall test belongs to no pair, so both of its name columns are empty.
    EXPECT_EQ(lines[1].rfind("all,,,", 0), 0u) << lines[1];
    EXPECT_EQ(lines[11].rfind("pair,S04,\"Smith, J.\",", 0), 0u) << lines[11];
}

// Exit code 1 goes with an unknown subject, too few subjects or a file that cannot be opened, and
// 2 with a command line that is wrong in itself. In each case stdout stays empty, so a caller that
// reads it never takes an error for a result.
TEST(CompareProgram, ErrorsAndExitCodes) {
    struct bad {
        std::vector<std::string> arguments;
        int exit_code;
        const char *message; // part of stderr
    };
    // Arguments that are numbers select the four-number form, and a wrong count of them is
    // reported as such instead of being tried as file names. "-0.03" has to be read as a number
    // and not as an option to reach its message. Two standard errors of 0 are refused because Z
    // would have a denominator of 0; one alone is accepted, as in the cases compared with the
    // classic modes.
    const bad cases[] = {
        {{"compare", "--subjects", "S01,Nobody", SUBJECTS}, 1, "no subject Nobody"},
        {{"compare", "--subjects", "S01", SUBJECTS}, 1, "at least 2 subjects"},
        {{"compare", "--subjects", "S01,S01", SUBJECTS}, 2, "S01 twice"},
        {{"compare", "/nonexistent/counts.csv"}, 1, "/nonexistent/counts.csv"},
        {{"compare", "0.1", "-0.03", "0.2", "0.04"}, 2, "negative"},
        {{"compare", "0.1", "0", "0.2", "0"}, 2, "both standard errors are 0"},
        {{"compare", "--subjects", "A,B", "0.1", "0.03", "0.2", "0.04"}, 2, "--subjects"},
        {{"compare", "--format", "xml", SUBJECTS}, 2, "--format"},
        {{"compare"}, 2, "ARGUMENT"},
        {{"compare", "0.01", "0.02", "0.03"}, 2, "exactly four: F1 SE1 F2 SE2"},
        {{"compare", "0.01"}, 2, "1 number was given"},
        {{"compare", "1", "2", "3", "4", "5"}, 2, "5 numbers were given"},
        {{"compare", "--simulations", "-1", SUBJECTS}, 2, "--simulations"},
    };
    for (const bad &c : cases) {
        const program_run run = run_mutfreq_args(c.arguments);
        EXPECT_EQ(run.exit_code, c.exit_code) << c.message;
        EXPECT_EQ(run.out, "") << c.message;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.message << ": " << run.err;
    }
}

} // namespace
} // namespace mutfreq::test
