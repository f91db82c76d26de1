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
            if (profiles[s].estimate) {
                sum += fraction_deviance(profiles[s].model, phi, one_minus, profiles[s].work);
            }
        }
        return sum;
    };
    std::uintmax_t steps = MAX_MINIMUM_STEPS;
    const auto found =
        boost::math::tools::brent_find_minima(summed, z_lo, z_hi, MINIMUM_BITS, steps);
    if (steps >= MAX_MINIMUM_STEPS || !std::isfinite(found.second)) {
        // The search did not settle, or a deviance was not a number: no statistic, not a guess.
        return {NAN, std::nullopt};
    }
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

fraction_comparison compare_fractions(std::span<const data_set> subjects) {
    fraction_comparison result;
    if (subjects.size() < 2) {
        result.error = "a comparison needs at least two subjects";
        return result;
    }
    std::vector<subject_profile> profiles;
    for (std::size_t s = 0; s < subjects.size(); ++s) {
        std::string error;
        std::optional<subject_model> model = make_subject_model(subjects[s], error);
        if (!model) {
            result.error = "subject " + std::to_string(s + 1) + ": " + error;
            return result;
        }
        const std::optional<double> estimate = fraction_estimate(*model);
        profiles.push_back({std::move(*model), estimate, {}});
    }
    std::vector<std::size_t> all(subjects.size());
    std::iota(all.begin(), all.end(), 0);
    const minimum overall = common_minimum(profiles, all);
    if (std::isnan(overall.statistic)) {
        result.error = "the likelihood-ratio statistic could not be computed: the profile "
                       "deviance is not a finite number or its minimum was not found";
        return result;
    }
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
            if (std::isnan(t.statistic)) {
                result.error = "the likelihood-ratio statistic of subjects " +
                               std::to_string(i + 1) + " and " + std::to_string(j + 1) +
                               " could not be computed: the profile deviance is not a finite "
                               "number or its minimum was not found";
                return result;
            }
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
