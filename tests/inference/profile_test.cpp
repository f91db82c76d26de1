/*
 * Checks the library's interval ends for the mutant fraction, the total rate and the single allele
 * rates against ends found by slow, plain search on the same data. The tests share one list of
 * cases; each runs analyse_likelihood, builds the reference subject and gives reference_end a
 * deviance on an unbounded scale, log-odds for the fraction and logs for rates. The reference
 * estimate has to come first, because it decides the starting point, the threshold q and whether
 * an end is simply an edge. The ends are then mapped back to the natural scale and compared by
 * expect_end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "inference/likelihood_analysis.hpp"
#include "inference/profile.hpp"
#include "reference_likelihood.hpp"

namespace mutfreq::test {
namespace {

using reference::real;

// chi-square quantile with 1 degree of freedom at 0.95 (1.959963984540054^2).
constexpr real Q95 = 3.8414588206941236L;
// Where the estimate is at an edge (nothing or everything seen), the far end has the outcome's
// profiled probability 0.025: D = -2 log 0.025 = 2 log 40.
const real Q_EDGE = 2 * std::log(40.0L);
// The library's ends are solved to ~1e-12 on the log scale; the reference's golden-section maxima
// hold the deviance to ~1e-12; this leaves ample room.
constexpr double END_TOLERANCE = 1e-7;

// `seen` has one row per entry of `sizes` and one column per run, so its rows follow `sizes` and
// its columns follow `ge` and `wells`.
data_set make(std::vector<double> ge, std::vector<std::int32_t> wells,
              std::vector<std::int32_t> sizes, std::array<std::int32_t, 2> progenitors,
              count_table seen) {
    return {"", std::move(sizes), progenitors, std::move(ge), std::move(wells), std::move(seen)};
}

// Steps from `inside` (D <= q) in `direction` until D > q, then bisects; `edge` (a fraction of 0 or
// 1, a rate of 0 or infinity) when D stays below q for 60 units of the log scale.
real reference_end(const std::function<real(real)> &deviance, real inside, real direction,
                   real edge, real q = Q95) {
    // The doubling step probes at distances 0.5, 1.5, 3.5, 7.5, 15.5, 31.5 and 63.5 from `inside`,
    // so seven evaluations cover the whole range.
    real step = 0.5L;
    real x = inside;
    for (real travelled = 0; travelled < 60; travelled += step, step *= 2) {
        const real next = x + direction * step;
        if (deviance(next) > q) {
            // x has passed the D <= q test, or is the caller's starting point, and `next` has
            // failed it; the bisection relies on exactly this order.
            return reference::bisect_crossing(deviance, x, next, q);
        }
        x = next;
    }
    // Callers pass an infinite edge on the search scale: logistic turns it into exactly 0 or 1,
    // and exp turns minus infinity into 0.
    return edge;
}

real logistic(real z) {
    return 1 / (1 + std::exp(-z));
}
real log_odds(real p) {
    return std::log(p / (1 - p));
}

// The tolerance is relative, so it would be 0 at a want of 0 and infinite at infinity. Those
// values, and a fraction of 1, are edges reached without solving and must match exactly.
void expect_end(double got, real want, const std::string &what) {
    if (std::isinf(want) || want == 0 || want == 1) {
        EXPECT_EQ(got, static_cast<double>(want)) << what;
    } else {
        EXPECT_NEAR(got, static_cast<double>(want), END_TOLERANCE * static_cast<double>(want))
            << what;
    }
}

struct profile_case {
    const char *name;
    data_set data;
    bool check_total; // the reference's total is a search over every allele: kept to small sets
};

// The rows cover interior estimates and both edges. In "saturated in one run only" the progenitor
// fills 48 of 48 wells in one run but 30 of 48 in the other, so its 18 empty wells keep its rate
// finite.
std::vector<profile_case> cases() {
    return {
        {"example",
         make({0.75, 0.75, 0.75}, {120, 120, 88}, {88, 94, 98}, {94, 98},
              {{3, 5, 3}, {66, 60, 63}, {88, 55, 88}}),
         true},
        {"no mutant seen, one listed",
         make({0.5, 1}, {48, 48}, {10, 20, 30}, {10, 20}, {{20, 30}, {25, 35}, {0, 0}}), true},
        {"rare mutant seen once",
         make({0.5, 1}, {48, 48}, {10, 20, 30}, {10, 20}, {{20, 30}, {25, 35}, {0, 1}}), false},
        {"homozygous",
         make({0.3, 0.6, 1.2}, {96, 96, 96}, {10, 30}, {10, 10}, {{40, 60, 80}, {2, 3, 5}}), true},
        {"saturated mutant",
         make({0.5, 1}, {48, 48}, {10, 20, 30}, {10, 20}, {{20, 30}, {25, 35}, {48, 48}}), true},
        {"saturated progenitor",
         make({0.5, 1}, {48, 48}, {10, 20, 30}, {10, 20}, {{48, 48}, {25, 35}, {1, 2}}), false},
        {"saturated in one run only",
         make({0.5, 1}, {48, 48}, {10, 20, 30}, {10, 20}, {{30, 48}, {25, 35}, {2, 1}}), false},
        {"progenitor unlisted and one never seen",
         make({0.5, 1, 2}, {40, 40, 40}, {10, 30}, {10, 20}, {{0, 0, 0}, {3, 9, 20}}), false},
    };
}

TEST(profile, fraction_interval_matches_a_plain_bisection_of_an_independent_profile) {
    for (const profile_case &c : cases()) {
        SCOPED_TRACE(c.name);
        const auto got_made = inference::analyse_likelihood(c.data, 0.95);
        ASSERT_TRUE(got_made) << got_made.refused().message;
        const inference::likelihood_results &got = *got_made;
        const reference::subject s = reference::make_subject(c.data);

        real mutants = 0, progenitors = 0;
        for (const reference::allele &a : s.alleles) {
            (a.mutant ? mutants : progenitors) += reference::ml_rate(s, a);
        }
        // A saturated mutant is tested for first because infinity over infinity is not a number. A
        // saturated progenitor alone needs no such case: a finite sum over infinity is already 0.
        const real estimate = std::isinf(mutants) ? 1 : mutants / (mutants + progenitors);
        // A saturated progenitor beside a seen mutant: the likelihood rises towards 0 and the
        // fraction has no estimate, only the one-sided bound checked below.
        if (got.mutant_fraction_bound_only) {
            EXPECT_FALSE(got.mutant_fraction.estimate.has_value());
            EXPECT_EQ(estimate, 0);
        } else {
            ASSERT_TRUE(got.mutant_fraction.estimate.has_value());
            expect_end(*got.mutant_fraction.estimate, estimate, "estimate");
        }

        const auto deviance = [&](real z) { return reference::fraction_deviance(s, logistic(z)); };
        // At an edge estimate the profile falls towards the edge: start inside near it.
        const real inside = estimate == 0 ? -8 : estimate == 1 ? 8 : log_odds(estimate);
        // Beside an edge estimate q is about 7.378 instead of 3.841, which puts the one free end
        // further out.
        const real q = estimate == 0 || estimate == 1 ? Q_EDGE : Q95;
        const real lower =
            estimate == 0 ? 0 : logistic(reference_end(deviance, inside, -1, -INFINITY, q));
        const real upper =
            estimate == 1 ? 1 : logistic(reference_end(deviance, inside, 1, INFINITY, q));
        expect_end(got.mutant_fraction.likelihood_interval.lower.extended(), lower, "lower");
        expect_end(got.mutant_fraction.likelihood_interval.upper.extended(), upper, "upper");
        EXPECT_LT(got.mutant_fraction.likelihood_interval.lower.extended(),
                  got.mutant_fraction.likelihood_interval.upper.extended());
    }
}

TEST(profile, total_interval_matches_a_plain_bisection_of_an_independent_profile) {
    for (const profile_case &c : cases()) {
        if (!c.check_total) {
            continue;
        }
        SCOPED_TRACE(c.name);
        const inference::likelihood_results got = *inference::analyse_likelihood(c.data, 0.95);
        const reference::subject s = reference::make_subject(c.data);
        real total = 0;
        for (const reference::allele &a : s.alleles) {
            total += reference::ml_rate(s, a);
        }
        // Thirty steps keep the nested search affordable: four alleles need three levels of 34
        // evaluations each, about 39,000 likelihood sums per deviance.
        const auto deviance = [&](real x) { return reference::total_deviance(s, std::exp(x), 30); };
        // With a saturated allele the total has no finite maximum, so the walk down starts at e^3,
        // about 20, and the upper end is infinite without a search.
        const real inside = std::isinf(total) ? 3 : std::log(total);
        const real q = std::isinf(total) ? Q_EDGE : Q95;
        const real lower = std::exp(reference_end(deviance, inside, -1, -INFINITY, q));
        const real upper = std::isinf(total)
                               ? reference::INF
                               : std::exp(reference_end(deviance, inside, 1, INFINITY));
        expect_end(got.total_rate.likelihood_interval.lower.extended(), lower, "total lower");
        expect_end(got.total_rate.likelihood_interval.upper.extended(), upper, "total upper");
        // d0 and the estimated ge follow from the total's ends.
        expect_end(got.d0.likelihood_interval.lower.extended(), 1 / upper, "d0 lower");
        // The reciprocal swaps the ends. An infinite upper total gives a d0 lower end of exactly
        // 0.
        expect_end(got.d0.likelihood_interval.upper.extended(), 1 / lower, "d0 upper");
        for (std::size_t k = 0; k < c.data.ge.size(); ++k) {
            expect_end(got.estimated_ge[k].likelihood_interval.lower.extended(),
                       c.data.ge[k] * lower, "ge lower");
        }
    }
}

// Each rate is free of the others here, so the deviance needs no inner maximisation and compares
// one allele's log-likelihood with its own best.
TEST(profile, rate_intervals_match_a_plain_bisection_of_each_allele_likelihood) {
    for (const profile_case &c : cases()) {
        SCOPED_TRACE(c.name);
        const inference::likelihood_results got = *inference::analyse_likelihood(c.data, 0.95);
        const reference::subject s = reference::make_subject(c.data);
        // The library lists the kept alleles in the reference's order, without the pool (last).
        ASSERT_EQ(got.alleles.size() + 1, s.alleles.size());
        for (std::size_t i = 0; i < s.alleles.size(); ++i) {
            const reference::allele &a = s.alleles[i];
            const real rate = reference::ml_rate(s, a);
            // A saturated allele's log-likelihood rises to 0 as its rate grows. Evaluating it at
            // infinity would multiply 0 unseen wells by infinity and give NaN, so the limit is
            // written in.
            const real best = std::isinf(rate) ? 0 : reference::log_likelihood(s, a, rate);
            const auto deviance = [&](real x) {
                return 2 * (best - reference::log_likelihood(s, a, std::exp(x)));
            };
            real lower = 0, upper;
            // Without a seen well the log-likelihood is a straight line from 0 and the lower end
            // stays 0. For ge 0.5 and 1 with 48 wells each, the slope is 48 * 1 + 48 * 2 = 144, so
            // D = 288 * rate reaches 2 log 40 at a rate of about 0.0256. The walk from -20
            // brackets its log, -3.66, between -4.5 and 11.5.
            if (reference::never_seen(a)) {
                upper = std::exp(reference_end(deviance, -20, 1, INFINITY, Q_EDGE));
            } else {
                const real inside = std::isinf(rate) ? 5 : std::log(rate);
                const real q = std::isinf(rate) ? Q_EDGE : Q95;
                lower = std::exp(reference_end(deviance, inside, -1, -INFINITY, q));
                upper = std::isinf(rate) ? reference::INF
                                         : std::exp(reference_end(deviance, inside, 1, INFINITY));
            }
            // The last reference allele is the pool of unseen mutants, which the library reports
            // in `unseen` and not in `alleles`; indexing `alleles` with it would run past the end.
            const interval ends = i + 1 == s.alleles.size()
                                      ? got.unseen.rate_likelihood_interval
                                      : got.alleles[i].rate.likelihood_interval;
            expect_end(ends.lower.extended(), lower, "rate lower " + std::to_string(i));
            expect_end(ends.upper.extended(), upper, "rate upper " + std::to_string(i));
            if (i + 1 < s.alleles.size()) {
                EXPECT_EQ(got.alleles[i].saturated, std::isinf(rate));
                EXPECT_EQ(got.alleles[i].rate.estimate.has_value(), !std::isinf(rate));
                if (!std::isinf(rate)) {
                    // The tiny absolute term keeps the tolerance above 0 for a progenitor never
                    // seen, whose rate is 0.
                    EXPECT_NEAR(*got.alleles[i].rate.estimate, static_cast<double>(rate),
                                1e-12 * static_cast<double>(rate) + 1e-300);
                }
            }
        }
    }
}

} // namespace
} // namespace mutfreq::test
