#include "inference/fraction_comparison.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

#include <boost/math/distributions/chi_squared.hpp>
#include <boost/math/distributions/normal.hpp>
#include <boost/math/tools/minima.hpp>

#include "inference/profile.hpp"

namespace mutfreq::inference {
namespace {

// Brent's search stops at this many bits of the log odds (about 1e-8): the statistic is quadratic
// at its minimum, so its value is then exact to about 1e-16 relative.
constexpr int MINIMUM_BITS = 26;
constexpr std::uintmax_t MAX_MINIMUM_STEPS = 200;
// Where the smallest estimate is 0 (no mutant seen), the search starts this far below the largest
// estimate's log odds (a factor 2e17): a subject without mutants has a profile deviance rising
// linearly from 0, so the common fraction is of the order of the others' estimates.
constexpr double LOG_ODDS_SPAN = 40;

struct subject_profile {
    subject_model model;
    std::optional<double> estimate;
    profile_workspace work;
    std::optional<rate_ratio> ratio; // another share in place of the mutant fraction
};

double log_odds(double phi) {
    return std::log(phi) - std::log1p(-phi);
}
double logistic(double z) {
    return 1 / (1 + std::exp(-z));
}

struct minimum {
    double statistic;
    std::optional<double> at;
};

// min over phi of the summed deviances of the subjects listed.
minimum common_minimum(std::vector<subject_profile> &profiles, std::span<const std::size_t> which) {
    double lo = 1;
    double hi = 0;
    for (const std::size_t s : which) {
        if (profiles[s].estimate) {
            lo = std::min(lo, *profiles[s].estimate);
            hi = std::max(hi, *profiles[s].estimate);
        }
    }
    if (lo > hi) {
        return {0.0, std::nullopt}; // every profile flat
    }
    if (lo == hi) {
        return {0.0, lo}; // every D_s is 0 at the common estimate
    }
    // Fractions of exactly 0 or 1 are edges where a deviance may be infinite: search the log odds
    // inside them.
    const double z_hi = hi == 1 ? log_odds(lo) + LOG_ODDS_SPAN : log_odds(hi);
    const double z_lo = lo == 0 ? z_hi - LOG_ODDS_SPAN : log_odds(lo);
    const auto summed = [&](double z) {
        const double phi = logistic(z);
        const double one_minus = logistic(-z);
        double sum = 0;
        for (const std::size_t s : which) {
            if (!profiles[s].estimate) {
                continue;
            }
            subject_profile &p = profiles[s];
            sum += p.ratio ? ratio_deviance(p.model, *p.ratio, {0.0, 1.0}, z, p.work)
                           : fraction_deviance(p.model, phi, one_minus, p.work);
        }
        return sum;
    };
    std::uintmax_t steps = MAX_MINIMUM_STEPS;
    const auto found =
        boost::math::tools::brent_find_minima(summed, z_lo, z_hi, MINIMUM_BITS, steps);
    return {found.second, logistic(found.first)};
}

double chi_square_tail(double x, int df) {
    return boost::math::cdf(
        boost::math::complement(boost::math::chi_squared_distribution<double>(df), x));
}

} // namespace

std::vector<double> holm_adjust(std::span<const double> p) {
    const std::size_t m = p.size();
    std::vector<std::size_t> order(m);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return p[a] < p[b]; });
    std::vector<double> adjusted(m);
    double running = 0;
    for (std::size_t j = 0; j < m; ++j) {
        running = std::max(running, std::min(1.0, static_cast<double>(m - j) * p[order[j]]));
        adjusted[order[j]] = running;
    }
    return adjusted;
}

fraction_comparison compare_fractions(std::span<const data_set> subjects,
                                      const share_of_subject &share) {
    fraction_comparison result;
    if (subjects.size() < 2) {
        result.error = "a comparison needs at least two subjects";
        return result;
    }
    std::vector<subject_profile> profiles;
    for (std::size_t s = 0; s < subjects.size(); ++s) {
        std::string error;
        if (share) {
            std::optional<compared_share> made = share(subjects[s], error);
            if (!made) {
                result.error = "subject " + std::to_string(s + 1) + ": " + error;
                return result;
            }
            const std::optional<double> estimate = ratio_limit(made->model, made->ratio);
            profiles.push_back({std::move(made->model), estimate, {}, std::move(made->ratio)});
            continue;
        }
        std::optional<subject_model> model = make_subject_model(subjects[s], error);
        if (!model) {
            result.error = "subject " + std::to_string(s + 1) + ": " + error;
            return result;
        }
        const std::optional<double> estimate = fraction_estimate(*model);
        profiles.push_back({std::move(*model), estimate, {}, std::nullopt});
    }
    std::vector<std::size_t> all(subjects.size());
    std::iota(all.begin(), all.end(), 0);
    const minimum overall = common_minimum(profiles, all);
    result.statistic = overall.statistic;
    result.common_fraction = overall.at;
    result.df = static_cast<int>(subjects.size()) - 1;
    result.p = chi_square_tail(result.statistic, result.df);

    const boost::math::normal_distribution<double> normal;
    for (std::size_t i = 0; i < subjects.size(); ++i) {
        for (std::size_t j = i + 1; j < subjects.size(); ++j) {
            const std::size_t pair[] = {i, j};
            pair_test t;
            t.first = i;
            t.second = j;
            t.statistic = common_minimum(profiles, pair).statistic;
            const double a = profiles[i].estimate.value_or(0);
            const double b = profiles[j].estimate.value_or(0);
            const double sign = a > b ? 1.0 : a < b ? -1.0 : 0.0;
            t.signed_root = sign * std::sqrt(t.statistic);
            t.p_two_sided = chi_square_tail(t.statistic, 1);
            t.p_first_greater = boost::math::cdf(boost::math::complement(normal, t.signed_root));
            t.p_first_less = boost::math::cdf(normal, t.signed_root);
            result.pairs.push_back(t);
        }
    }
    std::vector<double> two, greater, less;
    for (const pair_test &t : result.pairs) {
        two.push_back(t.p_two_sided);
        greater.push_back(t.p_first_greater);
        less.push_back(t.p_first_less);
    }
    const std::vector<double> two_adj = holm_adjust(two);
    const std::vector<double> greater_adj = holm_adjust(greater);
    const std::vector<double> less_adj = holm_adjust(less);
    for (std::size_t p = 0; p < result.pairs.size(); ++p) {
        result.pairs[p].p_two_sided_holm = two_adj[p];
        result.pairs[p].p_first_greater_holm = greater_adj[p];
        result.pairs[p].p_first_less_holm = less_adj[p];
    }
    return result;
}

} // namespace mutfreq::inference
