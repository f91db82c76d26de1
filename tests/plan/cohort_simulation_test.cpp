// The simulated cohorts against what the model says they are: the covariate's and the random
// effect's moments within Monte Carlo bounds, the structure of groups and factor levels, the
// wells seen against the single-hit model's expectation, and the written files read back by the
// program's own table reader to the same data sets.
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "plan/cohort_simulation.hpp"
#include "tables/table_reader.hpp"

namespace mutfreq::plan {
namespace {

// The two designs differ in their number of runs, so the length of ge alone tells which one a
// subject got.
const plan_design TWO_BY_48{{0.5, 1.0}, {48, 48}};
const plan_design THREE_BY_96{{0.25, 0.5, 1.0}, {96, 96, 96}};

cohort_layout layout_of(std::size_t subjects, std::size_t per_group = 1) {
    return cohort_layout{subjects, per_group, {TWO_BY_48, THREE_BY_96}};
}

struct mean_and_sd {
    double mean = 0;
    double sd = 0;
};

// Divides by n - 1 and so needs at least two values; {1, 2, 3} gives mean 2 and SD sqrt(2 / 2) =
// 1.
mean_and_sd moments(const std::vector<double> &x) {
    double sum = 0;
    for (const double v : x) {
        sum += v;
    }
    const double mean = sum / static_cast<double>(x.size());
    double squares = 0;
    for (const double v : x) {
        squares += (v - mean) * (v - mean);
    }
    return {mean, std::sqrt(squares / static_cast<double>(x.size() - 1))};
}

// The covariate of each group and the random effect of each group, recovered from the truth.
struct covariate_case {
    const char *name;
    covariate_distribution distribution;
    // For the normal distribution these two are the mean and the SD, for the uniform one the lower
    // and the upper end.
    double first;
    double second;
    double mean; // of the distribution
    double sd;
};

class CohortCovariateTest : public ::testing::TestWithParam<covariate_case> {};

// Recovers each group's random effect from its logit and holds the sample moments against the
// exact ones. The seed is fixed, so the outcome repeats exactly, and the bounds of 4 SE allow for
// the luck of that one draw.
TEST_P(CohortCovariateTest, MomentsOfCovariateAndRandomEffectMatchTheirDistributions) {
    const covariate_case &c = GetParam();
    cohort_truth truth;
    truth.intercept = -4;
    truth.slope = 0.01;
    truth.sigma = 0.7;
    truth.covariate = {"age", c.distribution, c.first, c.second};
    // 4000 groups: the mean is within 4 SE, the SD within 4 of its SE sd / sqrt(2 n).
    constexpr std::size_t GROUPS = 4000;
    // One subject per group makes the 4000 values independent; larger groups would repeat a
    // group's draws and make the SEs used below too small.
    const cohort_layout layout{GROUPS, 1, {TWO_BY_48}};
    const simulated_cohort cohort = simulate_cohort(truth, layout, 11, 0);
    ASSERT_EQ(cohort.subjects.size(), GROUPS);
    std::vector<double> x, z;
    for (const cohort_subject &s : cohort.subjects) {
        x.push_back(s.covariate);
        // No factor is set, so eta = intercept + slope * x + sigma * z can be solved for z, which
        // has to be standard normal. This needs a sigma other than 0.
        z.push_back((s.eta - truth.intercept - truth.slope * s.covariate) / truth.sigma);
        if (c.distribution == covariate_distribution::uniform) {
            EXPECT_GE(s.covariate, c.first);
            EXPECT_LE(s.covariate, c.second);
        }
        EXPECT_DOUBLE_EQ(s.fraction, 1 / (1 + std::exp(-s.eta)));
    }
    const double n = GROUPS;
    const mean_and_sd mx = moments(x), mz = moments(z);
    EXPECT_NEAR(mx.mean, c.mean, 4 * c.sd / std::sqrt(n));
    // sd / sqrt(2 n) is the SE for normal draws, here a bound of 4 * 15 / sqrt(8000) = 0.67. A
    // uniform distribution has lighter tails and a smaller SE, so for it the bound is wider than 4
    // SE.
    EXPECT_NEAR(mx.sd, c.sd, 4 * c.sd / std::sqrt(2 * n));
    EXPECT_NEAR(mz.mean, 0, 4 / std::sqrt(n));
    EXPECT_NEAR(mz.sd, 1, 4 / std::sqrt(2 * n));
    // The covariate and the random effect come from one Box-Muller pair: independent draws are
    // uncorrelated, within 4 / sqrt(n).
    double cross = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        cross += (x[i] - mx.mean) * (z[i] - mz.mean);
    }
    // The n - 1 matches the one inside the two SDs, which makes this the ordinary correlation
    // coefficient; the bound is 4 / sqrt(4000) = 0.063.
    EXPECT_NEAR(cross / (n - 1) / (mx.sd * mz.sd), 0, 4 / std::sqrt(n));
}

// The SD of a uniform distribution is its width over sqrt(12), so 60 / 3.46 = 17.3 for 20 to 80.
// The names become part of the test names and so must be unique and free of spaces and dashes.
INSTANTIATE_TEST_SUITE_P(
    Distributions, CohortCovariateTest,
    ::testing::Values(covariate_case{"Normal", covariate_distribution::normal, 50, 15, 50, 15},
                      covariate_case{"Uniform", covariate_distribution::uniform, 20, 80, 50,
                                     60 / std::sqrt(12.0)},
                      covariate_case{"UniformNegative", covariate_distribution::uniform, -3, -1, -2,
                                     2 / std::sqrt(12.0)}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(CohortSimulationTest, GroupsShareCovariateAndEffectAndGiveEveryLevelInTurn) {
    cohort_truth truth;
    truth.intercept = -5;
    truth.slope = 0.02;
    truth.sigma = 1;
    truth.covariate = {"age", covariate_distribution::normal, 40, 10};
    truth.factor = factor_covariate{"tissue", {"blood", "skin", "muscle"}, {0, 0.5, -0.25}};
    // 10 subjects, 3 per group: groups of 3, 3, 3 and 1.
    const simulated_cohort cohort = simulate_cohort(truth, layout_of(10, 3), 5, 2);
    ASSERT_EQ(cohort.groups, 4u);
    ASSERT_EQ(cohort.subjects.size(), 10u);
    for (std::size_t i = 0; i < cohort.subjects.size(); ++i) {
        const cohort_subject &s = cohort.subjects[i];
        // These two hold because the group size and the number of levels are both 3; subject 9 is
        // alone in group 3, with level 0.
        EXPECT_EQ(s.group, i / 3);
        EXPECT_EQ(s.level, i % 3);
        // The group's first subject has level 0, whose effect is 0, so its logit is the baseline
        // for the differences below.
        const cohort_subject &head = cohort.subjects[s.group * 3];
        EXPECT_EQ(s.covariate, head.covariate);
        // Within a group the logits differ by the factor's effects alone.
        EXPECT_NEAR(s.eta - head.eta, truth.factor->effect[s.level], 1e-12);
        // Designs alternate over the cohort.
        EXPECT_EQ(s.data.ge.size(), i % 2 == 0 ? 2u : 3u);
        EXPECT_EQ(s.data.seen_count.size(), 2u) << "one progenitor and one mutant";
    }
    // Subjects 0 and 3 lead different groups; equal values would mean that one draw served both.
    EXPECT_NE(cohort.subjects[0].covariate, cohort.subjects[3].covariate);
    // One subject per group: the levels take turns over the cohort.
    const simulated_cohort single = simulate_cohort(truth, layout_of(6), 5, 2);
    for (std::size_t i = 0; i < single.subjects.size(); ++i) {
        EXPECT_EQ(single.subjects[i].level, i % 3);
        EXPECT_EQ(single.subjects[i].group, i);
    }
}

TEST(CohortSimulationTest, SameSeedAndCohortGiveTheSameCohortOthersDiffer) {
    cohort_truth truth;
    truth.intercept = -3;
    truth.sigma = 0.5;
    truth.covariate = {"x", covariate_distribution::uniform, 0, 1};
    const cohort_layout layout = layout_of(30);
    // Gives the whole table of counts as text, so one differing well is enough to tell two cohorts
    // apart. The seed and the cohort's index are varied one at a time, since each has to change
    // the draws by itself.
    const auto counts = [&](std::int32_t seed, std::uint32_t index) {
        return cohort_counts_text(simulate_cohort(truth, layout, seed, index));
    };
    EXPECT_EQ(counts(1, 0), counts(1, 0));
    EXPECT_NE(counts(1, 0), counts(1, 1));
    EXPECT_NE(counts(1, 0), counts(2, 0));
}

// Wells seen against the single-hit model: with sigma 0 and no slope every subject has the same
// fraction, so the mutant's seen wells in a run are Binomial(wells, 1 - exp(-m 2 ge)) with m =
// F / (1 - F) times the progenitors' rate; their total over the cohort lies within 4 SE.
struct wells_case {
    const char *name;
    double fraction;
    std::vector<double> progenitor_rate;
    int mutants;
};

class CohortWellsTest : public ::testing::TestWithParam<wells_case> {};

TEST_P(CohortWellsTest, SeenWellsMatchTheSingleHitModel) {
    const wells_case &c = GetParam();
    cohort_truth truth;
    // The logit of the wanted fraction, ln(0.1 / 0.9) = -2.197 for 0.1. The slope and sigma are
    // left at their defaults, which have to be 0 for each subject to get this fraction.
    truth.intercept = std::log(c.fraction / (1 - c.fraction));
    truth.progenitor_rate = c.progenitor_rate;
    truth.mutants = c.mutants;
    constexpr std::size_t SUBJECTS = 400;
    const cohort_layout layout{SUBJECTS, 1, {TWO_BY_48}};
    const simulated_cohort cohort = simulate_cohort(truth, layout, 3, 0);
    double total_rate = 0;
    for (const double r : c.progenitor_rate) {
        total_rate += r;
    }
    // The mutants share their total rate equally: for SharedByThree 0.05 / 0.95 * 1.2 / 3 = 0.021
    // each.
    const double mutant_rate = c.fraction / (1 - c.fraction) * total_rate / c.mutants;
    const std::size_t alleles = c.progenitor_rate.size() + static_cast<std::size_t>(c.mutants);
    for (std::size_t a = 0; a < alleles; ++a) {
        // The rows of seen_count hold the progenitors first, in the order of progenitor_rate, and
        // then the mutants.
        const double rate = a < c.progenitor_rate.size() ? c.progenitor_rate[a] : mutant_rate;
        for (std::size_t k = 0; k < TWO_BY_48.ge.size(); ++k) {
            // expm1 keeps the digits that 1 - exp would lose at small rates. In RareHomozygous the
            // mutant's rate is 0.0012, so p is 0.0012 at 0.5 ge; of 400 * 48 = 19200 wells about
            // 23 are expected to be seen, and the bound lets the total stray by 19.
            const double p = -std::expm1(-rate * 2 * TWO_BY_48.ge[k]);
            const double n = static_cast<double>(SUBJECTS) * TWO_BY_48.wells[k];
            double seen = 0;
            for (const cohort_subject &s : cohort.subjects) {
                ASSERT_EQ(s.data.seen_count.size(), alleles);
                EXPECT_DOUBLE_EQ(s.fraction, c.fraction);
                seen += s.data.seen_count[a][k];
            }
            EXPECT_NEAR(seen, n * p, 4 * std::sqrt(n * p * (1 - p)) + 1e-9)
                << "allele " << a << " run " << k;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Truths, CohortWellsTest,
                         ::testing::Values(wells_case{"RareHomozygous", 0.002, {0.6}, 1},
                                           wells_case{"CommonHeterozygous", 0.1, {0.6, 0.4}, 1},
                                           wells_case{"SharedByThree", 0.05, {0.6, 0.6}, 3}),
                         [](const auto &info) { return std::string(info.param.name); });

// The written files read back by the table reader give the same data sets, and the covariates'
// columns hold the same values.
TEST(CohortFilesTest, CountsAndCovariatesReadBackToTheSameCohort) {
    cohort_truth truth;
    truth.intercept = -4.5;
    truth.slope = 0.03;
    truth.sigma = 0.8;
    truth.covariate = {"age", covariate_distribution::normal, 45, 12.5};
    truth.factor = factor_covariate{"tissue", {"blood", "skin"}, {0, 0.7}};
    truth.progenitor_rate = {0.6, 0.5};
    truth.mutants = 2;
    const cohort_layout layout = layout_of(12, 2);
    const simulated_cohort cohort = simulate_cohort(truth, layout, 9, 4);

    const table_input input = read_table_text("cohort.tsv", cohort_counts_text(cohort), {});
    // The message is evaluated only on failure, so front() is not called on an empty list.
    ASSERT_TRUE(input.problems.empty()) << input.problems.front().message;
    ASSERT_EQ(input.subjects.size(), cohort.subjects.size());
    for (std::size_t i = 0; i < cohort.subjects.size(); ++i) {
        const data_set &want = cohort.subjects[i].data;
        const data_set &got = input.subjects[i];
        EXPECT_EQ(got.subject, want.subject);
        EXPECT_EQ(got.ge, want.ge);
        EXPECT_EQ(got.wells, want.wells);
        EXPECT_EQ(got.progenitor, want.progenitor);
        // Maps keyed by allele size make the comparison free of row order, while a size lost or
        // added on the way still shows.
        std::map<std::int32_t, std::vector<std::int32_t>> want_rows, got_rows;
        for (std::size_t a = 0; a < want.allele_size.size(); ++a) {
            want_rows[want.allele_size[a]] = want.seen_count[a];
        }
        for (std::size_t a = 0; a < got.allele_size.size(); ++a) {
            got_rows[got.allele_size[a]] = got.seen_count[a];
        }
        EXPECT_EQ(got_rows, want_rows) << want.subject;
    }

    const std::string covariates = cohort_covariates_text(cohort, truth, layout);
    std::vector<std::string> lines;
    // Relies on the text finishing with a line end: the position then lands on size() and the loop
    // stops. For two lines of one character it goes 0, 2, 4.
    for (std::size_t at = 0, end; at < covariates.size(); at = end + 1) {
        end = covariates.find('\n', at);
        lines.push_back(covariates.substr(at, end - at));
    }
    ASSERT_EQ(lines.size(), cohort.subjects.size() + 1);
    EXPECT_EQ(lines[0], std::string("subject,age,tissue,") + GROUP_COLUMN);
    for (std::size_t i = 0; i < cohort.subjects.size(); ++i) {
        const cohort_subject &s = cohort.subjects[i];
        const std::string &row = lines[i + 1];
        // Splitting at bare commas relies on no field here needing quotes.
        const std::size_t a = row.find(','), b = row.find(',', a + 1), c = row.find(',', b + 1);
        EXPECT_EQ(row.substr(0, a), s.data.subject);
        // The equality is exact, so the covariate has to be written with enough digits for strtod
        // to give back the same double.
        EXPECT_EQ(std::strtod(row.substr(a + 1, b - a - 1).c_str(), nullptr), s.covariate);
        EXPECT_EQ(row.substr(b + 1, c - b - 1), truth.factor->levels[s.level]);
        // Labels count from 1: subject 11 is in group 5, written g006. The fixed "g00" serves up
        // to nine groups, and 12 subjects in pairs make six.
        EXPECT_EQ(row.substr(c + 1), "g00" + std::to_string(s.group + 1));
    }
}

struct refusal_case {
    const char *name;
    void (*spoil)(cohort_truth &, cohort_layout &);
    cohort_fault fault;
};

class CohortCheckTest : public ::testing::TestWithParam<refusal_case> {};

// Starts from a cohort that passes the check and then spoils one thing, so the fault found can
// come from that change alone.
TEST_P(CohortCheckTest, RefusesWhatCannotBeSimulated) {
    cohort_truth truth;
    truth.covariate = {"x", covariate_distribution::normal, 0, 1};
    truth.factor = factor_covariate{"f", {"a", "b"}, {0, 1}};
    cohort_layout layout = layout_of(10);
    ASSERT_FALSE(check_cohort(truth, layout));
    GetParam().spoil(truth, layout);
    const std::optional<cohort_problem> found = check_cohort(truth, layout);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->fault, GetParam().fault);
}

// ZeroWells spoils the second design, so checking the first alone would not be enough. A missing
// effect counts as bad_factor, because levels and effects then differ in number, while a NaN
// effect in a complete list counts as bad_coefficient.
INSTANTIATE_TEST_SUITE_P(
    Refusals, CohortCheckTest,
    ::testing::Values(
        refusal_case{"NoSubjects", [](cohort_truth &, cohort_layout &l) { l.subjects = 0; },
                     cohort_fault::no_subjects},
        refusal_case{"NoGroupSize",
                     [](cohort_truth &, cohort_layout &l) { l.subjects_per_group = 0; },
                     cohort_fault::no_group_size},
        refusal_case{"NoDesign", [](cohort_truth &, cohort_layout &l) { l.designs.clear(); },
                     cohort_fault::no_design},
        refusal_case{"ZeroWells",
                     [](cohort_truth &, cohort_layout &l) { l.designs[1].wells[0] = 0; },
                     cohort_fault::design},
        refusal_case{"ThreeProgenitors",
                     [](cohort_truth &t, cohort_layout &) {
                         t.progenitor_rate = {1, 1, 1};
                     },
                     cohort_fault::design},
        refusal_case{"NoMutant", [](cohort_truth &t, cohort_layout &) { t.mutants = 0; },
                     cohort_fault::design},
        refusal_case{"NegativeSd",
                     [](cohort_truth &t, cohort_layout &) { t.covariate.second = -1; },
                     cohort_fault::bad_covariate},
        refusal_case{"UniformBackwards",
                     [](cohort_truth &t, cohort_layout &) {
                         t.covariate = {"x", covariate_distribution::uniform, 2, 1};
                     },
                     cohort_fault::bad_covariate},
        refusal_case{"OneLevel",
                     [](cohort_truth &t, cohort_layout &) {
                         // One effect for one level keeps the two lists equal in length, so the
                         // refusal rests on the lack of a second level.
                         t.factor = factor_covariate{"f", {"a"}, {0}};
                     },
                     cohort_fault::bad_factor},
        refusal_case{"EffectsMissing",
                     [](cohort_truth &t, cohort_layout &) { t.factor->effect.pop_back(); },
                     cohort_fault::bad_factor},
        refusal_case{"NegativeSigma", [](cohort_truth &t, cohort_layout &) { t.sigma = -0.1; },
                     cohort_fault::bad_coefficient},
        refusal_case{"InfiniteSlope", [](cohort_truth &t, cohort_layout &) { t.slope = INFINITY; },
                     cohort_fault::bad_coefficient},
        refusal_case{"NanEffect",
                     [](cohort_truth &t, cohort_layout &) { t.factor->effect[1] = NAN; },
                     cohort_fault::bad_coefficient}),
    [](const auto &info) { return std::string(info.param.name); });

// exp(800) overflows to infinity, so computing exp(x) / (1 + exp(x)) directly would give NaN at
// 800 instead of 1.
TEST(CohortSimulationTest, InverseLogitKeepsBothTails) {
    EXPECT_DOUBLE_EQ(inverse_logit(0), 0.5);
    EXPECT_DOUBLE_EQ(inverse_logit(-800), 0.0);
    EXPECT_DOUBLE_EQ(inverse_logit(800), 1.0);
    // Compared as a ratio because exp(-30) is about 9.4e-14: an absolute tolerance of 1e-12 would
    // accept 0 as well.
    EXPECT_NEAR(inverse_logit(-30) / std::exp(-30), 1, 1e-12);
}

} // namespace
} // namespace mutfreq::plan
