/*
 * Turns a fitted cohort model into the plain data of an HTML report and renders it. Estimates and
 * interval ends are worked out on the link scale and converted to the figure's scale only for
 * display. Each subject's interval comes from its likelihood profile, by stepping outwards and
 * then bisecting. Each numeric covariate gets a panel of subject points and, where the covariate
 * acts alone, a fitted curve with a band from the coefficients' covariance. That covariance is
 * found by numerical differentiation and shared by all panels.
 */
#include "output/model_report.hpp"

#include <boost/math/distributions/chi_squared.hpp>
#include <boost/math/distributions/normal.hpp>
#include <cmath>
#include <cstdio>
#include <optional>

#include "report/model_report.hpp"

namespace mutfreq {
namespace {

// The link scale searched for an interval's end: a logit of +-40 is a fraction of 4e-18 from 0
// or 1, beyond anything a count table resolves; a mean change of 40 repeats is far beyond any
// stutter window.
constexpr double LINK_REACH = 40;
// The first step out from the estimate, doubled until the profile falls below its threshold.
constexpr double FIRST_STEP = 0.25;
// Bisection steps: 2^-60 of the bracket, below the double's resolution.
constexpr int BISECTIONS = 60;

// Points of the fitted curve across the covariate's range: smooth at the plot's width.
constexpr int CURVE_POINTS = 64;

// Central differences of the integrated log-likelihood in a coefficient: a step of 1e-3 of its
// scale balances truncation against the interpolation error of the profiles.
constexpr double HESSIAN_STEP = 1e-3;

// The drop in log-likelihood that bounds a likelihood interval: half the chi-squared quantile with
// 1 degree of freedom. A level of 0.95 gives 3.841 / 2 = 1.92.
double threshold(double level) {
    return boost::math::quantile(boost::math::chi_squared(1), level) / 2;
}

// Finds where the profile falls to -cut, going from `from` in `direction`, which must be 1 or -1.
// The comparison takes the log-likelihood as measured from a maximum of 0, and `from` must lie
// above the cut for the bracket to hold.
interval_end search_end(const inference::subject_profile &profile, double from, double direction,
                        double cut) {
    double inside = from;
    double step = FIRST_STEP;
    double outside = from + direction * step;
    // From 0 upwards the probes are 0.25, 0.5, 1 and so on to 32; the next, 64, is past the reach
    // and is pulled back to 40. `inside` keeps the last point above the cut.
    while (profile.log_likelihood(outside) > -cut) {
        inside = outside;
        step *= 2;
        outside = from + direction * step;
        if (std::abs(outside) > LINK_REACH) {
            outside = direction * LINK_REACH;
            // Still above the cut at the limit of the search, so the data do not bound this side.
            if (profile.log_likelihood(outside) > -cut) {
                return direction > 0 ? interval_end::unbounded_above()
                                     : interval_end::unbounded_below();
            }
            break;
        }
    }
    // Each step keeps `inside` above the cut and `outside` at or below it, so the crossing stays
    // between them.
    for (int k = 0; k < BISECTIONS; ++k) {
        const double middle = (inside + outside) / 2;
        (profile.log_likelihood(middle) > -cut ? inside : outside) = middle;
    }
    return interval_end::of((inside + outside) / 2);
}

// The inverse of the observed information -H by Gauss-Jordan elimination; empty where it is not
// positive definite (a flat direction).
std::vector<std::vector<double>> covariance(std::vector<std::vector<double>> information) {
    // No rows are exchanged: a symmetric positive definite matrix has positive pivots throughout,
    // so a pivot that is not positive settles the matter. For rows (1, 2) and (2, 1) the second
    // pivot is 1 - 4 = -3, and the result is empty.
    const std::size_t p = information.size();
    std::vector<std::vector<double>> inverse(p, std::vector<double>(p, 0.0));
    for (std::size_t j = 0; j < p; ++j) {
        inverse[j][j] = 1;
    }
    for (std::size_t c = 0; c < p; ++c) {
        // Copied, because the division below overwrites the diagonal element while later columns
        // still need the old value.
        const double pivot = information[c][c];
        // Written as a negation so that NaN is rejected too.
        if (!(pivot > 0) || !std::isfinite(pivot)) {
            return {};
        }
        for (std::size_t j = 0; j < p; ++j) {
            information[c][j] /= pivot;
            inverse[c][j] /= pivot;
        }
        for (std::size_t r = 0; r < p; ++r) {
            if (r == c) {
                continue;
            }
            // Also a copy: the loop sets information[r][c] to zero at j == c, before the remaining
            // columns are done.
            const double factor = information[r][c];
            for (std::size_t j = 0; j < p; ++j) {
                information[r][j] -= factor * information[c][j];
                inverse[r][j] -= factor * inverse[c][j];
            }
        }
    }
    return inverse;
}

// Covariance of the coefficients with sigma held at its fitted value: the negated second
// derivatives of the cohort log-likelihood at the estimates, inverted. Callers must expect an
// empty result, from an infinite estimate or from a matrix that cannot be inverted.
std::vector<std::vector<double>>
fixed_effects_covariance(const std::vector<inference::subject_profile> &profiles,
                         const inference::cohort_design &design, const inference::cohort_fit &fit) {
    const std::size_t p = fit.coefficients.size();
    std::vector<double> beta(p);
    std::vector<double> h(p);
    for (std::size_t j = 0; j < p; ++j) {
        beta[j] = fit.coefficients[j].estimate;
        if (!std::isfinite(beta[j])) {
            return {}; // a coefficient at an edge: the likelihood has no curvature to invert
        }
        // The column's largest absolute value sets the step: with values up to 50 it is 1e-3 / 50
        // = 2e-5. The floor below prevents division by zero for a column of zeros.
        double scale = 0;
        for (const std::vector<double> &row : design.rows) {
            scale = std::max(scale, std::abs(row[j]));
        }
        // A step in beta_j that moves the linear predictor by HESSIAN_STEP at most.
        h[j] = HESSIAN_STEP / std::max(scale, 1e-12);
    }
    // Both shifts are added in turn, so for a == b they combine to twice the step or cancel out.
    const auto at = [&](std::size_t a, double da, std::size_t b, double db) {
        std::vector<double> moved = beta;
        moved[a] += da;
        moved[b] += db;
        return inference::cohort_log_likelihood(profiles, design, moved, fit.sigma,
                                                fit.quadrature_nodes);
    };
    std::vector<std::vector<double>> information(p, std::vector<double>(p, 0.0));
    for (std::size_t a = 0; a < p; ++a) {
        for (std::size_t b = a; b < p; ++b) {
            // The four-point formula also serves the diagonal, where it becomes (f(+2h) - 2 f(0) +
            // f(-2h)) / (4 h^2), the usual second difference with step 2h.
            const double second = (at(a, h[a], b, h[b]) - at(a, h[a], b, -h[b]) -
                                   at(a, -h[a], b, h[b]) + at(a, -h[a], b, -h[b])) /
                                  (4 * h[a] * h[b]);
            // The matrix is symmetric, so only b >= a is evaluated and then mirrored.
            information[a][b] = information[b][a] = -second;
        }
    }
    return covariance(information);
}

// Undoes the link: with a logit, 0 becomes the fraction 0.5; otherwise the link scale is already
// the figure's scale.
double to_figure(const model_results &results, double link) {
    return results.logit ? inverse_logit(link) : link;
}

// An unbounded logit end becomes the fraction 0 or 1, its natural limit. Without a logit it stays
// unbounded, and an unknown end stays unknown in both cases.
interval_end end_to_figure(const model_results &results, const interval_end &end) {
    if (!end.is_number()) {
        if (end.is_unbounded() && results.logit) {
            return interval_end::of(end.extended() > 0 ? 1.0 : 0.0);
        }
        return end;
    }
    return interval_end::of(to_figure(results, end.extended()));
}

// The format must take exactly one double, and its output is cut at 63 characters.
std::string printed(const char *format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Builds one row per coefficient, for the likelihood fit and the two-stage fit alike. Coefficients
// are matched to design columns by position, so both lists must follow the design's column order.
std::vector<report_model_coefficient>
report_coefficients(const model_results &results,
                    const std::vector<inference::cohort_coefficient> &coefficients,
                    const std::vector<inference::cohort_test> &tests) {
    std::vector<report_model_coefficient> rows;
    const inference::cohort_design &design = results.design->design;
    for (std::size_t j = 0; j < coefficients.size(); ++j) {
        report_model_coefficient row;
        row.term = coefficients[j].name;
        row.estimate = coefficients[j].estimate;
        row.range = coefficients[j].likelihood_interval;
        for (const inference::cohort_term &term : design.terms) {
            // A test belongs to a whole term, so it is shown only on the row of the term's first
            // column: a term with three columns has one row with a statistic and two without. The
            // check for no columns must precede front().
            if (term.columns.empty() || term.columns.front() != j) {
                continue;
            }
            for (const inference::cohort_test &test : tests) {
                if (test.term == term.name) {
                    row.statistic = printed("%.4g", test.lr_statistic);
                    row.df = std::to_string(test.df);
                    row.p = printed("%.3g", test.p) +
                            (test.p_method == "bootstrap" ? " (bootstrap)" : "");
                }
            }
        }
        const design_column &column = results.design->columns[j];
        // Numeric and interaction effects are reported per step of the covariate, other columns
        // per unit.
        const double per =
            column.kind == column_kind::numeric || column.kind == column_kind::interaction
                ? column.step
                : 1;
        if (results.logit) {
            // An intercept is a log-odds level, not a difference, so it converts to a fraction,
            // while the other coefficients become odds ratios.
            if (column.kind == column_kind::intercept ||
                column.kind == column_kind::level_intercept) {
                row.reading = column.kind == column_kind::intercept ? "fraction at the reference"
                                                                    : "fraction at this level";
                row.scale_estimate = inverse_logit(row.estimate);
                row.scale_range = {end_to_figure(results, row.range.lower),
                                   end_to_figure(results, row.range.upper)};
            } else {
                row.reading =
                    std::string(column.kind == column_kind::level ? "odds ratio to the reference"
                                                                  : "odds ratio") +
                    (per == 1 ? "" : " per " + printed("%g", per));
                // Multiplying before the exponential gives the ratio for a whole step: 0.05 per
                // unit with a step of 10 gives exp(0.5) = 1.65, read as "per 10".
                row.scale_estimate = std::exp(row.estimate * per);
                // An end unbounded below becomes an odds ratio of 0, the limit of the exponential;
                // one unbounded above stays unbounded.
                const auto odds = [&](const interval_end &end) {
                    if (end.is_unknown()) {
                        return end;
                    }
                    return end.is_unbounded()
                               ? (end.extended() > 0 ? interval_end::unbounded_above()
                                                     : interval_end::of(0))
                               : interval_end::of(std::exp(end.extended() * per));
                };
                row.scale_range = {odds(row.range.lower), odds(row.range.upper)};
            }
        } else if (per != 1) {
            row.reading = "change per " + printed("%g", per);
            row.scale_estimate = row.estimate * per;
            row.scale_range = scaled(row.range, per);
        }
        rows.push_back(row);
    }
    return rows;
}

} // namespace

// The likelihood interval of one subject on the link scale. An infinite estimate cannot start a
// search, so the search begins at the reach of 40 on that side and runs inwards for the other end.
interval subject_link_interval(const inference::subject_profile &profile, double level) {
    const double cut = threshold(level);
    const double estimate = profile.estimate();
    if (std::isinf(estimate)) {
        // The profile's plateau lies at this edge: the interval reaches it.
        const double from = estimate > 0 ? LINK_REACH : -LINK_REACH;
        const interval_end other = search_end(profile, from, estimate > 0 ? -1 : 1, cut);
        return estimate > 0 ? interval{other, interval_end::unbounded_above()}
                            : interval{interval_end::unbounded_below(), other};
    }
    return {search_end(profile, estimate, -1, cut), search_end(profile, estimate, 1, cut)};
}

// Needs both the fit and the design to be present, as they are dereferenced at once. Profiles,
// result subjects and covariate values are read by the same index, so they must be in the same
// order.
std::string model_report_html(const model_results &results,
                              const std::vector<inference::subject_profile> &profiles,
                              const report_provenance &provenance) {
    const inference::cohort_fit &fit = *results.fit;
    const built_design &built = *results.design;
    report_model model;
    model.formula = results.formula;
    model.figure_words = results.figure_words;
    model.logit = results.logit;
    model.level = results.level;
    model.coefficients = report_coefficients(results, fit.coefficients, fit.tests);
    model.random_intercept = built.design.random_intercept;
    model.sigma = fit.sigma;
    model.sigma_range = fit.sigma_interval;
    for (const inference::cohort_test &test : fit.tests) {
        // The test of the random intercept's spread matches no column and is shown as a line of
        // its own.
        if (test.term == "sigma") {
            model.sigma_test = "LR " + printed("%.4g", test.lr_statistic) +
                               ", p = " + printed("%.3g", test.p) + " (" + test.p_method + ")";
        }
        model.bootstrap_p = model.bootstrap_p || test.p_method == "bootstrap";
    }
    model.log_likelihood = fit.log_likelihood;
    model.quadrature_nodes = fit.quadrature_nodes;
    model.subjects = results.subjects.size();
    model.groups = built.design.groups;
    bool grouped = false;
    for (std::size_t i = 0; i < results.subjects.size(); ++i) {
        // One subject whose group name differs from its own name is enough to call the data
        // grouped.
        grouped = grouped || results.subjects[i].group != results.subjects[i].name;
    }
    model.grouped = grouped;
    for (const model_left_out &left : results.left_out) {
        model.left_out.push_back(left.name);
    }
    model.warnings = fit.warnings;
    if (results.two_stage) {
        model.two_stage =
            report_coefficients(results, results.two_stage->coefficients, results.two_stage->tests);
        model.two_stage_note =
            "Least squares on the subjects' own link-scale estimates, with t intervals and F "
            "tests: " +
            std::to_string(results.two_stage->subjects_used) + " subjects used, " +
            std::to_string(results.two_stage->subjects_dropped) +
            " dropped for want of a finite estimate (no mutant seen).";
    }

    // These intervals do not depend on the covariate, so they are computed once and reused in each
    // panel.
    std::vector<interval> own(profiles.size());
    for (std::size_t i = 0; i < profiles.size(); ++i) {
        own[i] = subject_link_interval(profiles[i], results.level);
    }
    std::vector<std::vector<double>> v;
    // A separate flag, because an empty matrix is also a valid outcome and must not trigger a
    // second attempt. The work is worth sharing: 3 coefficients have 6 pairs, hence 24 cohort
    // likelihoods.
    bool v_made = false;
    // The two-sided normal quantile: level 0.95 looks up 0.975 and gives 1.96.
    const double z = boost::math::quantile(boost::math::normal(), (1 + results.level) / 2);
    for (const numeric_covariate &covariate : built.numeric) {
        report_model_panel panel;
        panel.covariate = covariate.name;
        for (std::size_t i = 0; i < profiles.size(); ++i) {
            const double estimate = profiles[i].estimate();
            // A subject with an infinite estimate has no point value but still carries its
            // interval.
            panel.points.push_back(report_model_point{
                results.subjects[i].name,
                covariate.values[i],
                std::isfinite(estimate) ? std::optional<double>(to_figure(results, estimate))
                                        : std::nullopt,
                {end_to_figure(results, own[i].lower), end_to_figure(results, own[i].upper)}});
        }
        // The curve where the covariate is a main effect and in no interaction.
        bool alone = covariate.column != SIZE_MAX;
        // A curve over one covariate would mislead if its slope depended on another, so a single
        // interaction containing it rules the curve out.
        for (std::size_t j = 0; alone && j < built.columns.size(); ++j) {
            if (built.columns[j].kind != column_kind::interaction) {
                continue;
            }
            const std::string &name = built.design.column_names[j];
            // Compares whole parts between colons, so "age" matches in "age:dose" but not in
            // "dosage:sex". After the last part `from` is one past the size, which ends the loop.
            for (std::size_t from = 0; from <= name.size();) {
                const std::size_t colon = std::min(name.find(':', from), name.size());
                alone = alone && name.substr(from, colon - from) != covariate.name;
                from = colon + 1;
            }
        }
        // The code below indexes coefficients by design column and fitted values by profile, so
        // mismatched sizes leave the panel with points only.
        if (alone && fit.coefficients.size() == built.design.column_names.size() &&
            fit.subjects.size() == profiles.size()) {
            if (!v_made) {
                v = fixed_effects_covariance(profiles, built.design, fit);
                v_made = true;
            }
            const std::size_t jv = covariate.column;
            const double slope = fit.coefficients[jv].estimate;
            // `rest` is the mean fitted link without this covariate's share, which holds the other
            // terms at their average: a fitted -7 at value 50 with slope 0.02 contributes -8.
            double rest = 0;
            std::vector<double> g(fit.coefficients.size(), 0.0);
            for (std::size_t i = 0; i < profiles.size(); ++i) {
                rest += fit.subjects[i].fitted - slope * covariate.values[i];
                for (std::size_t j = 0; j < g.size(); ++j) {
                    // `g` holds the other columns' means; the covariate's own entry stays 0 here
                    // and is set for each curve point.
                    g[j] += j == jv ? 0 : built.design.rows[i][j];
                }
            }
            const double n = static_cast<double>(profiles.size());
            rest /= n;
            for (double &value : g) {
                value /= n;
            }
            double lo = INFINITY;
            double hi = -INFINITY;
            for (const double x : covariate.values) {
                lo = std::min(lo, x);
                hi = std::max(hi, x);
            }
            for (int k = 0; k < CURVE_POINTS; ++k) {
                // Dividing by one less than the number of points makes the curve start at the
                // smallest value and end at the largest: from 20 to 83 the spacing is 1. The
                // multiplication comes first, so the division is not an integer one.
                const double x = lo + (hi - lo) * k / (CURVE_POINTS - 1);
                const double link = slope * x + rest;
                g[jv] = x;
                // The variance of the fitted link at x is g'Vg, so the band shows the uncertainty
                // of the coefficients, not the spread of subjects.
                double variance = 0;
                for (std::size_t a = 0; !v.empty() && a < g.size(); ++a) {
                    for (std::size_t b = 0; b < g.size(); ++b) {
                        variance += g[a] * v[a][b] * g[b];
                    }
                }
                // Without a covariance, or with a negative or NaN variance, the band's values are
                // NaN while the curve itself is kept.
                const double half = v.empty() || !(variance >= 0) ? NAN : z * std::sqrt(variance);
                panel.curve_x.push_back(x);
                panel.curve.push_back(to_figure(results, link));
                // The band is formed on the link scale and then converted, so for a fraction it
                // stays within 0 and 1 and need not be symmetric about the curve.
                panel.band_lower.push_back(to_figure(results, link - half));
                panel.band_upper.push_back(to_figure(results, link + half));
            }
        }
        model.panels.push_back(std::move(panel));
    }
    return render_model_report(model, provenance);
}

} // namespace mutfreq
