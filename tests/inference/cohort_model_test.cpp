// The cohort model's engine checked against independent computations: the profile table against
// the constrained maximum itself, the quadrature against an adaptive numerical integral, the fit
// without random intercept against a direct maximisation of sum_i l_i by Nelder-Mead, and the
// intervals' ends against the deviance they solve for.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include <boost/math/quadrature/gauss_kronrod.hpp>

#include "inference/cohort_model.hpp"
#include "inference/gauss_hermite.hpp"
#include "inference/profile.hpp"
#include "support/failure.hpp"

namespace mutfreq::test {
namespace {

using inference::cohort_design;
using inference::cohort_figure;
using inference::cohort_figure_settings;
using inference::cohort_fit;
using inference::cohort_options;
using inference::subject_profile;

// Uniform on [0, 1) from the 53 high bits, so that the simulated cohorts are the same with every
// standard library.
double uniform(std::mt19937_64 &rng) {
    return static_cast<double>(rng() >> 11) * 0x1p-53;
}

// One subject of a small-pool experiment: `runs` runs of `wells` wells at ge genome equivalents;
// the progenitor (size 100) at rate 0.6 per genome equivalent, mutants at sizes 101..110 (and
// 90..99 where `contractions`) sharing the mutant rate so that the fraction is `fraction`; each
// allele seen in a well with probability 1 - exp(-2 ge rate).
data_set simulate_subject(std::mt19937_64 &rng, double fraction, int runs = 2, int wells = 96,
                          double ge = 0.75, bool contractions = false) {
    const double progenitor_rate = 0.6;
    const int mutant_sizes = contractions ? 20 : 10;
    const double mutant_rate = progenitor_rate * fraction / (1 - fraction) / mutant_sizes;
    data_set d;
    d.progenitor = {100, 100};
    d.ge.assign(static_cast<std::size_t>(runs), ge);
    d.wells.assign(static_cast<std::size_t>(runs), wells);
    std::vector<std::int32_t> sizes{100};
    for (int s = 0; s < mutant_sizes; ++s) {
        sizes.push_back(contractions && s >= 10 ? 90 + (s - 10) : 101 + s);
    }
    for (const std::int32_t size : sizes) {
        const double rate = size == 100 ? progenitor_rate : mutant_rate;
        const double p = 1 - std::exp(-2 * ge * rate);
        std::vector<std::int32_t> seen;
        for (int r = 0; r < runs; ++r) {
            int count = 0;
            for (int w = 0; w < wells; ++w) {
                count += uniform(rng) < p ? 1 : 0;
            }
            seen.push_back(count);
        }
        d.allele_size.push_back(size);
        d.seen_count.push_back(seen);
    }
    std::sort(d.allele_size.begin() + 1, d.allele_size.end());
    return d;
}

// A simulated cohort: an intercept, a numeric covariate x ~ U(-1, 1) and, where `factor`, a
// two-level factor; groups of `per_group` subjects with a random intercept of sd sigma.
struct cohort {
    std::vector<data_set> data;
    std::vector<subject_profile> profiles;
    cohort_design design;
};

// Subjects whose figure is not estimable (a mean change without a mutant seen) are left out, and
// each group is then numbered among those kept.
cohort simulate_cohort(std::uint64_t seed, std::size_t subjects, std::vector<double> beta,
                       double sigma, bool factor = false, std::size_t per_group = 1,
                       bool random_intercept = true, cohort_figure figure = cohort_figure::fraction,
                       bool contractions = false) {
    std::mt19937_64 rng(seed);
    cohort c;
    c.design.column_names = {"(Intercept)", "x"};
    c.design.terms = {{"x", {1}}};
    if (factor) {
        c.design.column_names.push_back("tissueskin");
        c.design.terms.push_back({"tissue", {2}});
    }
    c.design.random_intercept = random_intercept;
    c.design.groups = (subjects + per_group - 1) / per_group;
    std::vector<double> effect(c.design.groups);
    for (double &e : effect) {
        // Box-Muller, on the generator's own uniforms.
        const double u1 = std::max(uniform(rng), 1e-300), u2 = uniform(rng);
        e = std::sqrt(-2 * std::log(u1)) * std::cos(2 * std::numbers::pi * u2);
    }
    for (std::size_t i = 0; i < subjects; ++i) {
        std::vector<double> row{1, 2 * uniform(rng) - 1};
        if (factor) {
            row.push_back(i % 2 == 0 ? 0.0 : 1.0);
        }
        double eta = 0;
        for (std::size_t j = 0; j < row.size(); ++j) {
            eta += row[j] * beta[j];
        }
        const std::size_t g = i / per_group;
        eta += sigma * effect[g];
        const data_set d =
            simulate_subject(rng, 1 / (1 + std::exp(-eta)), 2, 96, 0.75, contractions);
        cohort_figure_settings settings;
        settings.figure = figure;
        std::string error;
        std::optional<subject_profile> p = subject_profile::make(d, settings, error);
        if (!p) {
            EXPECT_EQ(figure, cohort_figure::mean_change) << error;
            continue;
        }
        c.data.push_back(d);
        c.profiles.push_back(*p);
        c.design.rows.push_back(row);
        c.design.group.push_back(g);
    }
    std::vector<std::size_t> renumbered(c.design.groups, c.design.groups);
    std::size_t kept = 0;
    for (std::size_t &g : c.design.group) {
        if (renumbered[g] == c.design.groups) {
            renumbered[g] = kept++;
        }
        g = renumbered[g];
    }
    c.design.groups = kept;
    return c;
}

std::size_t zero_mutant_subjects(const cohort &c) {
    return static_cast<std::size_t>(
        std::count_if(c.profiles.begin(), c.profiles.end(), [](const subject_profile &p) {
            return std::isinf(p.estimate()) && p.estimate() < 0;
        }));
}

std::vector<double> estimates(const cohort_fit &fit) {
    std::vector<double> b;
    for (const auto &coefficient : fit.coefficients) {
        b.push_back(coefficient.estimate);
    }
    return b;
}

// --- Gauss-Hermite ---------------------------------------------------------------------------

// Int x^(2m) e^(-x^2) dx = Gamma(m + 1/2), exact for 2m <= 2n - 1.
TEST(GaussHermiteTest, IntegratesEvenMomentsExactly) {
    for (const int n : {1, 2, 3, 7, 20, 25, 50}) {
        const inference::gauss_hermite_rule rule = inference::gauss_hermite(n);
        ASSERT_EQ(rule.nodes.size(), static_cast<std::size_t>(n));
        EXPECT_TRUE(std::is_sorted(rule.nodes.begin(), rule.nodes.end())) << n;
        for (int m = 0; 2 * m <= 2 * n - 1 && m <= 12; ++m) {
            double sum = 0;
            for (int k = 0; k < n; ++k) {
                sum += rule.weights[static_cast<std::size_t>(k)] *
                       std::pow(rule.nodes[static_cast<std::size_t>(k)], 2 * m);
            }
            EXPECT_NEAR(sum / std::tgamma(m + 0.5), 1.0, 1e-12) << "n " << n << " m " << m;
        }
    }
}

// --- subject profiles ------------------------------------------------------------------------

struct profile_case {
    const char *name;
    double fraction;
    cohort_figure figure;
    bool contractions;
    std::uint64_t seed;
};

class SubjectProfileTest : public testing::TestWithParam<profile_case> {};

// The table reproduces the constrained maximum between and beyond its nodes, its slope is the
// derivative of the exact profile, and the profile is 0 at the subject's own estimate.
TEST_P(SubjectProfileTest, TableMatchesTheConstrainedMaximum) {
    const profile_case &p = GetParam();
    std::mt19937_64 rng(p.seed);
    const data_set d = simulate_subject(rng, p.fraction, 2, 96, 0.75, p.contractions);
    cohort_figure_settings settings;
    settings.figure = p.figure;
    std::string error;
    const std::optional<subject_profile> profile = subject_profile::make(d, settings, error);
    ASSERT_TRUE(profile) << error;
    const double estimate = profile->estimate();
    if (std::isfinite(estimate)) {
        EXPECT_NEAR(profile->log_likelihood(estimate), 0.0, 1e-9);
    }
    const double lo = profile->logit_link() ? -30 : profile->lowest() + 1e-3;
    const double hi = profile->logit_link() ? 8 : profile->highest() - 1e-3;
    for (int k = 0; k <= 200; ++k) {
        const double eta = lo + (hi - lo) * (k + 0.37) / 201;
        double slope = 0;
        const double exact = profile->direct_log_likelihood(eta, &slope);
        const inference::subject_profile::derivatives table =
            profile->log_likelihood_derivatives(eta);
        // Within the grid (down to 1000 below the maximum) the table holds the profile to its
        // tolerance; beyond, the line that continues it stays within 1% of it.
        const double tolerance = exact > -1000 ? 1e-6 : 1e-2;
        EXPECT_NEAR(table.value, exact, tolerance * std::max(1.0, std::fabs(exact))) << eta;
        EXPECT_NEAR(table.first, slope, std::max(1e-4, tolerance) * std::max(1.0, std::fabs(slope)))
            << eta;
        EXPECT_LE(exact, 1e-12);
        // The exact slope against a central difference of the exact profile.
        const double h = 1e-5;
        const double difference =
            (profile->direct_log_likelihood(eta + h) - profile->direct_log_likelihood(eta - h)) /
            (2 * h);
        EXPECT_NEAR(slope, difference, 1e-4 * std::max(1.0, std::fabs(slope))) << eta;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Subjects, SubjectProfileTest,
    testing::Values(profile_case{"ZeroMutants", 1e-5, cohort_figure::fraction, false, 1},
                    profile_case{"FewMutants", 0.01, cohort_figure::fraction, false, 2},
                    profile_case{"ManyMutants", 0.2, cohort_figure::fraction, false, 3},
                    profile_case{"Expansions", 0.05, cohort_figure::expansion, true, 4},
                    profile_case{"Contractions", 0.05, cohort_figure::contraction, true, 5},
                    profile_case{"MeanChange", 0.1, cohort_figure::mean_change, true, 6}),
    [](const testing::TestParamInfo<profile_case> &info) { return info.param.name; });

// A subject with no mutant seen: the profile rises to a plateau at 0 as the fraction goes to 0.
TEST(SubjectProfileTest, NoMutantSeenRisesToAPlateau) {
    std::mt19937_64 rng(11);
    const data_set d = simulate_subject(rng, 1e-6);
    std::string error;
    const std::optional<subject_profile> p = subject_profile::make(d, {}, error);
    ASSERT_TRUE(p) << error;
    EXPECT_EQ(p->estimate(), -std::numeric_limits<double>::infinity());
    EXPECT_NEAR(p->log_likelihood(-60), 0.0, 1e-12);
    // Beyond the grid it stays on the plateau, however far: never above the profile's maximum.
    for (const double eta : {-1e3, -1e8, -1e16, -std::numeric_limits<double>::max()}) {
        EXPECT_LE(p->log_likelihood(eta), 0.0) << eta;
        EXPECT_EQ(p->log_likelihood_derivatives(eta).first, 0.0) << eta;
    }
    EXPECT_NEAR(p->log_likelihood(-15), 0.0, 1e-4);
    EXPECT_LT(p->log_likelihood(-3), -0.5);
}

// --- the marginal likelihood -----------------------------------------------------------------

// The quadrature of each group against Gauss-Kronrod on the direct (untabulated) profiles, over
// groups of one and of three subjects, the logit and the identity link, and sigma from small to
// large.
TEST(CohortLikelihoodTest, QuadratureMatchesAnAdaptiveIntegral) {
    struct row {
        std::size_t per_group;
        cohort_figure figure;
        std::vector<double> beta;
        double tolerance;
    };
    for (const row &r : {row{1, cohort_figure::fraction, {-4.2, 0.6}, 1e-6},
                         row{3, cohort_figure::fraction, {-4.2, 0.6}, 1e-6},
                         row{1, cohort_figure::mean_change, {0.5, 0.2}, 1e-5}}) {
        const double simulated = r.figure == cohort_figure::mean_change ? -3 : -4;
        cohort c = simulate_cohort(21, 12, {simulated, 0.8}, 1.0, false, r.per_group, true,
                                   r.figure, r.figure == cohort_figure::mean_change);
        for (const double sigma : {0.05, 0.7, 2.5}) {
            const std::vector<double> &beta = r.beta;
            double want = 0;
            for (std::size_t g = 0; g < c.design.groups; ++g) {
                const auto integrand = [&](double z) {
                    double h = -0.5 * z * z;
                    for (std::size_t i = 0; i < c.profiles.size(); ++i) {
                        if (c.design.group[i] == g) {
                            const double eta = beta[0] + beta[1] * c.design.rows[i][1] + sigma * z;
                            h += c.profiles[i].direct_log_likelihood(eta);
                        }
                    }
                    return std::exp(h) / std::sqrt(2 * std::numbers::pi);
                };
                want += std::log(boost::math::quadrature::gauss_kronrod<double, 61>::integrate(
                    integrand, -12.0, 12.0, 15, 1e-12));
            }
            const double got = inference::cohort_log_likelihood(c.profiles, c.design, beta, sigma,
                                                                cohort_options{}.quadrature_nodes);
            EXPECT_NEAR(got, want, r.tolerance)
                << "per group " << r.per_group << " sigma " << sigma;
        }
    }
}

// --- the fit ---------------------------------------------------------------------------------

// Nelder-Mead (Nelder & Mead 1965), restarted from its own result until it stops moving: a
// general optimiser that shares nothing with the fit's Newton steps.
std::vector<double> nelder_mead(const std::function<double(const std::vector<double> &)> &f,
                                std::vector<double> x) {
    const std::size_t n = x.size();
    for (int restart = 0; restart < 3; ++restart) {
        std::vector<std::vector<double>> simplex(n + 1, x);
        for (std::size_t j = 0; j < n; ++j) {
            simplex[j + 1][j] += 0.3;
        }
        std::vector<double> value(n + 1);
        for (std::size_t k = 0; k <= n; ++k) {
            value[k] = f(simplex[k]);
        }
        for (int iteration = 0; iteration < 4000; ++iteration) {
            std::vector<std::size_t> order(n + 1);
            for (std::size_t k = 0; k <= n; ++k) {
                order[k] = k;
            }
            std::sort(order.begin(), order.end(),
                      [&](std::size_t a, std::size_t b) { return value[a] < value[b]; });
            const std::size_t best = order[0], worst = order[n], second = order[n - 1];
            if (value[worst] - value[best] < 1e-14) {
                break;
            }
            std::vector<double> centre(n, 0.0);
            for (std::size_t k = 0; k <= n; ++k) {
                if (k != worst) {
                    for (std::size_t j = 0; j < n; ++j) {
                        centre[j] += simplex[k][j] / static_cast<double>(n);
                    }
                }
            }
            const auto along = [&](double t) {
                std::vector<double> p(n);
                for (std::size_t j = 0; j < n; ++j) {
                    p[j] = centre[j] + t * (simplex[worst][j] - centre[j]);
                }
                return p;
            };
            const std::vector<double> reflected = along(-1);
            const double fr = f(reflected);
            if (fr < value[best]) {
                const std::vector<double> expanded = along(-2);
                const double fe = f(expanded);
                simplex[worst] = fe < fr ? expanded : reflected;
                value[worst] = std::min(fe, fr);
            } else if (fr < value[second]) {
                simplex[worst] = reflected;
                value[worst] = fr;
            } else {
                const std::vector<double> contracted = along(0.5);
                const double fc = f(contracted);
                if (fc < value[worst]) {
                    simplex[worst] = contracted;
                    value[worst] = fc;
                } else {
                    for (std::size_t k = 0; k <= n; ++k) {
                        if (k != best) {
                            for (std::size_t j = 0; j < n; ++j) {
                                simplex[k][j] = 0.5 * (simplex[k][j] + simplex[best][j]);
                            }
                            value[k] = f(simplex[k]);
                        }
                    }
                }
            }
        }
        const std::size_t best =
            static_cast<std::size_t>(std::min_element(value.begin(), value.end()) - value.begin());
        x = simplex[best];
    }
    return x;
}

struct fixed_case {
    const char *name;
    cohort_figure figure;
    bool factor;
    std::vector<double> beta; // of the simulated fraction
};

class FixedEffectsFitTest : public testing::TestWithParam<fixed_case> {};

// Without a random intercept the fit maximises sum_i l_i(x_i' beta); Nelder-Mead on the same sum
// finds the same maximum, for each figure, with a numeric covariate alone and with a factor; and
// the gradient of the direct (untabulated) profiles vanishes there, so the table moves no
// estimate.
TEST_P(FixedEffectsFitTest, MatchesADirectMaximisation) {
    const fixed_case &row = GetParam();
    {
        const bool factor = row.factor;
        cohort c = simulate_cohort(31, 40, row.beta, 0.0, factor, 1, false, row.figure,
                                   row.figure != cohort_figure::fraction);
        if (row.figure == cohort_figure::fraction) {
            ASSERT_GT(zero_mutant_subjects(c), 0u);
        }
        const auto linear = [&](std::size_t i, const std::vector<double> &beta) {
            double eta = 0;
            for (std::size_t j = 0; j < beta.size(); ++j) {
                eta += c.design.rows[i][j] * beta[j];
            }
            return eta;
        };
        const auto minus_log_likelihood = [&](const std::vector<double> &beta) {
            double sum = 0;
            for (std::size_t i = 0; i < c.profiles.size(); ++i) {
                sum += c.profiles[i].log_likelihood(linear(i, beta));
            }
            return -sum;
        };
        const cohort_fit fit = inference::fit_cohort(c.profiles, c.design, {});
        std::vector<double> start(c.design.column_names.size(), 0.0);
        start[0] = row.figure == cohort_figure::mean_change ? 0.5 : -3;
        const std::vector<double> want = nelder_mead(minus_log_likelihood, start);
        const std::vector<double> got = estimates(fit);
        std::vector<double> direct_gradient(got.size(), 0.0);
        double direct_value = 0;
        for (std::size_t i = 0; i < c.profiles.size(); ++i) {
            double slope = 0;
            direct_value += c.profiles[i].direct_log_likelihood(linear(i, got), &slope);
            for (std::size_t j = 0; j < got.size(); ++j) {
                direct_gradient[j] += slope * c.design.rows[i][j];
            }
        }
        for (std::size_t j = 0; j < want.size(); ++j) {
            EXPECT_NEAR(got[j], want[j], 2e-5) << j;
            EXPECT_NEAR(direct_gradient[j], 0.0, 1e-4) << j;
        }
        EXPECT_NEAR(fit.log_likelihood, -minus_log_likelihood(want), 1e-9);
        EXPECT_NEAR(fit.log_likelihood, direct_value, 1e-6);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Figures, FixedEffectsFitTest,
    testing::Values(fixed_case{"Fraction", cohort_figure::fraction, false, {-4, 1}},
                    fixed_case{"FractionWithFactor", cohort_figure::fraction, true, {-4, 1, 0.7}},
                    fixed_case{"Expansion", cohort_figure::expansion, true, {-3.5, 1, 0.5}},
                    fixed_case{"MeanChange", cohort_figure::mean_change, false, {-2.5, 0.5}}),
    [](const testing::TestParamInfo<fixed_case> &info) { return info.param.name; });

double critical() {
    return inference::critical_values_at(0.95).two_sided;
}

// The maximum over beta (sigma held, or free where sigma_fixed is NaN) of the marginal likelihood,
// by Nelder-Mead on cohort_log_likelihood, with column `held` at `value` where held < columns.
double direct_profile(const cohort &c, std::size_t held, double value, double sigma_fixed,
                      const std::vector<double> &start_beta, double start_sigma) {
    const std::size_t p = c.design.column_names.size();
    const bool sigma_free = std::isnan(sigma_fixed);
    std::vector<double> x;
    for (std::size_t j = 0; j < p; ++j) {
        if (j != held) {
            x.push_back(start_beta[j]);
        }
    }
    if (sigma_free) {
        x.push_back(start_sigma);
    }
    const auto unpack = [&](const std::vector<double> &v, std::vector<double> &beta,
                            double &sigma) {
        beta.assign(p, 0.0);
        std::size_t k = 0;
        for (std::size_t j = 0; j < p; ++j) {
            beta[j] = j == held ? value : v[k++];
        }
        sigma = sigma_free ? std::fabs(v[k]) : sigma_fixed;
    };
    const auto f = [&](const std::vector<double> &v) {
        std::vector<double> beta;
        double sigma = 0;
        unpack(v, beta, sigma);
        return -inference::cohort_log_likelihood(c.profiles, c.design, beta, sigma, 35);
    };
    return -f(nelder_mead(f, x));
}

// The ends of the intercept's interval of a fixed-effects fit solve 2 (L_max - sum_i l_i(t)) = q
// on the direct profiles; a subject with no mutant seen moves the estimate down.
TEST(CohortFitTest, InterceptOnlyEndsAndTheEvidenceOfZeros) {
    cohort c = simulate_cohort(41, 30, {-4.5, 0}, 0.0, false, 1, false);
    c.design.column_names = {"(Intercept)"};
    c.design.terms.clear();
    for (auto &row : c.design.rows) {
        row.resize(1);
    }
    ASSERT_GT(zero_mutant_subjects(c), 3u);
    const cohort_fit fit = inference::fit_cohort(c.profiles, c.design, {});
    const auto deviance = [&](double t) {
        double sum = 0;
        for (const subject_profile &p : c.profiles) {
            sum += p.direct_log_likelihood(t);
        }
        return 2 * (fit.log_likelihood - sum);
    };
    const interval &ends = fit.coefficients[0].likelihood_interval;
    ASSERT_TRUE(ends.finite());
    EXPECT_NEAR(deviance(*ends.lower.number()), critical(), 1e-5);
    EXPECT_NEAR(deviance(*ends.upper.number()), critical(), 1e-5);
    EXPECT_TRUE(ends.contains(fit.coefficients[0].estimate));

    cohort seen = c;
    seen.profiles.clear();
    seen.design.rows.clear();
    seen.design.group.clear();
    for (std::size_t i = 0; i < c.profiles.size(); ++i) {
        if (std::isfinite(c.profiles[i].estimate())) {
            seen.profiles.push_back(c.profiles[i]);
            seen.design.rows.push_back(c.design.rows[i]);
            seen.design.group.push_back(seen.design.group.size());
        }
    }
    seen.design.groups = seen.profiles.size();
    const cohort_fit without_zeros = inference::fit_cohort(seen.profiles, seen.design, {});
    EXPECT_GT(without_zeros.coefficients[0].estimate, fit.coefficients[0].estimate + 0.1);
}

struct mixed_case {
    std::uint64_t seed;
    std::size_t subjects;
    double intercept;
    double sigma;
    std::size_t per_group;
};

class MixedFitTest : public testing::TestWithParam<mixed_case> {};

// The maximum of the marginal likelihood over (beta, sigma) is Nelder-Mead's on the same
// likelihood, on small cohorts with many subjects at zero mutants seen, sigma from 0 to 1 and
// groups of one and two.
TEST_P(MixedFitTest, MaximumMatchesNelderMead) {
    const mixed_case &row = GetParam();
    cohort c = simulate_cohort(row.seed, row.subjects, {row.intercept, 0.8, 0.5}, row.sigma, true,
                               row.per_group);
    const cohort_fit fit = inference::fit_cohort(c.profiles, c.design, {});
    const auto f = [&](const std::vector<double> &v) {
        const std::vector<double> beta(v.begin(), v.end() - 1);
        return -inference::cohort_log_likelihood(c.profiles, c.design, beta, std::fabs(v.back()),
                                                 cohort_options{}.quadrature_nodes);
    };
    std::vector<double> start{-3, 0, 0, 0.5};
    const std::vector<double> want = nelder_mead(f, start);
    EXPECT_LE(-f(want), fit.log_likelihood + 1e-8);
    EXPECT_NEAR(-f(want), fit.log_likelihood, 1e-6);
    for (std::size_t j = 0; j < 3; ++j) {
        EXPECT_NEAR(fit.coefficients[j].estimate, want[j], 1e-3) << j;
    }
    EXPECT_NEAR(fit.sigma, std::fabs(want[3]), 1e-3);
}

INSTANTIATE_TEST_SUITE_P(Cohorts, MixedFitTest,
                         testing::Values(mixed_case{1004, 50, -5, 0, 2},
                                         mixed_case{1007, 50, -4, 0.99, 1},
                                         mixed_case{1012, 20, -3, 0, 1},
                                         mixed_case{1019, 50, -5, 0.99, 1},
                                         mixed_case{1026, 100, -6, 0.66, 2}));

// The mixed model on a cohort with groups of two: every interval holds its estimate; the ends of
// sigma and of the slope, and the slope's likelihood-ratio statistic, against Nelder-Mead's
// maxima of the marginal likelihood with the parameter held; more nodes and more threads give the
// same fit.
TEST(CohortFitTest, MixedModelIntervalsTestsNodesAndThreads) {
    cohort c = simulate_cohort(51, 60, {-4, 1, 0.5}, 0.8, true, 2);
    const auto started = std::chrono::steady_clock::now();
    const cohort_fit fit = inference::fit_cohort(c.profiles, c.design, {});
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    RecordProperty("fit_seconds", std::to_string(seconds));
    ASSERT_GT(fit.sigma, 0.1);
    for (const auto &coefficient : fit.coefficients) {
        EXPECT_TRUE(coefficient.likelihood_interval.finite()) << coefficient.name;
        EXPECT_TRUE(coefficient.likelihood_interval.contains(coefficient.estimate))
            << coefficient.name;
    }
    ASSERT_TRUE(fit.sigma_interval.finite());
    EXPECT_TRUE(fit.sigma_interval.contains(fit.sigma));
    const std::vector<double> beta = estimates(fit);

    const double q = critical();
    const double sigma_upper = *fit.sigma_interval.upper.number();
    EXPECT_NEAR(2 * (fit.log_likelihood - direct_profile(c, 99, 0, sigma_upper, beta, 0)), q, 1e-3);
    const double slope_upper = *fit.coefficients[1].likelihood_interval.upper.number();
    EXPECT_NEAR(2 * (fit.log_likelihood - direct_profile(c, 1, slope_upper, NAN, beta, fit.sigma)),
                q, 1e-3);
    const double slope_lower = *fit.coefficients[1].likelihood_interval.lower.number();
    EXPECT_NEAR(2 * (fit.log_likelihood - direct_profile(c, 1, slope_lower, NAN, beta, fit.sigma)),
                q, 1e-3);
    ASSERT_EQ(fit.tests.size(), 3u);
    EXPECT_EQ(fit.tests[0].term, "x");
    EXPECT_NEAR(fit.tests[0].lr_statistic,
                2 * (fit.log_likelihood - direct_profile(c, 1, 0.0, NAN, beta, fit.sigma)), 1e-4);
    EXPECT_EQ(fit.tests[2].term, "sigma");
    EXPECT_NEAR(fit.tests[2].p, 0.5 * (1 - std::erf(std::sqrt(fit.tests[2].lr_statistic / 2))),
                1e-12);

    // Each group's conditional mode: the maximum in z of sum_i l_i(x_i' beta + sigma z) - z^2/2 on
    // the direct profiles, by golden-section search.
    for (std::size_t g = 0; g < 3; ++g) {
        const auto h = [&](double z) {
            double sum = -0.5 * z * z;
            for (std::size_t i = 0; i < c.profiles.size(); ++i) {
                if (c.design.group[i] == g) {
                    sum +=
                        c.profiles[i].direct_log_likelihood(fit.subjects[i].fitted + fit.sigma * z);
                }
            }
            return sum;
        };
        double a = -6, b = 6;
        const double r = (std::sqrt(5.0) - 1) / 2;
        while (b - a > 1e-9) {
            const double x1 = b - r * (b - a), x2 = a + r * (b - a);
            (h(x1) < h(x2) ? a : b) = h(x1) < h(x2) ? x1 : x2;
        }
        for (std::size_t i = 0; i < c.profiles.size(); ++i) {
            if (c.design.group[i] == g) {
                EXPECT_NEAR(fit.subjects[i].conditional_mode,
                            fit.subjects[i].fitted + fit.sigma * 0.5 * (a + b), 1e-5)
                    << "group " << g;
            }
        }
    }

    cohort_options more;
    more.quadrature_nodes = 70;
    more.threads = 4;
    const cohort_fit doubled = inference::fit_cohort(c.profiles, c.design, more);
    for (std::size_t j = 0; j < beta.size(); ++j) {
        EXPECT_NEAR(doubled.coefficients[j].estimate, beta[j], 1e-5);
    }
    EXPECT_NEAR(doubled.sigma, fit.sigma, 1e-5);

    cohort_options threads;
    threads.threads = 4;
    const cohort_fit threaded = inference::fit_cohort(c.profiles, c.design, threads);
    EXPECT_EQ(estimates(threaded), beta);
    EXPECT_EQ(threaded.sigma, fit.sigma);
    EXPECT_EQ(threaded.sigma_interval, fit.sigma_interval);
    for (std::size_t j = 0; j < beta.size(); ++j) {
        EXPECT_EQ(threaded.coefficients[j].likelihood_interval,
                  fit.coefficients[j].likelihood_interval);
    }
}

// sigma on its boundary: a cohort without overdispersion whose maximum is at sigma = 0 has the
// fixed-effects fit's coefficients, sigma's interval [0, upper] with upper > 0, and a test of
// sigma with statistic 0 and p 1.
TEST(CohortFitTest, SigmaZeroOnTheBoundary) {
    cohort c = simulate_cohort(62, 40, {-3.5, 0.8}, 0.0);
    const cohort_fit fit = inference::fit_cohort(c.profiles, c.design, {});
    ASSERT_EQ(fit.sigma, 0.0) << "the seed's cohort has its maximum at sigma > 0";
    cohort fixed = c;
    fixed.design.random_intercept = false;
    const cohort_fit fixed_fit = inference::fit_cohort(fixed.profiles, fixed.design, {});
    for (std::size_t j = 0; j < fit.coefficients.size(); ++j) {
        EXPECT_NEAR(fit.coefficients[j].estimate, fixed_fit.coefficients[j].estimate, 1e-9);
    }
    EXPECT_EQ(fit.sigma_interval.lower, interval_end::of(0.0));
    ASSERT_TRUE(fit.sigma_interval.upper.is_number());
    EXPECT_GT(*fit.sigma_interval.upper.number(), 0.05);
    EXPECT_EQ(fit.tests.back().term, "sigma");
    EXPECT_EQ(fit.tests.back().lr_statistic, 0.0);
    EXPECT_EQ(fit.tests.back().p, 1.0);
    EXPECT_EQ(fit.tests.back().p_method, "chi-bar-square");
    // The upper end solves the deviance against the fixed-sigma maximum over beta.
    EXPECT_NEAR(
        2 * (fit.log_likelihood -
             direct_profile(c, 99, 0, *fit.sigma_interval.upper.number(), estimates(fit), 0)),
        critical(), 1e-3);
}

// A level whose subjects all saw no mutant: a factor level's coefficient has no finite estimate,
// its interval unbounded below and finite above; a reference level's takes the intercept to
// -infinity and the other level's coefficient to +infinity; nothing is NaN.
TEST(CohortFitTest, ReferenceLevelWithoutMutantsIsUnbounded) {
    for (const bool random_intercept : {false, true}) {
        cohort c = simulate_cohort(73, 30, {-14, 0.5, 10.5}, 0.3, true, 1, random_intercept);
        for (std::size_t i = 0; i < c.profiles.size(); ++i) {
            if (c.design.rows[i][2] == 0) {
                ASSERT_TRUE(std::isinf(c.profiles[i].estimate())) << i;
            }
        }
        const cohort_fit fit = inference::fit_cohort(c.profiles, c.design, {});
        const auto &intercept = fit.coefficients[0];
        const auto &level = fit.coefficients[2];
        EXPECT_EQ(intercept.estimate, -std::numeric_limits<double>::infinity());
        EXPECT_EQ(level.estimate, std::numeric_limits<double>::infinity());
        EXPECT_TRUE(intercept.likelihood_interval.lower.is_unbounded());
        EXPECT_TRUE(intercept.likelihood_interval.upper.is_number());
        EXPECT_TRUE(level.likelihood_interval.lower.is_number());
        EXPECT_TRUE(level.likelihood_interval.upper.is_unbounded());
        EXPECT_TRUE(std::isfinite(fit.coefficients[1].estimate));
        for (std::size_t i = 0; i < c.profiles.size(); ++i) {
            EXPECT_FALSE(std::isnan(fit.subjects[i].fitted));
            EXPECT_EQ(std::isfinite(fit.subjects[i].fitted), c.design.rows[i][2] == 1) << i;
        }
    }
}

// A factor level without a mutant seen, with and without the random intercept.
TEST(CohortFitTest, FactorLevelWithoutMutantsIsUnboundedBelow) {
    for (const bool random_intercept : {false, true}) {
        cohort c = simulate_cohort(71, 40, {-3.5, 0.5, -12}, 0.3, true, 1, random_intercept);
        std::size_t zeros_in_level = 0;
        for (std::size_t i = 0; i < c.profiles.size(); ++i) {
            if (c.design.rows[i][2] == 1) {
                ASSERT_TRUE(std::isinf(c.profiles[i].estimate())) << i;
                ++zeros_in_level;
            }
        }
        ASSERT_GT(zeros_in_level, 0u);
        const cohort_fit fit = inference::fit_cohort(c.profiles, c.design, {});
        const auto &level = fit.coefficients[2];
        EXPECT_EQ(level.estimate, -std::numeric_limits<double>::infinity());
        EXPECT_TRUE(level.likelihood_interval.lower.is_unbounded());
        ASSERT_TRUE(level.likelihood_interval.upper.is_number());
        EXPECT_LT(*level.likelihood_interval.upper.number(), 0.0);
        for (std::size_t j = 0; j < 2; ++j) {
            EXPECT_TRUE(fit.coefficients[j].likelihood_interval.finite()) << j;
        }
        EXPECT_FALSE(fit.warnings.empty());
        for (const auto &test : fit.tests) {
            EXPECT_FALSE(std::isnan(test.p)) << test.term;
        }
        for (const auto &s : fit.subjects) {
            EXPECT_FALSE(std::isnan(s.fitted));
            EXPECT_FALSE(std::isnan(s.conditional_mode));
        }
    }
}

// The two-stage fit is least squares on the finite own estimates: the closed-form line through
// them, the subjects with no mutant seen dropped and counted, t intervals around the estimates.
TEST(TwoStageFitTest, LeastSquaresOnFiniteEstimates) {
    cohort c = simulate_cohort(81, 50, {-4, 1}, 0.5);
    const inference::two_stage_fit fit = inference::fit_two_stage(c.profiles, c.design, {});
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (std::size_t i = 0; i < c.profiles.size(); ++i) {
        const double y = c.profiles[i].estimate();
        if (std::isfinite(y)) {
            const double x = c.design.rows[i][1];
            n += 1, sx += x, sy += y, sxx += x * x, sxy += x * y;
        }
    }
    const double slope = (sxy - sx * sy / n) / (sxx - sx * sx / n);
    EXPECT_EQ(fit.subjects_dropped, zero_mutant_subjects(c));
    EXPECT_EQ(fit.subjects_used + fit.subjects_dropped, c.profiles.size());
    EXPECT_NEAR(fit.coefficients[1].estimate, slope, 1e-10);
    EXPECT_NEAR(fit.coefficients[0].estimate, (sy - slope * sx) / n, 1e-10);
    for (const auto &coefficient : fit.coefficients) {
        const interval &i = coefficient.likelihood_interval;
        ASSERT_TRUE(i.finite());
        EXPECT_NEAR(*i.lower.number() + *i.upper.number(), 2 * coefficient.estimate, 1e-9);
    }
    ASSERT_EQ(fit.tests.size(), 1u);
    EXPECT_EQ(fit.tests[0].p_method, "F");
}

// The profiles made on four threads are those made on one.
TEST(SubjectProfileTest, SameProfilesOnAnyThreads) {
    cohort c = simulate_cohort(91, 24, {-4, 1}, 0.5);
    std::vector<std::string> errors;
    const auto one = inference::make_subject_profiles(c.data, {}, 1, errors);
    const auto four = inference::make_subject_profiles(c.data, {}, 4, errors);
    ASSERT_EQ(one.size(), four.size());
    for (std::size_t i = 0; i < one.size(); ++i) {
        ASSERT_TRUE(one[i] && four[i]);
        EXPECT_EQ(one[i]->grid_points(), four[i]->grid_points());
        for (const double eta : {-20.0, -6.5, -4.1, -1.0, 3.0}) {
            EXPECT_EQ(one[i]->log_likelihood(eta), four[i]->log_likelihood(eta));
        }
    }
}

// A mean change that no coefficients can put inside every subject's range (subjects whose
// changes are of one sign only, in one group with subjects whose changes are of the other) is a
// failure with its reason, never a fit with log-likelihood -infinity; terms whose removal leaves
// such a model have p 0, not an exception from the chi-square.
TEST(CohortFitTest, MeanChangeOutsideEveryRangeIsAFailure) {
    struct row {
        std::uint64_t seed;
        double intercept;
        double sigma;
        std::size_t per_group;
        bool fails;
    };
    for (const row &r : {row{1062, -5, 0.66, 3, true}, row{1068, -4, 0, 3, true},
                         row{1066, -6, 0.66, 1, false}, row{1070, -7, 0.66, 2, false}}) {
        cohort c = simulate_cohort(r.seed, 100, {r.intercept, 0.8, 0.5}, r.sigma, true, r.per_group,
                                   true, cohort_figure::mean_change, true);
        if (r.fails) {
            try {
                inference::fit_cohort(c.profiles, c.design, {});
                ADD_FAILURE() << "fitted " << r.seed;
            } catch (const failure &f) {
                EXPECT_EQ(f.kind(), failure_kind::computation);
                EXPECT_NE(std::string(f.what()).find("inside its range"), std::string::npos);
            }
            continue;
        }
        const cohort_fit fit = inference::fit_cohort(c.profiles, c.design, {});
        EXPECT_TRUE(std::isfinite(fit.log_likelihood)) << r.seed;
        for (const auto &test : fit.tests) {
            EXPECT_GE(test.p, 0.0) << test.term;
            EXPECT_LE(test.p, 1.0) << test.term;
        }
    }
}

// The first phase for the mean change, whose subjects' ranges of changes bound where the fit may
// go: groups of several subjects with changes of one sign in some, with and without a random
// intercept. Where it finds a point, that point lies inside every subject's range, the
// likelihood there is finite and the fit's maximum is Nelder-Mead's from it; where it finds none,
// the fit refuses and no start of Nelder-Mead, over a grid of intercepts and sigmas, finds a
// finite likelihood either.
TEST(CohortFitTest, MeanChangeFirstPhaseAgainstADirectSearch) {
    struct row {
        std::uint64_t seed;
        std::size_t subjects;
        double intercept;
        double sigma;
        std::size_t per_group;
        bool random_intercept;
        bool feasible;
    };
    for (const row &r :
         {row{1062, 100, -5, 0.66, 3, true, false}, row{1071, 30, -5, 0.5, 2, true, true},
          row{1072, 30, -4, 0.3, 3, true, true}, row{1073, 40, -4, 0, 1, false, false},
          row{1074, 60, -6, 0.66, 2, true, true}, row{1075, 60, -5, 0.66, 1, false, false}}) {
        SCOPED_TRACE(r.seed);
        cohort c =
            simulate_cohort(r.seed, r.subjects, {r.intercept, 0.8, 0.5}, r.sigma, true, r.per_group,
                            r.random_intercept, cohort_figure::mean_change, true);
        const inference::cohort_feasibility point =
            inference::find_feasible_point(c.profiles, c.design, r.random_intercept);
        const auto f = [&](const std::vector<double> &v) {
            const std::vector<double> beta(v.begin(), v.begin() + 3);
            const double sigma = r.random_intercept ? std::fabs(v[3]) : 0.0;
            const double value =
                inference::cohort_log_likelihood(c.profiles, c.design, beta, sigma, 35);
            return std::isfinite(value) ? -value : 1e300;
        };
        EXPECT_EQ(point.feasible, r.feasible);
        if (!point.feasible) {
            EXPECT_FALSE(point.conflicting.empty());
            EXPECT_THROW(inference::fit_cohort(c.profiles, c.design, {}), failure);
            for (const double b0 : {-0.3, -0.1, 0.0, 0.1, 0.3}) {
                for (const double s : {0.05, 0.2, 1.0}) {
                    std::vector<double> start{b0, 0, 0};
                    if (r.random_intercept) {
                        start.push_back(s);
                    }
                    EXPECT_EQ(f(nelder_mead(f, start)), 1e300) << b0 << " " << s;
                }
            }
            continue;
        }
        EXPECT_TRUE(point.conflicting.empty());
        for (std::size_t i = 0; i < c.profiles.size(); ++i) {
            double eta = point.offsets[i];
            for (std::size_t j = 0; j < 3; ++j) {
                eta += c.design.rows[i][j] * point.beta[j];
            }
            EXPECT_GT(eta, c.profiles[i].lowest()) << i;
            EXPECT_LT(eta, c.profiles[i].highest()) << i;
        }
        const cohort_fit fit = inference::fit_cohort(c.profiles, c.design, {});
        std::vector<double> start = point.beta;
        double squares = 0;
        for (const double u : point.offsets) {
            squares += u * u;
        }
        if (r.random_intercept) {
            start.push_back(std::max(0.01, std::sqrt(squares / point.offsets.size())));
        }
        ASSERT_LT(f(start), 1e300);
        const std::vector<double> want = nelder_mead(f, start);
        EXPECT_LE(-f(want), fit.log_likelihood + 1e-8);
        EXPECT_NEAR(-f(want), fit.log_likelihood, 1e-5);
        for (std::size_t j = 0; j < 3; ++j) {
            EXPECT_NEAR(fit.coefficients[j].estimate, want[j], 2e-3) << j;
        }
    }
}

// The ends of every coefficient's interval on mean-change cohorts with groups of two and three,
// where a profile's points reach subjects' range edges: the deviance of the direct profile
// (Nelder-Mead from the first phase's point with the coefficient held) is the critical value
// at each finite end; no end is NaN and no interval is of zero width.
TEST(CohortFitTest, MeanChangeIntervalEndsSolveTheDirectProfile) {
    for (const std::uint64_t seed : {1071u, 1072u}) {
        SCOPED_TRACE(seed);
        cohort c = simulate_cohort(seed, 30, {-5, 0.8, 0.5}, 0.5, true, seed == 1072 ? 3 : 2, true,
                                   cohort_figure::mean_change, true);
        const cohort_fit fit = inference::fit_cohort(c.profiles, c.design, {});
        for (std::size_t j = 0; j < 3; ++j) {
            const interval &ends = fit.coefficients[j].likelihood_interval;
            ASSERT_TRUE(ends.known()) << j;
            for (const std::optional<double> end : {ends.lower.number(), ends.upper.number()}) {
                if (!end) {
                    continue;
                }
                EXPECT_NE(*end, fit.coefficients[j].estimate) << j;
                const inference::cohort_feasibility point =
                    inference::find_feasible_point(c.profiles, c.design, true, j, *end, true);
                ASSERT_TRUE(point.feasible) << j;
                double squares = 0;
                for (const double u : point.offsets) {
                    squares += u * u;
                }
                const double profile =
                    direct_profile(c, j, *end, NAN, point.beta,
                                   std::max(0.01, std::sqrt(squares / point.offsets.size())));
                EXPECT_NEAR(2 * (fit.log_likelihood - profile), critical(), 2e-3)
                    << j << " at " << *end;
            }
        }
    }
}

} // namespace
} // namespace mutfreq::test
