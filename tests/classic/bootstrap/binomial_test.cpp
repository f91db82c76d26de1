#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "classic/bootstrap/binomial.hpp"
#include "classic/bootstrap/uniform.hpp"
#include "classic/engine/analysis_state.hpp"
#include "support/raised.hpp"

namespace mutfreq::test {
namespace {

constexpr std::int32_t LARGEST_N = std::numeric_limits<std::int32_t>::max();

// Exact binomial probability in long double.
long double binomial_pmf(std::int64_t n, long double p, std::int64_t k) {
    const long double nl = static_cast<long double>(n);
    const long double kl = static_cast<long double>(k);
    const long double log_choose =
        std::lgamma(nl + 1) - std::lgamma(kl + 1) - std::lgamma(nl - kl + 1);
    return std::exp(log_choose + kl * std::log(p) + (nl - kl) * std::log1p(-p));
}

// Upper 10^-4 point of the chi-square distribution with df degrees of freedom, by the
// Wilson-Hilferty cube-root normal approximation (within a few per cent for df >= 5).
double chi_square_critical(int df) {
    const double z = 3.719; // upper 10^-4 point of the standard normal distribution
    const double h = 2.0 / (9.0 * df);
    return df * std::pow(1 - h + z * std::sqrt(h), 3);
}

struct goodness_of_fit {
    double statistic;
    int df;
    std::int32_t out_of_range; // draws outside 0 .. n
    std::uint64_t stream_hash; // FNV-1a over the draws in order
};

// Draws `draws` counts for (n, pp) from a fixed seed and compares their histogram with the exact
// binomial probabilities. Neighbouring counts are grouped into bins of at least 1/80 of the draws
// (and at least 20 expected draws), so a large n does not spread the draws over thousands of thin
// bins; the far tails go into the edge bins.
goodness_of_fit chi_square(std::int32_t n, double pp, int draws) {
    const double mean = static_cast<double>(n) * pp;
    const double sd = std::sqrt(mean * (1 - pp));
    const auto lo = static_cast<std::int64_t>(std::max(0.0, std::floor(mean - 15 * sd - 40)));
    const auto hi =
        static_cast<std::int64_t>(std::min(static_cast<double>(n), std::ceil(mean + 15 * sd + 40)));
    const double target = std::max(20.0, draws / 80.0);

    std::vector<int> bin_of(static_cast<std::size_t>(hi - lo + 1));
    std::vector<double> expected(1, 0.0);
    for (std::int64_t k = lo; k <= hi; ++k) {
        if (expected.back() >= target) {
            expected.push_back(0.0);
        }
        expected.back() += draws * static_cast<double>(binomial_pmf(n, pp, k));
        bin_of[static_cast<std::size_t>(k - lo)] = static_cast<int>(expected.size()) - 1;
    }
    if (expected.size() > 1 && expected.back() < target) {
        // The short last bin joins its neighbour.
        const int last = static_cast<int>(expected.size()) - 1;
        expected[last - 1] += expected[last];
        expected.pop_back();
        std::replace(bin_of.begin(), bin_of.end(), last, last - 1);
    }

    std::vector<double> observed(expected.size(), 0.0);
    goodness_of_fit fit{0, static_cast<int>(expected.size()) - 1, 0, 14695981039346656037u};
    uniform_state generator{};
    seed_uniform(generator, 20240521);
    for (int i = 0; i < draws; ++i) {
        const std::int64_t x = binomial_deviate(generator, n, pp);
        fit.stream_hash = (fit.stream_hash ^ static_cast<std::uint64_t>(x)) * 1099511628211u;
        if (x < 0 || x > n) {
            ++fit.out_of_range;
        }
        const std::int64_t clamped = std::clamp(x, lo, hi);
        observed[static_cast<std::size_t>(bin_of[static_cast<std::size_t>(clamped - lo)])] += 1;
    }
    for (std::size_t b = 0; b < expected.size(); ++b) {
        fit.statistic += std::pow(observed[b] - expected[b], 2) / expected[b];
    }
    return fit;
}

enum class method { inversion, rejection };

struct distribution_case {
    const char *what;
    std::int32_t n;
    double pp;
    method by;
    int draws;
    std::uint64_t stream_hash;
};

// Which parts of the rejection method each case reaches (checked once with a coverage build):
// - n = 60, pp = 0.5: npq = 15, so every k = |ix - M| is <= 20 or >= npq/2 - 1 and each candidate
//   of the parallelogram and both tails is accepted or rejected by the explicit ratio, on both
//   sides of the mode and at the mode itself. Its tails reach past n (and, for n = 300 and
//   pp = 0.1, below 0) a few times in a million trials, which starts a new trial.
// - n = 1000, pp = 0.3: npq = 210, p1 = 28.5; parallelogram candidates with 20 < k <= 28 and tail
//   candidates with k < 104 go through the squeeze, and those with ln(v) within rho of the normal
//   bound through the final Stirling test.
// - n = 100000, pp = 0.4: npq = 24000; only k <= 20 (0.13 sd) is explicit, so nearly every
//   candidate outside the triangle is squeezed, and some reach the final test.
// - n = 5000, pp = 0.99: mirrored, npq/2 - 1 = 23.75, so both the squeeze (k = 21 .. 23) and the
//   explicit ratio for far candidates (k >= 24) are used.
// The chi-square test fails on faults that change the distribution: inversion restarting after 30
// instead of 110, an explicit ratio one factor short, pp > 0.5 left unmirrored, c with 2.05
// for 20.5, p1 with 1.195 for 2.195, t = -k^2/npq, a squeeze accepting its whole band, or
// n - M - 0.5 in the final test. Faults that keep the distribution but change the draws (u and v
// taken in the other order, a Stirling term with the other sign, a different tail rate) leave it
// unmoved, so the hash of each stream of draws is pinned as well: it was recorded from this
// implementation once its every step had been checked against the published method, and any
// change of a draw for a given seed shows there.
const distribution_case DISTRIBUTION_CASES[] = {
    {"inversion, small n", 20, 0.3, method::inversion, 100000, 0xe3c5ab7fee322905u},
    {"inversion, skewed", 1000, 0.002, method::inversion, 100000, 0x9b8ea2cb14342541u},
    {"inversion, mean 29.5 just below 30", 59, 0.5, method::inversion, 200000, 0xab26c02667e460f2u},
    {"inversion, mean 29.9", 299, 0.1, method::inversion, 100000, 0x36057c6d97ce0813u},
    {"inversion, mirrored", 40, 0.75, method::inversion, 100000, 0x63acc73134da7fe9u},
    {"inversion, largest n", LARGEST_N, 1e-8, method::inversion, 100000, 0xad72f69f67472b4cu},
    {"rejection, mean exactly 30, explicit ratio only", 60, 0.5, method::rejection, 1000000,
     0x6560a0a0e280f373u},
    {"rejection, mean 30 from p = 0.1", 300, 0.1, method::rejection, 100000, 0x301f992fca702df2u},
    {"rejection, mirrored (66 of 120 wells)", 120, 0.55, method::rejection, 200000,
     0xc4c1eba12ffc4995u},
    {"rejection, squeeze and final test", 1000, 0.3, method::rejection, 400000,
     0x58304e5d76439d53u},
    {"rejection, wide", 100000, 0.4, method::rejection, 400000, 0x3aa64d92d3da2544u},
    {"rejection, mirrored, squeeze and far explicit ratio", 5000, 0.99, method::rejection, 200000,
     0xe900dc50769ce7beu},
    {"rejection, largest n", LARGEST_N, 0.5, method::rejection, 100000, 0x968ea325655a75b7u},
};

TEST(Binomial, DrawsFollowTheBinomialDistributionInAFixedStream) {
    for (const auto &c : DISTRIBUTION_CASES) {
        // The case must exercise the method it is listed for (the mean of the folded probability).
        const double p = std::min(c.pp, 1 - c.pp);
        EXPECT_EQ(static_cast<double>(c.n) * p < 30, c.by == method::inversion) << c.what;

        const goodness_of_fit fit = chi_square(c.n, c.pp, c.draws);
        ASSERT_GE(fit.df, 5) << c.what;
        EXPECT_EQ(fit.out_of_range, 0) << c.what;
        EXPECT_LT(fit.statistic, chi_square_critical(fit.df))
            << c.what << ": chi-square " << fit.statistic << " on " << fit.df << " df";
        EXPECT_EQ(fit.stream_hash, c.stream_hash)
            << c.what << std::hex << ": hash 0x" << fit.stream_hash;
    }
}

TEST(Binomial, DegenerateProbabilitiesAndNoTrials) {
    struct fixed_case {
        std::int32_t n;
        double pp;
        std::int32_t expected;
    };
    const fixed_case cases[] = {
        {25, 0.0, 0}, {25, 1.0, 25}, {0, 0.0, 0},  {0, 0.3, 0},         {0, 0.5, 0},
        {0, 0.9, 0},  {0, 1.0, 0},   {7, -0.0, 0}, {LARGEST_N, 0.0, 0}, {LARGEST_N, 1.0, LARGEST_N},
    };
    uniform_state generator{};
    seed_uniform(generator, 7);
    for (const auto &c : cases) {
        for (int i = 0; i < 200; ++i) {
            ASSERT_EQ(binomial_deviate(generator, c.n, c.pp), c.expected)
                << "n " << c.n << ", pp " << c.pp;
        }
    }
}

TEST(Binomial, EveryDrawLiesBetweenZeroAndN) {
    struct range_case {
        std::int32_t n;
        double pp;
    };
    const range_case cases[] = {
        {1, 0.5},
        {2, 0.999},
        {3, 0.5},
        {111, 0.25},
        {LARGEST_N, 0.25},
        {LARGEST_N, 0.75},
        {LARGEST_N, 1.4e-8}, // mean just above 30
        {LARGEST_N, 1 - 1e-9},
        {LARGEST_N, 1e-300},
    };
    uniform_state generator{};
    seed_uniform(generator, 99);
    for (const auto &c : cases) {
        double sum = 0;
        constexpr int DRAWS = 20000;
        for (int i = 0; i < DRAWS; ++i) {
            const std::int32_t x = binomial_deviate(generator, c.n, c.pp);
            ASSERT_GE(x, 0) << "n " << c.n << ", pp " << c.pp;
            ASSERT_LE(x, c.n) << "n " << c.n << ", pp " << c.pp;
            sum += x;
        }
        // The sample mean within six standard errors of n pp.
        const double mean = static_cast<double>(c.n) * c.pp;
        const double se = std::sqrt(mean * (1 - c.pp) / DRAWS);
        EXPECT_NEAR(sum / DRAWS, mean, 6 * se + 1e-9) << "n " << c.n << ", pp " << c.pp;
    }
}

// Number of generator steps that `draw` takes, found by replaying the stream from the same state.
template <typename F> int deviates_used(uniform_state &generator, F draw) {
    const uniform_state start = generator;
    draw();
    const uniform_state end = generator;
    generator = start;
    int steps = 0;
    while (generator != end) {
        uniform_deviate(generator);
        ++steps;
    }
    return steps;
}

TEST(Binomial, InversionTakesOneDeviateAndEachRejectionTrialTwo) {
    uniform_state g{};
    seed_uniform(g, 3);
    for (int i = 0; i < 500; ++i) {
        EXPECT_EQ(deviates_used(g, [&g] { binomial_deviate(g, 59, 0.5); }), 1);
        EXPECT_EQ(deviates_used(g, [&g] { binomial_deviate(g, 0, 0.5); }), 1);
        EXPECT_EQ(deviates_used(g, [&g] { binomial_deviate(g, 40, 1.0); }), 1);
    }
    int total = 0;
    for (int i = 0; i < 2000; ++i) {
        const int used = deviates_used(g, [&g] { binomial_deviate(g, 120, 0.55); });
        ASSERT_EQ(used % 2, 0);
        ASSERT_GE(used, 2);
        total += used;
    }
    // Some trials are rejected, so more than one trial per draw is taken on average.
    EXPECT_GT(total, 2 * 2000);
}

TEST(Binomial, InvalidArgumentsAreRaisedProbabilityFirst) {
    struct fatal_case {
        std::int32_t n;
        double pp;
        const char *output;
    };
    const fatal_case cases[] = {
        {10, -0.1, "pp is less than 0\n"},
        {-5, -0.1, "pp is less than 0\n"},
        {10, -1e-300, "pp is less than 0\n"},
        {10, 1.5, "pp is greater than 1\n"},
        {-5, 1.5, "pp is greater than 1\n"},
        {10, std::nextafter(1.0, 2.0), "pp is greater than 1\n"},
        {-1, 0.5, "N<0... aborting\n"},
        {std::numeric_limits<std::int32_t>::min(), 0.0, "N<0... aborting\n"},
        {-3, 1.0, "N<0... aborting\n"},
    };
    for (const auto &c : cases) {
        uniform_state generator{};
        seed_uniform(generator, 1);
        const auto error = raised_by([&] { binomial_deviate(generator, c.n, c.pp); });
        ASSERT_TRUE(error.has_value()) << "n " << c.n << ", pp " << c.pp;
        EXPECT_EQ(error->classic_message, c.output) << "n " << c.n << ", pp " << c.pp;
        EXPECT_EQ(error->exit_code, 1) << "n " << c.n << ", pp " << c.pp;
    }
}

// Redraws with resample_counts, then replays the same stream with binomial_deviate cell by cell
// (runs outer, alleles inner) at the same probabilities: every count, its unseen complement and the
// generator's state at the end must agree.
void expect_resample_like_single_draws(analysis_record &st, resample_cache &cache,
                                       uniform_state &generator, int round) {
    const uniform_state start = generator;
    resample_counts(st, cache, generator);
    const uniform_state end = generator;
    generator = start;
    for (int r = 0; r < st.n_runs; ++r) {
        for (int a = 0; a < st.n_alleles; ++a) {
            const std::int32_t x = binomial_deviate(generator, st.wells[r], st.seen_prob[a][r]);
            EXPECT_EQ(st.boot_seen[a][r], x)
                << "round " << round << ", allele " << a << ", run " << r;
            EXPECT_EQ(st.boot_seen[a][r] + st.boot_unseen[a][r], st.wells[r]);
        }
    }
    EXPECT_TRUE(generator == end) << "round " << round;
}

TEST(Binomial, ResampleVisitsRunsOuterAllelesInner) {
    analysis_record st{};
    resample_cache cache;
    uniform_state generator{};
    st.n_runs = 2;
    st.n_alleles = 3;
    st.wells = {50, 200};
    seed_uniform(generator, 11);
    // Distinct probabilities per cell, so that another visiting order puts other counts into them.
    // Halfway the probabilities change (one by a single unit in the last place), and later the
    // wells of a run: a draw from a set-up kept from before would show.
    const double first[3][2] = {{0.02, 0.6}, {0.5, 0.97}, {1.0, 0.3}};
    const double second[3][2] = {
        {std::nextafter(0.02, 1.0), 0.55}, {0.45, 0.9}, {0.0, std::nextafter(0.3, 0.0)}};
    constexpr double SENTINEL = -7.5;
    st.boot_seen[3][0] = SENTINEL;
    st.boot_seen[0][2] = SENTINEL;
    st.boot_unseen[3][0] = SENTINEL;
    st.boot_unseen[0][2] = SENTINEL;

    for (int round = 0; round < 30; ++round) {
        const auto &prob = round < 10 ? first : second;
        for (int a = 0; a < 3; ++a) {
            for (int r = 0; r < 2; ++r) {
                st.seen_prob[a][r] = prob[a][r];
            }
        }
        if (round == 20) {
            st.wells[1] = 199;
        }
        expect_resample_like_single_draws(st, cache, generator, round);
    }
    EXPECT_EQ(st.boot_seen[3][0], SENTINEL);
    EXPECT_EQ(st.boot_seen[0][2], SENTINEL);
    EXPECT_EQ(st.boot_unseen[3][0], SENTINEL);
    EXPECT_EQ(st.boot_unseen[0][2], SENTINEL);
}

// What resample_counts keeps per cell (the inversion bounds, the rejection method's explicit
// ratios) must give every count that a fresh draw gives, also at the rare deviates near a bound or
// a ratio; hence many replicates of cells of every kind, before and after the probabilities change.
TEST(Binomial, ResampleDrawsLikeSingleDrawsOverManyReplicates) {
    analysis_record st{};
    resample_cache cache;
    uniform_state generator{};
    st.n_runs = 3;
    st.n_alleles = 4;
    st.wells = {96, 200, 1000};
    seed_uniform(generator, 2024);
    // Means from 0 to 700: inversion, the rejection method near its limit and far above it, both
    // mirrored and not.
    const double first[4][3] = {
        {0.0, 0.16, 0.7}, {0.3125, 0.5, 0.03}, {0.6, 0.85, 0.5}, {1.0, 0.149, 0.31}};
    const double second[4][3] = {
        {0.05, 0.2, 0.65}, {0.4, 0.52, 0.031}, {0.6, 0.8, 0.45}, {0.99, 0.149, 0.33}};
    for (int round = 0; round < 4000; ++round) {
        const auto &prob = round < 2000 ? first : second;
        for (int a = 0; a < 4; ++a) {
            for (int r = 0; r < 3; ++r) {
                st.seen_prob[a][r] = prob[a][r];
            }
        }
        expect_resample_like_single_draws(st, cache, generator, round);
        if (testing::Test::HasFailure()) {
            break; // one round's report is enough
        }
    }
}

} // namespace
} // namespace mutfreq::test
