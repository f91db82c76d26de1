// The subjects' profiles of the cohort model (cohort_model.hpp): the constrained maximum of
// profile.hpp for the ratio of rates of the figure, tabulated on an adaptive grid of the log odds
// u of theta's position in its range, with the exact slope at every node, and read back by cubic
// Hermite interpolation (de Boor 1978, A Practical Guide to Splines, ch. IV).
#include "inference/cohort_model.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "support/work_pool.hpp"

namespace mutfreq::inference {

struct subject_profile::exact_profile {
    subject_model model;
    rate_ratio ratio;
    ratio_range range;
};

namespace {

constexpr double INF = std::numeric_limits<double>::infinity();

// The grid spans u in [-U_LIMIT, U_LIMIT]: a fraction of e^-40 = 4e-18 (or a mean change that
// close to the end of its range) is beyond what any count table can tell from its limit, and the
// constrained maximum keeps its precision there (profile.hpp searches out to 700).
constexpr double U_LIMIT = 40;
// ... or stops where the profile has fallen this far below its maximum: a subject whose figure
// the model puts there adds -1000 to the log-likelihood, and the line beyond follows the
// profile's asymptote, l ~ (wells seen) u, closely enough for that.
constexpr double L_CUT = 1000;
// Each piece of the grid is accepted where the cubic through its ends reproduces the exact
// profile at its midpoint to this absolute error in l (and its slope to this error over the
// piece): 1e-7 in l moves no estimate of the model at the 6th decimal.
constexpr double PROFILE_TOLERANCE = 1e-7;
// The first step, and the bounds of the steps: the adaptive rule grows or shrinks each step by the
// fourth root of the error ratio (the error of a cubic piece is O(h^4)), within a factor 2 up and
// 4 down per step; steps never exceed MAX_STEP, so that a plateau is still sampled.
constexpr double FIRST_STEP = 0.02;
constexpr double MAX_STEP = 2;
constexpr double MIN_STEP = 1e-6;

double logistic(double z) {
    return 1 / (1 + std::exp(-z));
}

// l(u) and dl/du by the constrained maximum. dl/du = (dp/dtheta) (dtheta/du), and by the envelope
// theorem on max l(rates) subject to sum_i (a_i - theta b_i) rate_i = 0, whose maximum satisfies
// l_i' = mu (a_i - theta b_i), dp/dtheta = mu sum_i b_i rate_i at the maximum.
struct exact_point {
    double value = 0;
    double slope = 0;
};

exact_point exact_at(const subject_model &model, const rate_ratio &ratio, const ratio_range &range,
                     double u, profile_workspace &work) {
    const double d = ratio_deviance(model, ratio, range, u, work);
    exact_point p;
    p.value = -d / 2;
    if (std::isnan(d)) {
        p.slope = NAN;
        return p;
    }
    double denominator = 0;
    for (std::size_t i = 0; i < model.alleles.size(); ++i) {
        if (ratio.denominator[i] > 0 && i < work.rate.size()) {
            denominator += ratio.denominator[i] * work.rate[i];
        }
    }
    const double width = range.highest - range.lowest;
    p.slope = work.multiplier * denominator * width * logistic(u) * logistic(-u);
    if (d == 0 || !work.has_multiplier) {
        p.slope = 0;
    }
    return p;
}

} // namespace

std::optional<subject_profile> subject_profile::make(const data_set &data,
                                                     const cohort_figure_settings &settings,
                                                     std::string &error) {
    auto exact = std::make_shared<exact_profile>();
    if (settings.figure == cohort_figure::fraction) {
        outcome<subject_model> model = make_subject_model(data);
        if (!model) {
            error = model.refused().message;
            return std::nullopt;
        }
        exact->model = std::move(*model);
        const std::size_t n = exact->model.alleles.size();
        exact->ratio.numerator.assign(n, 0.0);
        exact->ratio.denominator.assign(n, 1.0);
        for (std::size_t i = 0; i < n; ++i) {
            exact->ratio.numerator[i] = exact->model.mutant[i] ? 1.0 : 0.0;
        }
    } else {
        const spectrum_measure measure =
            settings.figure == cohort_figure::expansion     ? spectrum_measure::expansion_fraction
            : settings.figure == cohort_figure::contraction ? spectrum_measure::contraction_fraction
                                                            : spectrum_measure::lineage_mean_change;
        outcome<measured_ratio> measured =
            spectrum_ratio(data, settings.spectrum, measure, settings.larger_lineage);
        if (!measured) {
            error = measured.refused().message;
            return std::nullopt;
        }
        exact->model = std::move(measured->model);
        exact->ratio = std::move(measured->ratio);
    }
    exact->range = range_of(exact->ratio);
    const ratio_range &range = exact->range;
    if (!(range.lowest < range.highest)) {
        error = "the figure cannot vary (no mutant of its kind seen)";
        return std::nullopt;
    }
    const std::optional<double> theta = ratio_limit(exact->model, exact->ratio);
    if (!theta) {
        error = "the figure has no estimate (no allele seen, or alleles seen in every well on "
                "both sides of it)";
        return std::nullopt;
    }
    subject_profile p;
    p.logit_ = uses_logit(settings.figure);
    if (p.logit_ && (range.lowest != 0 || range.highest != 1)) {
        error = "the fraction's range is not [0, 1]";
        return std::nullopt;
    }
    p.lowest_ = range.lowest;
    p.highest_ = range.highest;
    p.exact_ = exact;
    const double width = range.highest - range.lowest;
    const double position = (*theta - range.lowest) / width;
    const double u_hat = position <= 0   ? -INF
                         : position >= 1 ? INF
                                         : std::log(position) - std::log1p(-position);
    p.estimate_ = p.logit_ ? u_hat : *theta;
    p.tabulate();
    if (p.u_.empty()) {
        error = "its profile likelihood could not be computed (a solve did not converge)";
        return std::nullopt;
    }
    return p;
}

// The grid: from the estimate (or the end of the range it lies at) outwards on each side, each
// step checked at its midpoint against the exact profile; both the midpoint and the end of an
// accepted step become nodes. Leaves the table empty where a deviance is not a number.
void subject_profile::tabulate() {
    const exact_profile &e = *exact_;
    profile_workspace work;
    const auto exact = [&](double u) { return exact_at(e.model, e.ratio, e.range, u, work); };
    const double u_estimate =
        logit_ ? estimate_
               : (estimate_ <= lowest_ ? -INF
                  : estimate_ >= highest_
                      ? INF
                      : std::log(estimate_ - lowest_) - std::log(highest_ - estimate_));
    const double start = std::clamp(u_estimate, -U_LIMIT, U_LIMIT);
    const exact_point centre = exact(start);
    if (std::isnan(centre.value) || std::isnan(centre.slope)) {
        return;
    }
    std::vector<double> us[2], values[2], slopes[2];
    bool ok = true;
    for (int side = 0; side < 2 && ok; ++side) {
        const double direction = side == 0 ? -1.0 : 1.0;
        const double limit = direction * U_LIMIT;
        double u = start;
        exact_point at = centre;
        double h = FIRST_STEP;
        while (direction * (limit - u) > 0 && at.value > -L_CUT) {
            h = std::min(h, direction * (limit - u));
            const double u_mid = u + direction * h / 2;
            const double u_end = direction * (limit - u) <= h ? limit : u + direction * h;
            const exact_point mid = exact(u_mid);
            const exact_point end = exact(u_end);
            if (std::isnan(mid.value) || std::isnan(end.value) || std::isnan(mid.slope) ||
                std::isnan(end.slope)) {
                ok = false;
                break;
            }
            // The cubic Hermite piece through (u, at) and (u_end, end) at its midpoint, with the
            // slopes in the direction of travel.
            const double s = direction * (u_end - u);
            const double d0 = direction * at.slope;
            const double d1 = direction * end.slope;
            const double value_mid = (at.value + end.value) / 2 + s * (d0 - d1) / 8;
            const double slope_mid = 1.5 * (end.value - at.value) / s - (d0 + d1) / 4;
            const double error = std::max(std::fabs(value_mid - mid.value),
                                          s * std::fabs(slope_mid - direction * mid.slope));
            const double tolerance = PROFILE_TOLERANCE * std::max(1.0, at.value * at.value);
            const double factor =
                error == 0 ? 2.0 : std::clamp(0.9 * std::pow(tolerance / error, 0.25), 0.25, 2.0);
            if (error > tolerance && h > MIN_STEP) {
                h = std::max(MIN_STEP, h * factor);
                continue;
            }
            us[side].push_back(u_mid);
            values[side].push_back(mid.value);
            slopes[side].push_back(mid.slope);
            us[side].push_back(u_end);
            values[side].push_back(end.value);
            slopes[side].push_back(end.slope);
            u = u_end;
            at = end;
            h = std::min(MAX_STEP, h * factor);
        }
    }
    if (!ok) {
        return;
    }
    // The left side was walked leftwards: reverse it, then the start, then the right side.
    const std::size_t n = us[0].size() + 1 + us[1].size();
    u_.reserve(n);
    value_.reserve(n);
    slope_.reserve(n);
    for (std::size_t k = us[0].size(); k-- > 0;) {
        u_.push_back(us[0][k]);
        value_.push_back(values[0][k]);
        slope_.push_back(slopes[0][k]);
    }
    u_.push_back(start);
    value_.push_back(centre.value);
    slope_.push_back(centre.slope);
    for (std::size_t k = 0; k < us[1].size(); ++k) {
        u_.push_back(us[1][k]);
        value_.push_back(values[1][k]);
        slope_.push_back(slopes[1][k]);
    }
}

subject_profile::derivatives subject_profile::in_u(double u) const {
    derivatives out;
    const std::size_t n = u_.size();
    // Beyond the grid: a profile still falling at its end goes on as the line of its end slope; one
    // still rising (towards the plateau of an estimate at that edge of the range, which the grid's
    // end at |u| = 40 has reached to within e^-40) stays at its end value, never above it.
    if (u <= u_.front()) {
        if (slope_.front() < 0) {
            out.value = value_.front();
            return out;
        }
        out.value = value_.front() + slope_.front() * (u - u_.front());
        out.first = slope_.front();
        return out;
    }
    if (u >= u_.back()) {
        if (slope_.back() > 0) {
            out.value = value_.back();
            return out;
        }
        out.value = value_.back() + slope_.back() * (u - u_.back());
        out.first = slope_.back();
        return out;
    }
    const std::size_t k =
        static_cast<std::size_t>(std::upper_bound(u_.begin(), u_.end(), u) - u_.begin()) - 1;
    const std::size_t j = std::min(k + 1, n - 1);
    const double h = u_[j] - u_[k];
    const double t = (u - u_[k]) / h;
    const double y0 = value_[k], y1 = value_[j];
    const double m0 = slope_[k] * h, m1 = slope_[j] * h;
    // The cubic Hermite basis on [0, 1] with the slopes scaled to the piece.
    const double t2 = t * t, t3 = t2 * t;
    out.value = (2 * t3 - 3 * t2 + 1) * y0 + (t3 - 2 * t2 + t) * m0 + (-2 * t3 + 3 * t2) * y1 +
                (t3 - t2) * m1;
    out.first = ((6 * t2 - 6 * t) * y0 + (3 * t2 - 4 * t + 1) * m0 + (-6 * t2 + 6 * t) * y1 +
                 (3 * t2 - 2 * t) * m1) /
                h;
    out.second =
        ((12 * t - 6) * y0 + (6 * t - 4) * m0 + (-12 * t + 6) * y1 + (6 * t - 2) * m1) / (h * h);
    return out;
}

double subject_profile::u_of(double eta) const {
    if (logit_) {
        return eta;
    }
    if (!(eta > lowest_ && eta < highest_)) {
        return NAN;
    }
    return std::log(eta - lowest_) - std::log(highest_ - eta);
}

subject_profile::derivatives subject_profile::log_likelihood_derivatives(double eta) const {
    if (logit_) {
        return in_u(eta);
    }
    if (!(eta > lowest_ && eta < highest_)) {
        return {-INF, 0, 0};
    }
    const double below = eta - lowest_;
    const double above = highest_ - eta;
    const derivatives d = in_u(u_of(eta));
    const double du = 1 / below + 1 / above;
    const double d2u = -1 / (below * below) + 1 / (above * above);
    return {d.value, d.first * du, d.second * du * du + d.first * d2u};
}

double subject_profile::log_likelihood(double eta) const {
    return log_likelihood_derivatives(eta).value;
}

double subject_profile::estimate() const {
    return estimate_;
}

double subject_profile::direct_log_likelihood(double eta, double *first) const {
    const double u = u_of(eta);
    if (std::isnan(u)) {
        if (first) {
            *first = 0;
        }
        return -INF;
    }
    profile_workspace work;
    const exact_point p = exact_at(exact_->model, exact_->ratio, exact_->range, u, work);
    if (first) {
        double du = 1;
        if (!logit_) {
            du = 1 / (eta - lowest_) + 1 / (highest_ - eta);
        }
        *first = p.slope * du;
    }
    return p.value;
}

bool uses_logit(cohort_figure figure) {
    return figure != cohort_figure::mean_change;
}

std::vector<std::optional<subject_profile>>
make_subject_profiles(const std::vector<data_set> &subjects, const cohort_figure_settings &settings,
                      int threads, std::vector<std::string> &errors) {
    std::vector<std::optional<subject_profile>> profiles(subjects.size());
    errors.assign(subjects.size(), std::string());
    run_indexed(subjects.size(), threads, [&](std::size_t i, std::size_t) {
        profiles[i] = subject_profile::make(subjects[i], settings, errors[i]);
        return true;
    });
    return profiles;
}

} // namespace mutfreq::inference
