#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "classic/engine/analysis_state.hpp"
#include "classic/estimate/rate_estimate.hpp"
#include "classic/estimate/summary.hpp"
#include "support/classic_fixtures.hpp"
#include "support/raised.hpp"

namespace mutfreq::test {
namespace {

// One allele's wells in the model's terms: per run the doubled genome equivalents, and the counts
// of wells in which the allele was seen and not seen.
struct allele_wells {
    std::vector<long double> ge;
    std::vector<long double> seen;
    std::vector<long double> unseen;
};

allele_wells wells_of(const fixture_data &data, std::size_t allele) {
    allele_wells w;
    for (std::size_t r = 0; r < data.ge.size(); ++r) {
        w.ge.push_back(2.0L * data.ge[r]);
        w.seen.push_back(data.seen[allele][r]);
        w.unseen.push_back(data.wells[r] - data.seen[allele][r]);
    }
    return w;
}

// Score of the log-likelihood sum_k [seen_k ln(1 - exp(-x ge_k)) - unseen_k x ge_k].
long double score(const allele_wells &w, long double x) {
    long double sum = 0;
    for (std::size_t k = 0; k < w.ge.size(); ++k) {
        const long double p = -std::expm1(-x * w.ge[k]);
        sum += w.ge[k] * (w.seen[k] * std::exp(-x * w.ge[k]) / p - w.unseen[k]);
    }
    return sum;
}

long double curvature(const allele_wells &w, long double x) {
    long double sum = 0;
    for (std::size_t k = 0; k < w.ge.size(); ++k) {
        const long double p = -std::expm1(-x * w.ge[k]);
        sum -= w.ge[k] * w.ge[k] * w.seen[k] * std::exp(-x * w.ge[k]) / (p * p);
    }
    return sum;
}

// Maximum of the log-likelihood by bisection on its score, which falls from +infinity at 0 to
// -sum ge * unseen: the bracket is widened upwards until the score is negative.
long double maximise(const allele_wells &w) {
    long double lo = 1e-30L;
    long double hi = 1;
    while (score(w, hi) > 0) {
        lo = hi;
        hi *= 2;
    }
    for (int i = 0; i < 400 && hi - lo > 1e-17L * hi; ++i) {
        const long double mid = 0.5L * (lo + hi);
        (score(w, mid) > 0 ? lo : hi) = mid;
    }
    return 0.5L * (lo + hi);
}

// Mean over runs of -ln(unseen fraction) / ge, each fraction raised to at least 1e-4.
long double moment(const allele_wells &w) {
    long double sum = 0;
    for (std::size_t k = 0; k < w.ge.size(); ++k) {
        const long double f = std::fmax(w.unseen[k] / (w.seen[k] + w.unseen[k]), 1e-4L);
        sum -= std::log(f) / w.ge[k];
    }
    return sum / w.ge.size();
}

// The zero finder stops once its bracket is no wider than 2 (2 |p| eps + 1e-100), with eps the
// single-precision epsilon and p a bracket end, and returns the bracket's midpoint.
long double zero_finder_half_width(long double x) {
    return 0.51L * 2 * (2 * x * 1.1920929e-7L + 1e-100L);
}

void expect_relative(long double got, long double want, long double tol) {
    EXPECT_NEAR(static_cast<double>(got), static_cast<double>(want),
                static_cast<double>(tol * std::fabs(want)));
}

TEST(RateEstimate, BuiltInExampleSolvesTheLikelihoodEquation) {
    const fixture_data data = example_data_set();
    analysis_record st = trimmed(data);
    rate_workspace work{};
    compute_estimates(st, work, OBSERVED);
    ASSERT_EQ(st.n_alleles, 3);

    for (std::size_t a = 0; a < 3; ++a) {
        SCOPED_TRACE(data.sizes[a]);
        const allele_wells w = wells_of(data, a);
        const long double lambda = st.lambda[OBSERVED][a];
        const long double delta = zero_finder_half_width(lambda);
        EXPECT_GT(score(w, lambda - delta), 0);
        EXPECT_LT(score(w, lambda + delta), 0);
        expect_relative(lambda, maximise(w), 1e-6L);

        expect_relative(st.lambda0[OBSERVED][a], moment(w), 1e-14L);
        EXPECT_GT(st.lambda_var[OBSERVED][a], 0);
        expect_relative(st.lambda_var[OBSERVED][a], -1 / curvature(w, lambda), 1e-12L);
    }
    // Allele 98 was seen in all 88 wells of run 2: the floored fraction 1e-4 lifts its moment
    // estimate far above the maximum-likelihood rate.
    EXPECT_GT(st.lambda0[OBSERVED][2], 2 * st.lambda[OBSERVED][2]);
}

enum class expected_rate {
    maximum,   // the maximum of the likelihood of the counts as they are
    shifted,   // never seen: the maximum after moving 0.01 of a well from unseen to seen in run 0
    saturated, // seen in every well: the score never changes sign before exp(-x ge) underflows
};

struct edge_case {
    const char *label;
    std::vector<std::int32_t> seen; // of allele 98, in runs of 40 and 60 wells
    expected_rate rate;
};

TEST(RateEstimate, AllelesSeenInNoWellFewWellsOrEveryWell) {
    // Unequal ge, so that the run that takes the never-seen shift matters.
    const edge_case cases[] = {
        {"never seen", {0, 0}, expected_rate::shifted},
        {"seen once in run 0", {1, 0}, expected_rate::maximum},
        {"seen once in run 1", {0, 1}, expected_rate::maximum},
        {"seen in every well of run 0", {40, 7}, expected_rate::maximum},
        {"seen in every well", {40, 60}, expected_rate::saturated},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        const fixture_data data{{0.5, 5}, {40, 60}, {94, 98}, {94, 98}, {{12, 30}, c.seen}};
        analysis_record st = trimmed(data);
        rate_workspace work{};
        ASSERT_EQ(st.n_alleles, 2);
        const real_table seen_before = st.seen;
        const real_table unseen_before = st.unseen;
        st.lambda0[OBSERVED][2] = st.lambda[OBSERVED][2] = st.lambda_var[OBSERVED][2] = -7;

        estimate_allele_rates(st, work, OBSERVED, st.seen, st.unseen, st.lambda0[OBSERVED],
                              st.lambda[OBSERVED], st.lambda_var[OBSERVED]);

        EXPECT_EQ(st.seen, seen_before);
        EXPECT_EQ(st.unseen, unseen_before);
        EXPECT_EQ(st.lambda0[OBSERVED][2], -7);
        EXPECT_EQ(st.lambda[OBSERVED][2], -7);
        EXPECT_EQ(st.lambda_var[OBSERVED][2], -7);

        allele_wells w = wells_of(data, 1);
        const double lambda = st.lambda[OBSERVED][1];
        const double var = st.lambda_var[OBSERVED][1];
        expect_relative(st.lambda0[OBSERVED][1], moment(w), 1e-14L);
        switch (c.rate) {
        case expected_rate::maximum:
            expect_relative(lambda, maximise(w), 1e-6L);
            expect_relative(var, -1 / curvature(w, lambda), 1e-12L);
            break;
        case expected_rate::shifted:
            w.seen[0] += 0.01L;
            w.unseen[0] -= 0.01L;
            expect_relative(lambda, maximise(w), 1e-6L);
            EXPECT_GT(lambda, 0);
            EXPECT_LT(lambda, 1e-3);
            // The curvature is taken on the counts as they are, all zero: a zero.
            EXPECT_EQ(var, 0.0);
            EXPECT_FALSE(std::signbit(var));
            break;
        case expected_rate::saturated:
            // exp(-m) is 0 in double precision only for m above about 745; the smaller ge is 1.
            EXPECT_GT(lambda, 745.0);
            EXPECT_EQ(var, 0.0);
            EXPECT_FALSE(std::signbit(var));
            break;
        }
    }
}

TEST(RateEstimate, RunWithNoWellsEndsTheAnalysis) {
    const fixture_data data{
        {0.5, 0.5, 0.5}, {10, 0, 10}, {88, 94}, {94, 94}, {{2, 0, 1}, {7, 0, 8}}};
    analysis_record st = trimmed(data);
    rate_workspace work{};
    const auto error = raised_by([&] { compute_estimates(st, work, OBSERVED); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->classic_message, "seen[x]+unseen[x]==0");
    EXPECT_EQ(error->exit_code, 1);
}

} // namespace
} // namespace mutfreq::test
