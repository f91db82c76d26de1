#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "inference/profile.hpp"
#include "inference/spectrum.hpp"
#include "reference_likelihood.hpp"

namespace mutfreq::test {
namespace {

using reference::real;

constexpr real Q95 = 3.8414588206941236L;
const real Q_EDGE = 2 * std::log(40.0L);

// Stand-ins for the two pools of unseen mutants in the size lists below.
constexpr std::int32_t UNSEEN_EXPANSIONS = -1;
constexpr std::int32_t UNSEEN_CONTRACTIONS = -2;

data_set make(std::vector<double> ge, std::vector<std::int32_t> wells,
              std::vector<std::int32_t> sizes, std::array<std::int32_t, 2> progenitors,
              count_table seen) {
    return {"", std::move(sizes), progenitors, std::move(ge), std::move(wells), std::move(seen)};
}

// The reference subject with the pool split in two, and the size of each of its alleles in order.
struct split_subject {
    reference::subject s;
    std::vector<std::int32_t> size;
};

split_subject make_split(const data_set &d) {
    split_subject out{reference::make_subject(d), {}};
    for (std::size_t i = 0; i < d.allele_size.size(); ++i) {
        bool seen = false;
        for (const std::int32_t c : d.seen_count[i]) {
            seen = seen || c > 0;
        }
        const bool progenitor =
            d.allele_size[i] == d.progenitor[0] || d.allele_size[i] == d.progenitor[1];
        if (seen || progenitor) {
            out.size.push_back(d.allele_size[i]);
        }
    }
    for (int p = 0; p < 2; ++p) {
        bool listed = false;
        for (const std::int32_t size : d.allele_size) {
            listed = listed || size == d.progenitor[p];
        }
        if (!listed && !(p == 1 && d.progenitor[1] == d.progenitor[0])) {
            out.size.push_back(d.progenitor[p]);
        }
    }
    out.size.push_back(UNSEEN_EXPANSIONS);
    out.s.alleles.push_back(out.s.alleles.back());
    out.size.push_back(UNSEEN_CONTRACTIONS);
    return out;
}

// A figure whose alleles fall in two groups of one ratio each: `high` (a_i / b_i = r_high) and
// `low` (r_low), b_i = 1. Then theta = r_low + (r_high - r_low) phi with phi the high group's
// share of their sum, and the profile is the mutant fraction's with `high` as the mutants.
struct two_groups {
    std::vector<std::int32_t> high;
    std::vector<std::int32_t> low;
    real r_low = 0;
    real r_high = 1;
};

std::vector<std::size_t> indices(const split_subject &s, const std::vector<std::int32_t> &sizes) {
    std::vector<std::size_t> out;
    for (const std::int32_t size : sizes) {
        for (std::size_t i = 0; i < s.size.size(); ++i) {
            if (s.size[i] == size) {
                out.push_back(i);
            }
        }
    }
    return out;
}

// The rate of allele `a` maximising l(rate) - c rate: bisection of the score on the log scale.
real rate_at(const reference::subject &s, const reference::allele &a, real c) {
    real lo = -80, hi = 80; // log rates
    if (reference::score(s, a, std::exp(hi)) > c) {
        return reference::INF;
    }
    if (reference::score(s, a, std::exp(lo)) < c) {
        return 0;
    }
    for (int i = 0; i < 64; ++i) {
        const real mid = 0.5L * (lo + hi);
        (reference::score(s, a, std::exp(mid)) > c ? lo : hi) = mid;
    }
    return std::exp(0.5L * (lo + hi));
}

// max of sum over `members` of l_i(rate_i) with sum rate_i = amount, by water-filling: the common
// slope c bisected until the members' rates add up to the amount; members seen in no well (the
// line -G rate) take what is left once c has fallen to -G.
real group_max(const reference::subject &s, const std::vector<std::size_t> &members, real amount) {
    std::vector<std::size_t> seen;
    real never_weight = reference::INF; // G of the cheapest member seen in no well
    for (const std::size_t i : members) {
        const reference::allele &a = s.alleles[i];
        if (reference::never_seen(a)) {
            real g = 0;
            for (std::size_t k = 0; k < s.g.size(); ++k) {
                g += a.unseen[k] * s.g[k];
            }
            never_weight = std::min(never_weight, g);
        } else {
            seen.push_back(i);
        }
    }
    const auto sum_at = [&](real c) {
        real sum = 0;
        for (const std::size_t i : seen) {
            sum += rate_at(s, s.alleles[i], c);
        }
        return sum;
    };
    const auto value = [&](real c, real rest) {
        real sum = -(std::isinf(never_weight) ? 0 : never_weight * rest);
        for (const std::size_t i : seen) {
            const real r = rate_at(s, s.alleles[i], c);
            sum += std::isinf(r) ? 0 : reference::log_likelihood(s, s.alleles[i], r);
        }
        return sum;
    };
    if (seen.empty()) {
        return -never_weight * amount;
    }
    if (!std::isinf(never_weight) && sum_at(-never_weight) <= amount) {
        return value(-never_weight, amount - sum_at(-never_weight));
    }
    // sum_at falls with c: bracket its crossing of the amount, then bisect.
    real lo = -1, hi = 1;
    while (sum_at(hi) > amount) {
        hi *= 2;
    }
    while (sum_at(lo) < amount && lo > -1e30L) {
        lo *= 2;
    }
    for (int i = 0; i < 64; ++i) {
        const real mid = 0.5L * (lo + hi);
        (sum_at(mid) > amount ? lo : hi) = mid;
    }
    return value(0.5L * (lo + hi), 0);
}

// Profile deviance of phi, the high group's share: the groups' total searched by golden section
// on the log scale, each group's sum fixed.
real group_deviance(const split_subject &s, const std::vector<std::size_t> &high,
                    const std::vector<std::size_t> &low, real phi) {
    real best_free = 0;
    for (const std::vector<std::size_t> *group : {&high, &low}) {
        for (const std::size_t i : *group) {
            const real r = reference::ml_rate(s.s, s.s.alleles[i]);
            best_free += std::isinf(r) ? 0 : reference::log_likelihood(s.s, s.s.alleles[i], r);
        }
    }
    const real best = reference::golden_max(
        [&](real log_total) {
            const real total = std::exp(log_total);
            return group_max(s.s, high, phi * total) + group_max(s.s, low, (1 - phi) * total);
        },
        -12, 12, 72);
    return 2 * (best_free - best);
}

// Checks a figure's estimate and interval against the two-group reference, on the phi scale:
// the estimate against the ML rates, each end inside the range against D(end) = q, each end at the
// range's edge against D <= q just inside it.
void expect_figure(const data_set &data, const inference::spectrum_figure &got,
                   const two_groups &groups, const std::string &what) {
    SCOPED_TRACE(what);
    const split_subject s = make_split(data);
    const std::vector<std::size_t> high = indices(s, groups.high);
    const std::vector<std::size_t> low = indices(s, groups.low);
    real high_rate = 0, low_rate = 0;
    for (const std::size_t i : high) {
        high_rate += reference::ml_rate(s.s, s.s.alleles[i]);
    }
    for (const std::size_t i : low) {
        low_rate += reference::ml_rate(s.s, s.s.alleles[i]);
    }
    const bool saturated = std::isinf(high_rate) || std::isinf(low_rate);
    // phi's estimate, or the limit the likelihood rises towards where a group is saturated.
    const real phi_hat = std::isinf(low_rate)    ? 0
                         : std::isinf(high_rate) ? 1
                                                 : high_rate / (high_rate + low_rate);
    const real width = groups.r_high - groups.r_low;
    const auto phi_of = [&](double theta) {
        return static_cast<double>((theta - groups.r_low) / width);
    };
    EXPECT_EQ(got.estimate.has_value(), !saturated);
    if (got.estimate) {
        EXPECT_NEAR(phi_of(*got.estimate), static_cast<double>(phi_hat), 1e-10);
    }
    ASSERT_TRUE(got.likelihood_interval.has_value());
    const real q = phi_hat == 0 || phi_hat == 1 ? Q_EDGE : Q95;
    const double ends[] = {phi_of(got.likelihood_interval->lower.extended()),
                           phi_of(got.likelihood_interval->upper.extended())};
    EXPECT_LT(ends[0], ends[1]);
    for (const double end : ends) {
        if (end <= 1e-15 || end >= 1 - 1e-15) {
            // The range's edge: the deviance must stay below q up to it.
            const real near = end <= 1e-15 ? 1e-12L : 1 - 1e-12L;
            EXPECT_LE(group_deviance(s, high, low, near), q + 1e-6) << "edge " << end;
        } else {
            EXPECT_NEAR(static_cast<double>(group_deviance(s, high, low, end)),
                        static_cast<double>(q), 2e-6)
                << "end " << end;
        }
    }
    EXPECT_EQ(ends[0] == 0, phi_hat == 0);
    EXPECT_EQ(ends[1] == 1, phi_hat == 1);
}

// Progenitors 94 and 98, repeat unit 2 bp: 88 is a 3-repeat contraction of 94, 92 a one-repeat
// contraction of 94, 96 equidistant, 100 and 104 expansions of 98 by 1 and 3 repeats.
data_set two_lineages() {
    return make({0.5, 1}, {96, 96}, {88, 92, 94, 96, 98, 100, 104}, {94, 98},
                {{1, 2}, {3, 5}, {40, 60}, {1, 0}, {35, 58}, {2, 4}, {0, 1}});
}

TEST(spectrum, lineages_changes_and_directions) {
    inference::spectrum_settings settings;
    settings.repeat_unit = 2;
    settings.stutter = inference::stutter_window{-1, -1};
    const auto r_made = inference::analyse_spectrum(two_lineages(), settings, 0.95);
    ASSERT_TRUE(r_made) << r_made.refused().message;
    const inference::spectrum_results &r = *r_made;
    ASSERT_EQ(r.lineages.size(), 2u);
    EXPECT_EQ(r.lineages[0].progenitor, 94);
    EXPECT_EQ(r.lineages[1].progenitor, 98);
    struct expected {
        std::int32_t size;
        int lineage;
        double repeats;
        inference::change_direction direction;
        bool stutter;
    };
    using inference::change_direction;
    const std::vector<expected> want = {{88, 0, -3, change_direction::contraction, false},
                                        {92, 0, -1, change_direction::contraction, true},
                                        {96, -1, 1, change_direction::equidistant, false},
                                        {100, 1, 1, change_direction::expansion, false},
                                        {104, 1, 3, change_direction::expansion, false}};
    ASSERT_EQ(r.alleles.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(want[i].size);
        EXPECT_EQ(r.alleles[i].size, want[i].size);
        EXPECT_EQ(r.alleles[i].lineage, want[i].lineage);
        EXPECT_EQ(r.alleles[i].change_repeats, want[i].repeats);
        EXPECT_EQ(r.alleles[i].direction, want[i].direction);
        EXPECT_EQ(r.alleles[i].stutter, want[i].stutter);
        EXPECT_LT(r.alleles[i].rate.likelihood_interval.lower.extended(),
                  r.alleles[i].rate.likelihood_interval.upper.extended());
    }
    ASSERT_TRUE(r.lineages[1].largest_expansion.has_value());
    EXPECT_EQ(r.lineages[1].largest_expansion->repeats, 3);
    EXPECT_EQ(r.lineages[1].largest_expansion->size, 104);
    EXPECT_FALSE(r.lineages[1].largest_contraction.has_value());
    ASSERT_TRUE(r.lineages[0].largest_contraction.has_value());
    EXPECT_EQ(r.lineages[0].largest_contraction->repeats, -3); // the stutter allele is not counted
    EXPECT_TRUE(r.warnings.empty());

    settings.repeat_unit = 4; // 88 is then -1.5 repeats from 94
    EXPECT_EQ(inference::analyse_spectrum(two_lineages(), settings, 0.95)->warnings.size(), 1u);
}

TEST(spectrum, figures_match_an_independent_constrained_maximisation) {
    const std::int32_t E = UNSEEN_EXPANSIONS, C = UNSEEN_CONTRACTIONS;
    inference::spectrum_settings unit2;
    unit2.repeat_unit = 2;
    inference::spectrum_settings stutter = unit2;
    stutter.stutter = inference::stutter_window{-1, -1};

    {
        SCOPED_TRACE("two lineages, no stutter window");
        const data_set d = two_lineages();
        const auto r_made = inference::analyse_spectrum(d, unit2, 0.95);
        ASSERT_TRUE(r_made) << r_made.refused().message;
        const inference::spectrum_results &r = *r_made;
        expect_figure(d, r.lineages[0].fraction, {{88, 92, E, C}, {94}}, "smaller's fraction");
        expect_figure(d, r.lineages[1].expansion_fraction, {{100, 104, E}, {98, C}},
                      "larger's expansion fraction");
        // No expansion seen in the smaller lineage: the share's estimate is 0, at its edge.
        expect_figure(d, r.lineages[0].expansion_share, {{E}, {88, 92, C}},
                      "smaller's expansion share");
        expect_figure(d, r.lineages[1].expansion_share, {{100, 104, E}, {C}},
                      "larger's expansion share");
        // The equidistant 96 counts among the subject's alleles, in neither direction.
        expect_figure(d, r.expansion_fraction, {{100, 104, E}, {88, 92, 94, 96, 98, C}},
                      "subject's expansion fraction");
        expect_figure(d, r.contraction_fraction, {{88, 92, C}, {94, 96, 98, 100, 104, E}},
                      "subject's contraction fraction");
        // No expansion seen: the expansion part of the mean change cannot move from 0.
        EXPECT_EQ(r.lineages[0].expansion_change.estimate, 0.0);
        EXPECT_FALSE(r.lineages[0].expansion_change.likelihood_interval.has_value());
    }
    {
        SCOPED_TRACE("two lineages, stutter window -1:-1");
        const data_set d = two_lineages();
        const inference::spectrum_results r = *inference::analyse_spectrum(d, stutter, 0.95);
        expect_figure(d, r.lineages[0].fraction, {{88, E, C}, {94}}, "smaller's fraction");
        // One contraction of -3 repeats left: theta = -3 (its share of the lineage).
        expect_figure(d, r.lineages[0].mean_change, {{94}, {88}, -3, 0}, "smaller's mean change");
        expect_figure(d, r.lineages[0].contraction_change, {{94}, {88}, -3, 0},
                      "smaller's contraction part");
        expect_figure(d, r.contraction_fraction, {{88, C}, {94, 96, 98, 100, 104, E}},
                      "subject's contraction fraction");
    }
    {
        SCOPED_TRACE("homozygous");
        const data_set d = make({0.3, 0.6, 1.2}, {96, 96, 96}, {10, 12, 16}, {10, 10},
                                {{40, 60, 80}, {2, 3, 5}, {0, 1, 1}});
        const inference::spectrum_results r = *inference::analyse_spectrum(d, unit2, 0.95);
        ASSERT_EQ(r.lineages.size(), 1u);
        expect_figure(d, r.lineages[0].fraction, {{12, 16, E, C}, {10}}, "fraction");
        // Only expansions seen: the share's estimate is 1, at its edge.
        expect_figure(d, r.lineages[0].expansion_share, {{12, 16, E}, {C}}, "expansion share");
        expect_figure(d, r.lineages[0].contraction_fraction, {{C}, {10, 12, 16, E}},
                      "contraction fraction");
    }
    {
        SCOPED_TRACE("saturated progenitor");
        const data_set d =
            make({0.5, 1}, {48, 48}, {10, 20, 22}, {10, 20}, {{48, 48}, {25, 35}, {1, 2}});
        const inference::spectrum_results r = *inference::analyse_spectrum(d, unit2, 0.95);
        // The smaller lineage's fraction has no estimate; its interval is one-sided from 0.
        expect_figure(d, r.lineages[0].fraction, {{E, C}, {10}}, "smaller's fraction");
        expect_figure(d, r.lineages[1].fraction, {{22, E, C}, {20}}, "larger's fraction");
        EXPECT_FALSE(r.expansion_fraction.estimate.has_value());
    }
    {
        SCOPED_TRACE("stutter window removes every mutant");
        const data_set d = make({0.5, 1}, {48, 48}, {8, 10}, {10, 10}, {{2, 3}, {30, 40}});
        const inference::spectrum_results r = *inference::analyse_spectrum(d, stutter, 0.95);
        expect_figure(d, r.lineages[0].fraction, {{E, C}, {10}}, "fraction");
        // No mutant counted: the share has no estimate and the data do not bound it.
        EXPECT_FALSE(r.lineages[0].expansion_share.estimate.has_value());
        ASSERT_TRUE(r.lineages[0].expansion_share.likelihood_interval.has_value());
        EXPECT_EQ(r.lineages[0].expansion_share.likelihood_interval->lower.extended(), 0.0);
        EXPECT_EQ(r.lineages[0].expansion_share.likelihood_interval->upper.extended(), 1.0);
        EXPECT_EQ(r.lineages[0].mean_change.estimate, 0.0);
        EXPECT_FALSE(r.lineages[0].mean_change.likelihood_interval.has_value());
        ASSERT_EQ(r.alleles.size(), 1u);
        EXPECT_TRUE(r.alleles[0].stutter);
    }
}

// The mutant fraction is the ratio with a_i = 1 for mutants and b_i = 1: the same deviance and the
// same interval, bit for bit.
TEST(spectrum, the_mutant_fraction_is_a_special_case_of_the_ratio) {
    const std::vector<data_set> sets = {
        two_lineages(),
        make({0.5, 1}, {48, 48}, {10, 20, 30}, {10, 20}, {{20, 30}, {25, 35}, {0, 0}}),
        make({0.5, 1}, {48, 48}, {10, 20, 30}, {10, 20}, {{20, 30}, {25, 35}, {48, 48}})};
    const inference::critical_values q = inference::critical_values_at(0.9);
    for (const data_set &d : sets) {
        const auto model = inference::make_subject_model(d);
        ASSERT_TRUE(model) << model.refused().message;
        inference::rate_ratio ratio;
        for (std::size_t i = 0; i < model->alleles.size(); ++i) {
            ratio.numerator.push_back(model->mutant[i] ? 1 : 0);
            ratio.denominator.push_back(1);
        }
        inference::profile_workspace a, b;
        const interval want = inference::fraction_interval(*model, q, a);
        const auto got = inference::ratio_interval(*model, ratio, q, b);
        ASSERT_TRUE(got);
        EXPECT_EQ(*got, want);
    }
}

// A profile that is not a number (a failed solve; here a maximum that is NaN) stays one: the
// deviance is NaN, not 0 and so inside the interval, and the interval has a NaN end rather than
// the whole range, for the mutant fraction and the ratio alike; in the middle of the range and
// with the estimate at its bottom (no mutant seen).
TEST(spectrum, a_deviance_that_is_not_a_number_is_no_interval) {
    const std::vector<data_set> sets = {
        two_lineages(),
        make({0.5, 1}, {48, 48}, {10, 20, 30}, {10, 20}, {{20, 30}, {25, 35}, {0, 0}})};
    const inference::critical_values q = inference::critical_values_at(0.95);
    for (const data_set &d : sets) {
        auto model = inference::make_subject_model(d);
        ASSERT_TRUE(model) << model.refused().message;
        model->max_log_likelihood = NAN;
        inference::rate_ratio ratio;
        for (std::size_t i = 0; i < model->alleles.size(); ++i) {
            ratio.numerator.push_back(model->mutant[i] ? 1 : 0);
            ratio.denominator.push_back(1);
        }
        inference::profile_workspace work;
        EXPECT_TRUE(std::isnan(inference::fraction_deviance(*model, 0.25, 0.75, work)));
        EXPECT_TRUE(std::isnan(inference::ratio_deviance(*model, ratio, {0, 1}, -1.0, work)));
        const interval fraction = inference::fraction_interval(*model, q, work);
        EXPECT_FALSE(fraction.known());
        const auto ends = inference::ratio_interval(*model, ratio, q, work);
        ASSERT_TRUE(ends);
        EXPECT_FALSE(ends->known()) << ends->lower.extended() << " to " << ends->upper.extended();
    }
}

} // namespace
} // namespace mutfreq::test
