// The simulated figures of a plan against an independent simulation written plainly here: its own
// generator (std::mt19937 with std::binomial_distribution), the reference profile likelihood of
// tests/inference/reference_likelihood.hpp (long double, golden sections and bisections), the
// public comparison, and the classic analysis called directly (its arcsine-scale estimate +-
// 1.959964 bootstrap SE); the two agree within three Monte Carlo standard errors of their
// difference.
#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "classic/service/classic_service.hpp"
#include "inference/fraction_comparison.hpp"
#include "inference/reference_likelihood.hpp"
#include "plan/closed_form.hpp"
#include "plan/simulate.hpp"
#include "support/analysis_error.hpp"

namespace mutfreq::plan {
namespace {

// The reference's figures with 40 golden-section and bisection steps hold the deviance to ~1e-12
// and the ends to ~1e-11 on the log-odds scale; the library solves them to ~1e-12.
constexpr double REFERENCE_TOLERANCE = 1e-7;

// Enough data sets for a coverage near 95% to carry a standard error near 1%, few enough for CI.
constexpr int SIMULATIONS = 400;

// The classic bootstrap dominates the time; 100 replicates give an SE good to about 7%, which moves
// the coverage far less than its Monte Carlo error, at a tenth of the cost of the classic 1000.
constexpr int CLASSIC_REPLICATES = 100;

const plan_design TWO_BY_48{{0.5, 1.0}, {48, 48}};

// A proportion and its Monte Carlo variance.
struct estimate_and_variance {
    double value;
    double variance;
};

estimate_and_variance proportion_of(const std::vector<bool> &hits) {
    const double n = static_cast<double>(hits.size());
    const double p = static_cast<double>(std::count(hits.begin(), hits.end(), true)) / n;
    return {p, p * (1 - p) / n};
}

// The median and the square of its distribution-free standard error: half the distance between
// the order statistics at ranks N/2 -+ sqrt(N)/2 (one binomial standard deviation of the count
// below the median).
estimate_and_variance median_of(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const double n = static_cast<double>(values.size());
    const double median = quantile_of_sorted(values, 0.5);
    const auto rank = [&](double r) {
        return values[static_cast<std::size_t>(std::clamp(r, 0.0, n - 1))];
    };
    const double se =
        (rank(std::ceil(n / 2 + std::sqrt(n) / 2)) - rank(std::floor(n / 2 - std::sqrt(n) / 2))) /
        2;
    return {median, se * se};
}

// The mean and the square of its standard error. The classic widths of few mutant wells cluster
// by the number of wells seen, so their median jumps between clusters; the mean does not.
estimate_and_variance mean_of(const std::vector<double> &values) {
    const double n = static_cast<double>(values.size());
    double sum = 0;
    for (const double v : values) {
        sum += v;
    }
    const double mean = sum / n;
    double squares = 0;
    for (const double v : values) {
        squares += (v - mean) * (v - mean);
    }
    return {mean, squares / (n - 1) / n};
}

void expect_agree(const estimate_and_variance &plan, const estimate_and_variance &plain,
                  const char *what, double fraction) {
    const double bound = 3 * std::sqrt(plan.variance + plain.variance) + 1e-12;
    EXPECT_LE(std::fabs(plan.value - plain.value), bound)
        << what << " at fraction " << fraction << ": plan " << plan.value << ", plain "
        << plain.value;
}

struct plain_figures {
    std::vector<bool> no_mutant_seen;
    std::vector<bool> covered;
    std::vector<double> estimate;
    std::vector<bool> rejected;
};

// Rates and data sets made here without the plan's helpers.
data_set plain_data_set(std::mt19937 &generator, double fraction) {
    const double mutant = fraction / (1 - fraction) * 1.2;
    const double rate[3] = {0.6, 0.6, mutant};
    data_set d;
    d.subject = "plain";
    d.allele_size = {1, 2, 3};
    d.progenitor = {1, 2};
    d.ge = {0.5, 1.0};
    d.wells = {48, 48};
    d.seen_count.assign(3, std::vector<std::int32_t>(2));
    for (int i = 0; i < 3; ++i) {
        for (int k = 0; k < 2; ++k) {
            std::binomial_distribution<int> draw(48, 1 - std::exp(-rate[i] * 2 * d.ge[k]));
            d.seen_count[i][k] = draw(generator);
        }
    }
    return d;
}

plain_figures plain_simulation(double fraction, double compare_to) {
    std::mt19937 generator(20240617);
    plain_figures out;
    // The comparison's null distribution, drawn here: pairs of the design both at the fractions'
    // mean; an experiment rejects where its p-value (1 + #{T* >= T}) / (B + 1) is at most 0.05.
    std::vector<double> null_statistics;
    for (int b = 0; b < 999; ++b) {
        const double mean = (fraction + compare_to) / 2;
        const std::vector<data_set> pair = {plain_data_set(generator, mean),
                                            plain_data_set(generator, mean)};
        null_statistics.push_back(inference::equality_statistic(pair).value_or(0));
    }
    for (int j = 0; j < SIMULATIONS; ++j) {
        const data_set d = plain_data_set(generator, fraction);
        out.no_mutant_seen.push_back(d.seen_count[2][0] == 0 && d.seen_count[2][1] == 0);
        // The reference's profile: the interval holds the truth where the deviance there is
        // below the interval's critical value (the profile falls to its maximum and rises
        // again). Its ends cost a bisection each and are checked experiment by experiment below.
        const test::reference::subject s = test::reference::make_subject(d);
        const test::reference::real estimate = test::reference::ml_fraction(s);
        const test::reference::real q =
            estimate == 0 ? test::reference::Q_EDGE : test::reference::Q95;
        out.covered.push_back(test::reference::fraction_deviance(s, fraction, 40) <= q);
        out.estimate.push_back(static_cast<double>(estimate));
        const std::vector<data_set> pair = {d, plain_data_set(generator, compare_to)};
        const double statistic = inference::compare_fractions(pair)->statistic;
        const auto above = std::count_if(null_statistics.begin(), null_statistics.end(),
                                         [&](double t) { return t >= statistic - 1e-9; });
        out.rejected.push_back((1.0 + static_cast<double>(above)) / 1000.0 <= 0.05);
    }
    return out;
}

TEST(Simulation, AgreesWithAPlainSimulationOfTheTwoBy48Design) {
    for (const auto &[fraction, compare_to] : {std::pair{0.005, 0.02}, std::pair{0.02, 0.005}}) {
        const plan_truth truth{{0.6, 0.6}, fraction, 1};
        simulation_settings settings;
        settings.simulations = SIMULATIONS;
        settings.seed = 7;
        settings.classic_replicates = 0;
        settings.compare_to = compare_to;
        settings.threads = 2;
        const simulation_run experiments_run = simulate_experiments(TWO_BY_48, truth, settings, {});
        const std::vector<simulated_experiment> &experiments = experiments_run.experiments;
        const simulation_summary summary = summarise_experiments(experiments_run, truth, settings);
        const plain_figures plain = plain_simulation(fraction, compare_to);

        std::vector<double> widths;
        std::vector<double> estimates;
        for (const simulated_experiment &e : experiments) {
            ASSERT_TRUE(e.likelihood_ok);
            ASSERT_LT(e.lower, e.upper);
            widths.push_back(e.upper - e.lower);
            if (e.estimate) {
                estimates.push_back(*e.estimate);
            }
        }
        const auto as_figure = [](const proportion &p) {
            return estimate_and_variance{p.value, p.standard_error * p.standard_error};
        };
        expect_agree(as_figure(summary.no_mutant_seen), proportion_of(plain.no_mutant_seen),
                     "no mutant seen", fraction);
        expect_agree(as_figure(summary.likelihood_coverage), proportion_of(plain.covered),
                     "likelihood coverage", fraction);
        expect_agree(as_figure(*summary.power), proportion_of(plain.rejected), "power", fraction);
        expect_agree(median_of(estimates), median_of(plain.estimate), "median estimate", fraction);
        EXPECT_EQ(summary.width.median, median_of(widths).value);

        // The simulated share of experiments without a mutant against the closed form.
        const double exact = compute_closed_form(TWO_BY_48, truth).no_mutant_seen;
        EXPECT_LE(std::fabs(summary.no_mutant_seen.value - exact),
                  3 * std::sqrt(exact * (1 - exact) / SIMULATIONS));
    }
}

// The share of plain data sets whose classic interval holds the true fraction, and the widths of
// those intervals that exist: where a mutant is seen (else the SE is 0 or a rounding residue).
struct plain_classic_figures {
    std::vector<bool> covered;
    std::vector<double> width;
};

plain_classic_figures plain_classic_simulation(double fraction) {
    std::mt19937 generator(977);
    plain_classic_figures out;
    const double z = 1.959964;
    const double truth = std::asin(fraction);
    for (int j = 0; j < SIMULATIONS; ++j) {
        const data_set d = plain_data_set(generator, fraction);
        double m = 0;
        double u = 0;
        try {
            const classic::bootstrap_analysis r = classic::analyse(
                d, static_cast<std::int32_t>(generator() >> 1), CLASSIC_REPLICATES, false);
            m = r.fraction_asin;
            u = r.fraction_asin_bootstrap_se;
        } catch (const analysis_error &) {
            out.covered.push_back(false);
            continue;
        }
        out.covered.push_back(m - z * u <= truth && truth <= m + z * u);
        if (d.seen_count[2][0] + d.seen_count[2][1] > 0) {
            const double pi_2 = std::acos(0.0);
            out.width.push_back(std::sin(std::min(m + z * u, pi_2)) -
                                std::sin(std::max(m - z * u, 0.0)));
        }
    }
    return out;
}

TEST(Simulation, ClassicCoverageAgreesWithAPlainSimulationOfTheTwoBy48Design) {
    for (const double fraction : {0.005, 0.02}) {
        const plan_truth truth{{0.6, 0.6}, fraction, 1};
        simulation_settings settings;
        settings.simulations = SIMULATIONS;
        settings.seed = 11;
        settings.likelihood = false;
        settings.classic_replicates = CLASSIC_REPLICATES;
        settings.threads = 2;
        const simulation_run experiments_run = simulate_experiments(TWO_BY_48, truth, settings, {});
        const std::vector<simulated_experiment> &experiments = experiments_run.experiments;
        const simulation_summary summary = summarise_experiments(experiments_run, truth, settings);
        const plain_classic_figures plain = plain_classic_simulation(fraction);

        ASSERT_TRUE(summary.classic_coverage);
        const proportion &coverage = *summary.classic_coverage;
        expect_agree({coverage.value, coverage.standard_error * coverage.standard_error},
                     proportion_of(plain.covered), "classic coverage", fraction);
        std::vector<double> widths;
        for (const simulated_experiment &e : experiments) {
            if (e.classic_ok) {
                ASSERT_LT(e.classic_lower, e.classic_upper);
                EXPECT_FALSE(e.no_mutant_seen);
                widths.push_back(e.classic_upper - e.classic_lower);
            }
        }
        EXPECT_EQ(summary.classic_failures, experiments.size() - widths.size());
        expect_agree(mean_of(widths), mean_of(plain.width), "classic mean width", fraction);
    }
}

TEST(Simulation, SameExperimentsForAnyThreadCountAndTheReferenceFigures) {
    const plan_truth truth{{0.6, 0.6}, 0.02, 1};
    simulation_settings settings;
    settings.simulations = 60;
    settings.seed = -5;
    settings.classic_replicates = 0;
    settings.compare_to = 0.05;
    settings.threads = 1;
    const simulation_run one_run = simulate_experiments(TWO_BY_48, truth, settings, {});
    const std::vector<simulated_experiment> &one = one_run.experiments;
    settings.threads = 2;
    std::size_t progress_calls = 0;
    const simulation_run two_run =
        simulate_experiments(TWO_BY_48, truth, settings, [&](std::size_t) { ++progress_calls; });
    const std::vector<simulated_experiment> &two = two_run.experiments;
    EXPECT_EQ(one_run.resample_rejections, two_run.resample_rejections);
    EXPECT_GE(progress_calls, 1u);
    ASSERT_EQ(one.size(), two.size());
    for (std::size_t j = 0; j < one.size(); ++j) {
        EXPECT_EQ(one[j].count, two[j].count);
        EXPECT_EQ(one[j].lower, two[j].lower);
        EXPECT_EQ(one[j].upper, two[j].upper);
        EXPECT_EQ(one[j].comparison_p, two[j].comparison_p);
        // The plan's estimate and interval against the reference's profile of the same counts,
        // for every sixth experiment (each costs the reference some hundred profile maxima).
        if (j % 6 != 0) {
            continue;
        }
        const test::reference::fraction_figures want = test::reference::fraction_interval(
            test::reference::make_subject(make_data_set(TWO_BY_48, truth, one[j].count, "x")), 40);
        ASSERT_TRUE(one[j].estimate.has_value());
        const auto near = [](double got, test::reference::real expected) {
            return std::fabs(got - static_cast<double>(expected)) <=
                   REFERENCE_TOLERANCE * static_cast<double>(expected);
        };
        EXPECT_TRUE(near(*one[j].estimate, want.estimate)) << j << ": " << *one[j].estimate;
        EXPECT_TRUE(near(one[j].lower, want.lower)) << j << ": " << one[j].lower;
        EXPECT_TRUE(near(one[j].upper, want.upper)) << j << ": " << one[j].upper;
    }
}

// The plan's streamed summary (each experiment tallied as it finishes) is the summary of the kept
// experiments, to the bit, on one thread and on three.
TEST(Simulation, StreamedSummaryIsTheSummaryOfTheKeptExperiments) {
    const plan_truth truth{{0.6, 0.6}, 0.01, 1};
    simulation_settings settings;
    settings.simulations = 80;
    settings.seed = 11;
    settings.classic_replicates = 40;
    settings.compare_to = 0.04;
    const simulation_summary kept = summarise_experiments(
        simulate_experiments(TWO_BY_48, truth, settings, {}), truth, settings);
    for (const int threads : {1, 3}) {
        settings.threads = threads;
        const simulation_summary streamed = simulate_and_summarise(TWO_BY_48, truth, settings, {});
        SCOPED_TRACE(threads);
        EXPECT_EQ(streamed.simulations, kept.simulations);
        EXPECT_EQ(streamed.no_mutant_seen.hits, kept.no_mutant_seen.hits);
        EXPECT_EQ(streamed.saturated_run.hits, kept.saturated_run.hits);
        for (const auto &[a, b] :
             {std::pair{streamed.estimate, kept.estimate}, std::pair{streamed.width, kept.width},
              std::pair{streamed.classic_width, kept.classic_width}}) {
            EXPECT_EQ(a.count, b.count);
            EXPECT_EQ(a.low, b.low);
            EXPECT_EQ(a.median, b.median);
            EXPECT_EQ(a.high, b.high);
            EXPECT_EQ(a.median_se, b.median_se);
        }
        EXPECT_EQ(streamed.estimate_missing, kept.estimate_missing);
        EXPECT_EQ(streamed.likelihood_coverage.hits, kept.likelihood_coverage.hits);
        ASSERT_TRUE(streamed.classic_coverage && kept.classic_coverage);
        EXPECT_EQ(streamed.classic_coverage->hits, kept.classic_coverage->hits);
        ASSERT_TRUE(streamed.power && kept.power);
        EXPECT_EQ(streamed.power->hits, kept.power->hits);
        EXPECT_EQ(streamed.power->standard_error, kept.power->standard_error);
        EXPECT_GT(streamed.power_null_se, 0);
        EXPECT_EQ(streamed.power_null_se, kept.power_null_se);
    }
}

TEST(Simulation, MoreWellsExtendTheSameDraws) {
    const std::vector<double> rate = {0.6, 0.6, 0.02};
    for (std::uint32_t simulation = 0; simulation < 50; ++simulation) {
        const count_table fewer = draw_counts({{0.5, 1.0}, {30, 30}}, rate, 3, simulation, 0);
        const count_table more = draw_counts({{0.5, 1.0}, {31, 31}}, rate, 3, simulation, 0);
        for (std::size_t i = 0; i < rate.size(); ++i) {
            for (std::size_t k = 0; k < 2; ++k) {
                EXPECT_TRUE(more[i][k] == fewer[i][k] || more[i][k] == fewer[i][k] + 1);
            }
        }
    }
    // Different subjects and seeds are different streams.
    EXPECT_NE(draw_counts(TWO_BY_48, rate, 3, 0, 0), draw_counts(TWO_BY_48, rate, 3, 0, 1));
    EXPECT_NE(draw_counts(TWO_BY_48, rate, 3, 0, 0), draw_counts(TWO_BY_48, rate, 4, 0, 0));
    EXPECT_NE(classic_seed(3, 0), classic_seed(3, 1));
}

TEST(Simulation, QuantilesAreRsTypeSeven) {
    // R: quantile(c(1, 2, 4, 8, 16), c(0.05, 0.5, 0.95)) = 1.2, 4, 14.4
    const std::vector<double> v = {1, 2, 4, 8, 16};
    EXPECT_DOUBLE_EQ(quantile_of_sorted(v, 0.05), 1.2);
    EXPECT_DOUBLE_EQ(quantile_of_sorted(v, 0.5), 4);
    EXPECT_DOUBLE_EQ(quantile_of_sorted(v, 0.95), 14.4);
    EXPECT_EQ(quantile_of_sorted({3.5}, 0.95), 3.5);
}

} // namespace
} // namespace mutfreq::plan
