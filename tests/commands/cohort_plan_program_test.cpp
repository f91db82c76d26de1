// Whole-program runs of `mutfreq plan --cohort`: the formats against each other and against the
// truth they state, threads and a design file against the same runs on the command line, the
// power at no slope against alpha and at a steep slope against 1, the refusals with their exit
// codes; and a simulated cohort's files (plan/cohort_simulation.hpp) fitted by `mutfreq model`.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "plan/cohort_simulation.hpp"
#include "support/capture.hpp"
#include "support/run_program.hpp"

namespace mutfreq::test {
namespace {

using json = nlohmann::json;

// Takes the base list by value and returns the longer copy, so SMALL_COHORT and the tests' own
// base lists stay unchanged from run to run. The additions go after everything already there, with
// a flag and its value as two elements in order.
std::vector<std::string> with(std::vector<std::string> arguments,
                              const std::vector<std::string> &more) {
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
}

// A cohort small enough to plan in a moment: 30 subjects of 2 x 48 wells, 12 cohorts.
const std::vector<std::string> SMALL_COHORT = {"plan",
                                               "--cohort",
                                               "30",
                                               "--run",
                                               "0.5:48",
                                               "--run",
                                               "1:48",
                                               "--progenitor-rate",
                                               "0.6",
                                               "0.6",
                                               "--covariate",
                                               "uniform:20:80",
                                               "--intercept",
                                               "-5",
                                               "--slope",
                                               "0.02",
                                               "--sigma",
                                               "0.5",
                                               "--simulations",
                                               "12",
                                               "--quiet"};

// The JSON run is the reference. Its figures are first checked against the options in
// SMALL_COHORT, and then the delimited formats, the thread counts and the design file are held
// against it. No run is given a seed, so the comparisons rest on the program drawing the same
// cohorts each time.
TEST(CohortPlanProgram, FormatsThreadsAndDesignFileAgree) {
    const program_run json_run = run_mutfreq_args(with(SMALL_COHORT, {"--format", "json"}));
    ASSERT_EQ(json_run.exit_code, 0) << json_run.err;
    const json plan = json::parse(json_run.out);
    EXPECT_EQ(plan["simulations"], 12);
    EXPECT_EQ(plan["cohort"]["subjects"], 30);
    EXPECT_EQ(plan["cohort"]["runs"][1]["wells"], 48);
    EXPECT_EQ(plan["cohort"]["covariate"]["distribution"], "uniform");
    EXPECT_EQ(plan["cohort"]["covariate"]["high"], 80);
    EXPECT_EQ(plan["truth"]["slope"], 0.02);
    const json &sim = plan["simulated"];
    const double power = sim["power"]["value"].get<double>();
    // The standard error of a proportion over the 12 cohorts: a power of 0.5 would give sqrt(0.25
    // / 12) = 0.144, and a power of 0 or 1 gives 0. The tolerance leaves room for rounding only.
    EXPECT_NEAR(sim["power"]["mc_se"].get<double>(), std::sqrt(power * (1 - power) / 12), 1e-15);

    const program_run tsv = run_mutfreq_args(with(SMALL_COHORT, {"--format", "tsv"}));
    const program_run csv = run_mutfreq_args(with(SMALL_COHORT, {"--format", "csv"}));
    ASSERT_EQ(tsv.exit_code, 0) << tsv.err;
    std::string commas = tsv.out;
    // Turning tabs into commas yields the expected CSV only while no cell needs quoting. That
    // holds here because the covariate's parts are joined by colons and the runs' figures by
    // semicolons; a cell with a comma in it would break this comparison.
    std::replace(commas.begin(), commas.end(), '\t', ',');
    EXPECT_EQ(csv.out, commas);
    const std::vector<std::string> lines = lines_of(tsv.out);
    ASSERT_EQ(lines.size(), 2u);
    const std::vector<std::string> header = fields_of(lines[0], '\t');
    const std::vector<std::string> row = fields_of(lines[1], '\t');
    ASSERT_EQ(header.size(), row.size());
    // Finds a cell by its column's name, so columns may be added or moved without touching the
    // test. An absent column yields "missing", which fails a text comparison and makes std::stod
    // throw in the numeric one. Indexing the row is sound because the sizes were asserted equal
    // above.
    const auto field = [&](const std::string &name) {
        const auto at = std::find(header.begin(), header.end(), name);
        return at == header.end() ? std::string("missing") : row[at - header.begin()];
    };
    // A figure that is null in JSON must be NA in the table. Otherwise the cell must read back to
    // exactly the same double, so a column written with fewer digits than the value needs would
    // fail.
    const auto same = [&](const std::string &column, const json &value) {
        if (value.is_null()) {
            EXPECT_EQ(field(column), "NA") << column;
        } else {
            EXPECT_EQ(std::stod(field(column)), value.get<double>()) << column;
        }
    };
    same("power", sim["power"]["value"]);
    same("power_se", sim["power"]["mc_se"]);
    same("slope_coverage", sim["slope_coverage"]["value"]);
    same("slope_median", sim["slope"]["median"]);
    same("sigma_high", sim["sigma"]["high"]);
    same("no_mutant_seen", sim["no_mutant_seen"]);
    same("failures", sim["failures"]);
    EXPECT_EQ(field("covariate"), "uniform:20:80");
    // Both --run options share one row, their wells joined in one cell. No --group-size is given,
    // and the 30 subjects count as 30 groups.
    EXPECT_EQ(field("wells"), "48;48");
    EXPECT_EQ(field("groups"), "30");

    // The text states the fraction the truth gives at the covariate's mean: logit^-1(-5 + 0.02 *
    // 50) = 1 / (1 + e^4).
    const program_run text = run_mutfreq_args(SMALL_COHORT);
    ASSERT_EQ(text.exit_code, 0) << text.err;
    // The covariate's mean is (20 + 80) / 2 = 50 and the logit -4, with no term for sigma at z =
    // 0. e^4 is 54.598, so the fraction is 1 / 55.598 = 0.0179862. The newline in the sought text
    // pins the number's end, so extra digits would fail.
    EXPECT_NE(text.out.find("(50, z = 0): 0.0179862\n"), std::string::npos) << text.out;

    // The same cohorts on one thread and on three, and with the runs read from a table file.
    EXPECT_EQ(run_mutfreq_args(with(SMALL_COHORT, {"--format", "json", "--threads", "1"})).out,
              json_run.out);
    // The whole output is compared as text, so neither the draws nor the order in which results
    // are summed up may depend on how cohorts are shared among threads, and the output may not
    // mention the thread count.
    EXPECT_EQ(run_mutfreq_args(with(SMALL_COHORT, {"--format", "json", "--threads", "3"})).out,
              json_run.out);
    const std::string folder = temporary_directory("cohort_plan");
    // The rows repeat the command line's runs, 0.5 with 48 wells and 1 with 48 wells. The counts
    // under 100 and 101 must have no effect, since the output has to equal that of a plan given no
    // counts.
    write_file(folder + "/design.csv", "subject,progenitors,ge,wells,100,101\n"
                                       "s,100/101,0.5,48,20,20\n"
                                       "s,100/101,1,48,30,31\n");
    std::vector<std::string> from_file = SMALL_COHORT;
    // Removes elements 3 to 6, the two --run flags with their values, so that the runs come from
    // the file alone. The positions are tied to the order of SMALL_COHORT: an option inserted
    // before them there must shift these numbers too.
    from_file.erase(from_file.begin() + 3, from_file.begin() + 7);
    const program_run designed =
        run_mutfreq_args(with(from_file, {"--design", folder + "/design.csv", "--format", "json"}));
    // An EXPECT and not an ASSERT, because an ASSERT would leave the test at once and skip the
    // removal of the folder below.
    EXPECT_EQ(designed.exit_code, 0) << designed.err;
    EXPECT_EQ(designed.out, json_run.out);
    std::system(("rm -rf '" + folder + "'").c_str());
}

// With no slope the test rejects at about alpha; with a steep one nearly always. 60 cohorts of 40
// subjects: a power of 0.05 has SE 0.028, so 0.2 is beyond 5 SE of it; 0.15 per year over 20..80
// moves the logit by 9 and the test rejects in every cohort.
TEST(CohortPlanProgram, PowerIsAlphaWithoutSlopeAndNearOneWithASteepOne) {
    const std::vector<std::string> base = {
        "plan",          "--cohort", "40",          "--run",
        "0.5:96",        "--run",    "1:96",        "--progenitor-rate",
        "0.6",           "0.6",      "--covariate", "uniform:20:80",
        "--simulations", "60",       "--quiet",     "--format",
        "json"};
    const program_run flat = run_mutfreq_args(with(base, {"--intercept", "-6", "--slope", "0"}));
    ASSERT_EQ(flat.exit_code, 0) << flat.err;
    const json none = json::parse(flat.out)["simulated"];
    // A power of 0.2 is 12 rejections in 60 cohorts, where about 3 are expected at an alpha of
    // 0.05.
    EXPECT_LE(none["power"]["value"].get<double>(), 0.2);
    EXPECT_EQ(none["failures"], 0);
    // Over the covariate's range the logit runs from -9 + 0.1 * 20 = -7 to -9 + 0.1 * 80 = -1, a
    // move of 6. The lower intercept keeps the fractions small at the young end, while the bound
    // of 0.9 below asks for at least 54 rejections in 60.
    const program_run steep = run_mutfreq_args(with(base, {"--intercept", "-9", "--slope", "0.1"}));
    ASSERT_EQ(steep.exit_code, 0) << steep.err;
    const json high = json::parse(steep.out)["simulated"];
    EXPECT_GE(high["power"]["value"].get<double>(), 0.9);
    // The slope's estimates centre on the truth: their median within 0.03 of 0.1.
    EXPECT_NEAR(high["slope"]["median"].get<double>(), 0.1, 0.03);
}

// The counts and covariates the simulator writes, read and fitted by `model`: every subject and
// group is used, and each coefficient and sigma lie near the truth, within twice the width of
// their interval (a swapped column, a misread group or factor would put the truth far outside).
TEST(CohortPlanProgram, SimulatedCohortFilesAreFittedByModel) {
    plan::cohort_truth truth;
    truth.intercept = -6;
    truth.slope = 0.03;
    truth.sigma = 0.7;
    truth.covariate = {"age", plan::covariate_distribution::uniform, 20, 80};
    // Each level has its shift of the logit: blood is the baseline at 0 and skin adds 0.8. That
    // second number is what the fit must return as the coefficient tissueskin.
    truth.factor = plan::factor_covariate{"tissue", {"blood", "skin"}, {0, 0.8}};
    truth.progenitor_rate = {0.6, 0.6};
    // 200 subjects in groups of 2 make the 100 groups expected below. Two different sets of runs
    // are given, one of two runs and one of three, so the counts file has to carry subjects with
    // unequal numbers of runs.
    const plan::cohort_layout layout{
        200, 2, {{{0.5, 1.0}, {96, 96}}, {{0.25, 0.5, 1.0}, {96, 96, 96}}}};
    const plan::simulated_cohort cohort = plan::simulate_cohort(truth, layout, 3, 0);
    const std::string folder = temporary_directory("cohort_model");
    write_file(folder + "/counts.tsv", plan::cohort_counts_text(cohort));
    write_file(folder + "/covariates.csv", plan::cohort_covariates_text(cohort, truth, layout));
    // The formula's names must match those set in the truth, age and tissue, while the group
    // column's name is taken from the simulator's own constant so the two cannot drift apart.
    const program_run run = run_mutfreq_args(
        {"model", folder + "/counts.tsv", "--covariates", folder + "/covariates.csv", "--formula",
         "~ age + tissue", "--group-by", plan::GROUP_COLUMN, "--threads", "3", "--format", "json"});
    // The folder goes before the exit code is asserted, so a failed fit leaves nothing behind; the
    // output is already held in memory.
    std::system(("rm -rf '" + folder + "'").c_str());
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const json fit = json::parse(run.out);
    EXPECT_EQ(fit["subjects_used"], 200);
    EXPECT_EQ(fit["groups_used"], 100);
    // Serves the coefficients and sigma alike, as both carry an estimate and a likelihood
    // interval. An interval from 0.02 to 0.04 has width 0.02 and allows an error below 0.04. The
    // cap on the width is needed because a very wide interval would let almost any estimate pass
    // the first check.
    const auto near_truth = [](const json &figure, double value, const std::string &name) {
        const double estimate = figure["estimate"].get<double>();
        const double width = figure["likelihood_interval"][1].get<double>() -
                             figure["likelihood_interval"][0].get<double>();
        EXPECT_LT(std::fabs(estimate - value), 2 * width) << name << " " << figure.dump();
        EXPECT_LT(width, 2.5) << name;
    };
    // The order is the one the fit must report: intercept, covariate, then the factor's name
    // joined to its level. Blood has no entry, and the size check fails if the model reports a
    // term for it.
    const std::vector<std::pair<std::string, double>> coefficients = {
        {"(Intercept)", truth.intercept}, {"age", truth.slope}, {"tissueskin", 0.8}};
    ASSERT_EQ(fit["coefficients"].size(), coefficients.size());
    for (std::size_t j = 0; j < coefficients.size(); ++j) {
        EXPECT_EQ(fit["coefficients"][j]["term"], coefficients[j].first);
        near_truth(fit["coefficients"][j], coefficients[j].second, coefficients[j].first);
    }
    near_truth(fit["sigma"], truth.sigma, "sigma");
}

TEST(CohortPlanProgram, RefusalsAndExitCodes) {
    const std::vector<std::string> cohort = {"plan", "--cohort",          "20",  "--run",
                                             "1:48", "--progenitor-rate", "0.6", "--intercept",
                                             "-5",   "--slope",           "0.01"};
    struct refusal {
        std::vector<std::string> arguments;
        int exit_code;
        const char *message; // a part of the message on stderr
    };
    // The cases fall into options that do not go with --cohort, options missing a partner,
    // malformed or out-of-range values, and a design file that cannot be read. Only that last one
    // exits with 1; the others are faults of the command line and exit with 2. Commands that lack
    // an option are written out in full, as with() can only add.
    const std::vector<refusal> cases = {
        {with(cohort, {"--fraction", "0.01"}), 2, "excludes"},
        {with(cohort, {"--compare-to", "0.01"}), 2, "excludes"},
        {with(cohort, {"--power", "0.8"}), 2, "excludes"},
        {with(cohort, {"--likelihood-only"}), 2, "excludes"},
        {{"plan", "--cohort", "20", "--run", "1:48", "--progenitor-rate", "0.6", "--slope", "1"},
         2,
         "--intercept"},
        {{"plan", "--run", "1:48", "--progenitor-rate", "0.6", "--fraction", "0.1", "--slope", "1"},
         2,
         "--cohort"},
        {with(cohort, {"--covariate", "normal:1"}), 2, "--covariate"},
        {with(cohort, {"--covariate", "gamma:1:2"}), 2, "--covariate"},
        {with(cohort, {"--covariate", "normal:0:1x"}), 2, "--covariate"},
        {with(cohort, {"--covariate", "normal:0:-1"}), 2, "--covariate"},
        {with(cohort, {"--covariate", "uniform:5:1"}), 2, "--covariate"},
        {with(cohort, {"--covariate", "normal:nan:1"}), 2, "--covariate"},
        {with(cohort, {"--sigma", "-0.5"}), 2, "--sigma"},
        {with(cohort, {"--sigma", "inf"}), 2, "--sigma"},
        {with(cohort, {"--group-size", "0"}), 2, "--group-size"},
        {with(cohort, {"--simulations", "0"}), 2, "--simulations"},
        {with(cohort, {"--simulations", "2000000"}), 2, "--simulations"},
        {with(cohort, {"--alpha", "1"}), 2, "--alpha"},
        {{"plan", "--cohort", "0", "--run", "1:48", "--progenitor-rate", "0.6", "--intercept", "-5",
          "--slope", "0"},
         2,
         "--cohort"},
        {{"plan", "--cohort", "20", "--run", "1:0", "--progenitor-rate", "0.6", "--intercept", "-5",
          "--slope", "0"},
         2,
         "wells"},
        {{"plan", "--cohort", "20", "--design", "/nonexistent/design.csv", "--progenitor-rate",
          "0.6", "--intercept", "-5", "--slope", "0"},
         1,
         "design.csv"},
    };
    // The checks do not stop the loop, so one run reports every failing case; the joined arguments
    // tell which command it was. Standard output must stay empty on a refusal, so a caller never
    // reads a partial plan.
    for (const refusal &c : cases) {
        const program_run run = run_mutfreq_args(c.arguments);
        std::string shown;
        for (const std::string &a : c.arguments) {
            shown += a + " ";
        }
        EXPECT_EQ(run.exit_code, c.exit_code) << shown << "\n" << run.err;
        EXPECT_EQ(run.out, "") << shown;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << shown << "\n" << run.err;
    }
}

} // namespace
} // namespace mutfreq::test
