#include "traces/sizing.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace mutfreq::traces {
namespace {

// The primer peak and the free dye: a candidate in the first PRIMER_ZONE of the run's scans
// (those up to the last candidate) taller than PRIMER_RATIO times the median candidate is taken
// for them, and so is every candidate before it. The standard's own fragments are of similar
// heights (within a factor of two or three of each other), the primer front ten to a hundred times
// taller.
constexpr double PRIMER_ZONE = 0.35;
constexpr double PRIMER_RATIO = 4;

// Candidates kept per fragment of the standard (the tallest), and a few more: room for a pull-up
// peak or an unexpected fragment beside every true one.
constexpr std::size_t MAX_CANDIDATES_PER_FRAGMENT = 2;
constexpr std::size_t EXTRA_CANDIDATES = 6;

// A seed's three candidates must be spaced as its three fragments within this share (the
// spacing changes slowly along the run, so consecutive gaps keep their ratio to well within it).
constexpr double SEED_RATIO_TOLERANCE = 0.25;

// Bases per scan that a seed may imply: from the slowest long-read runs to the fastest short
// capillaries, with a wide margin either way.
constexpr double MIN_BASES_PER_SCAN = 0.005;
constexpr double MAX_BASES_PER_SCAN = 2.0;

// A fragment is matched to the nearest candidate within this share of the predicted spacing to
// the fragment before it (far enough for the error of prediction, near enough that an extra peak
// half-way is not taken), and within half the spacing to the fragment after it (nearer that one,
// a candidate is its peak: where a fragment is missing, its neighbour's peak is never taken).
constexpr double EXTEND_TOLERANCE = 0.3;

// A standard is found when at least this share of its fragments (and at least four) is matched:
// a run may lose the first short fragments in the primer peak or the last long ones at its end.
constexpr double MIN_MATCHED_SHARE = 0.6;
constexpr std::size_t MIN_MATCHED = 4;

struct point {
    double scan;
    double size;
};

// The local Southern curve L = (b m + d) / (m - a) through three points, from the linear system
// L m = a L + b m + d (Cramer's rule); nothing where the points are collinear or the curve's pole
// lies within their span.
struct southern_curve {
    double a, b, d;
    double size(double m) const { return (b * m + d) / (m - a); }
    double scan(double size_value) const { return (d + a * size_value) / (size_value - b); }
};

std::optional<southern_curve> southern_through(const point &p, const point &q, const point &r) {
    // Rows (L, m, 1) . (a, b, d) = L m.
    const double m[3][3] = {{p.size, p.scan, 1}, {q.size, q.scan, 1}, {r.size, r.scan, 1}};
    const double rhs[3] = {p.size * p.scan, q.size * q.scan, r.size * r.scan};
    const auto det3 = [](const double x[3][3]) {
        return x[0][0] * (x[1][1] * x[2][2] - x[1][2] * x[2][1]) -
               x[0][1] * (x[1][0] * x[2][2] - x[1][2] * x[2][0]) +
               x[0][2] * (x[1][0] * x[2][1] - x[1][1] * x[2][0]);
    };
    const double det = det3(m);
    const double scale = std::fabs(p.size * p.scan) + std::fabs(r.size * r.scan) + 1;
    if (!(std::fabs(det) > 1e-12 * scale * scale)) {
        return std::nullopt;
    }
    double solution[3];
    for (int column = 0; column < 3; ++column) {
        double replaced[3][3];
        for (int row = 0; row < 3; ++row) {
            for (int k = 0; k < 3; ++k) {
                replaced[row][k] = k == column ? rhs[row] : m[row][k];
            }
        }
        solution[column] = det3(replaced) / det;
    }
    const southern_curve curve{solution[0], solution[1], solution[2]};
    const double low = std::min({p.scan, q.scan, r.scan});
    const double high = std::max({p.scan, q.scan, r.scan});
    if (!std::isfinite(curve.a) || !std::isfinite(curve.b) || !std::isfinite(curve.d) ||
        (curve.a >= low && curve.a <= high)) {
        return std::nullopt;
    }
    return curve;
}

double linear_size(const point &p, const point &q, double scan) {
    return p.size + (q.size - p.size) * (scan - p.scan) / (q.scan - p.scan);
}

// The local Southern size of `scan`, which lies between points k and k + 1: the mean of the
// curves through (k-1, k, k+1) and (k, k+1, k+2) where they exist, else the straight line
// through k and k + 1.
double southern_size(const std::vector<point> &pts, std::size_t k, double scan) {
    double sum = 0;
    int curves = 0;
    const auto add = [&](std::size_t first) {
        if (const auto curve = southern_through(pts[first], pts[first + 1], pts[first + 2])) {
            const double value = curve->size(scan);
            if (std::isfinite(value)) {
                sum += value;
                ++curves;
                return;
            }
        }
        sum += linear_size(pts[k], pts[k + 1], scan);
        ++curves;
    };
    if (k >= 1 && k + 1 < pts.size()) {
        add(k - 1);
    }
    if (k + 2 < pts.size()) {
        add(k);
    }
    if (curves == 0) {
        return linear_size(pts[k], pts[k + 1], scan);
    }
    return sum / curves;
}

// The natural cubic spline through the points (at least two), evaluated at `scan`.
double spline_size(const std::vector<point> &pts, double scan) {
    const std::size_t n = pts.size();
    if (n < 3) {
        return linear_size(pts[0], pts[n - 1], scan);
    }
    // Second derivatives M, M0 = Mn-1 = 0, by the tridiagonal (Thomas) solve.
    std::vector<double> h(n - 1), second(n, 0.0), c(n, 0.0), r(n, 0.0);
    for (std::size_t i = 0; i + 1 < n; ++i) {
        h[i] = pts[i + 1].scan - pts[i].scan;
    }
    for (std::size_t i = 1; i + 1 < n; ++i) {
        const double diag = 2 * (h[i - 1] + h[i]);
        const double rhs = 6 * ((pts[i + 1].size - pts[i].size) / h[i] -
                                (pts[i].size - pts[i - 1].size) / h[i - 1]);
        const double denom = diag - h[i - 1] * c[i - 1];
        c[i] = h[i] / denom;
        r[i] = (rhs - h[i - 1] * r[i - 1]) / denom;
    }
    for (std::size_t i = n - 2; i >= 1; --i) {
        second[i] = r[i] - c[i] * second[i + 1];
    }
    std::size_t k = static_cast<std::size_t>(
        std::upper_bound(pts.begin(), pts.end(), scan,
                         [](double s, const point &p) { return s < p.scan; }) -
        pts.begin());
    k = std::clamp<std::size_t>(k == 0 ? 0 : k - 1, 0, n - 2);
    const double t = (scan - pts[k].scan) / h[k];
    const double u = 1 - t;
    return u * pts[k].size + t * pts[k + 1].size +
           h[k] * h[k] / 6 * ((u * u * u - u) * second[k] + (t * t * t - t) * second[k + 1]);
}

double size_of(const std::vector<point> &pts, sizing_method method, double scan) {
    if (method == sizing_method::cubic) {
        return spline_size(pts, scan);
    }
    std::size_t k = static_cast<std::size_t>(
        std::upper_bound(pts.begin(), pts.end(), scan,
                         [](double s, const point &p) { return s < p.scan; }) -
        pts.begin());
    k = std::clamp<std::size_t>(k == 0 ? 0 : k - 1, 0, pts.size() - 2);
    return southern_size(pts, k, scan);
}

// The scan where the next fragment (of size `size`) is expected, from the three matched fragments
// nearest it (p nearest, then q, then r): on the Southern curve through them where the step to it
// is no longer than their own span (the curve follows the run's curvature, which matters at the
// ends of the standard), else on the straight line through p and q (a curve fixed by three
// close points extrapolates worse than a line over a long gap). Falls back to the line where the
// curve has no valid value or puts the fragment on the wrong side of p.
double predicted_scan(const point &p, const point &q, const point &r, double size) {
    const double linear = p.scan + (size - p.size) * (p.scan - q.scan) / (p.size - q.size);
    const double span = std::max({p.size, q.size, r.size}) - std::min({p.size, q.size, r.size});
    if (std::fabs(size - p.size) <= span) {
        if (const auto curve = southern_through(p, q, r)) {
            const double scan = curve->scan(size);
            if (std::isfinite(scan) && (scan - p.scan) * (linear - p.scan) > 0) {
                return scan;
            }
        }
    }
    return linear;
}

struct match_result {
    std::vector<std::ptrdiff_t> candidate; // per fragment, -1 if missing
    std::size_t matched = 0;
    double squared_residuals = 0;
};

std::vector<point> matched_points(const match_result &match, const std::vector<double> &scans,
                                  const std::vector<double> &sizes) {
    std::vector<point> pts;
    for (std::size_t j = 0; j < sizes.size(); ++j) {
        if (match.candidate[j] >= 0) {
            pts.push_back(point{scans[static_cast<std::size_t>(match.candidate[j])], sizes[j]});
        }
    }
    return pts;
}

// Each point sized from the others (left out in turn), minus its size.
std::vector<double> leave_one_out(const std::vector<point> &pts, sizing_method method) {
    std::vector<double> residuals(pts.size(), 0.0);
    if (pts.size() < 4) {
        return residuals;
    }
    std::vector<point> others;
    for (std::size_t i = 0; i < pts.size(); ++i) {
        others.assign(pts.begin(), pts.end());
        others.erase(others.begin() + static_cast<std::ptrdiff_t>(i));
        residuals[i] = size_of(others, method, pts[i].scan) - pts[i].size;
    }
    return residuals;
}

// Grows a seed (fragments j..j+2 at candidates c..c+2) outwards.
match_result extend(const std::vector<double> &scans, const std::vector<double> &sizes,
                    std::size_t j, std::size_t c) {
    match_result match;
    match.candidate.assign(sizes.size(), -1);
    for (std::size_t k = 0; k < 3; ++k) {
        match.candidate[j + k] = static_cast<std::ptrdiff_t>(c + k);
    }
    // The matched fragments, in order, as a list to take the nearest three from.
    std::vector<std::size_t> fragments = {j, j + 1, j + 2};
    const auto pt = [&](std::size_t fragment) {
        return point{scans[static_cast<std::size_t>(match.candidate[fragment])], sizes[fragment]};
    };
    // Upwards.
    for (std::size_t f = j + 3; f < sizes.size(); ++f) {
        const std::size_t n = fragments.size();
        const point p = pt(fragments[n - 1]), q = pt(fragments[n - 2]), r = pt(fragments[n - 3]);
        const double expected = predicted_scan(p, q, r, sizes[f]);
        const double previous_expected =
            f - 1 == fragments.back() ? p.scan : predicted_scan(p, q, r, sizes[f - 1]);
        double window = EXTEND_TOLERANCE * std::fabs(expected - previous_expected);
        if (f + 1 < sizes.size()) {
            window =
                std::min(window, 0.5 * std::fabs(predicted_scan(p, q, r, sizes[f + 1]) - expected));
        }
        std::ptrdiff_t best = -1;
        for (std::size_t i = static_cast<std::size_t>(match.candidate[fragments.back()]) + 1;
             i < scans.size(); ++i) {
            if (scans[i] > expected + window) {
                break;
            }
            if (std::fabs(scans[i] - expected) <= window &&
                (best < 0 || std::fabs(scans[i] - expected) <
                                 std::fabs(scans[static_cast<std::size_t>(best)] - expected))) {
                best = static_cast<std::ptrdiff_t>(i);
            }
        }
        if (best >= 0) {
            match.candidate[f] = best;
            fragments.push_back(f);
        }
    }
    // Downwards.
    for (std::size_t f = j; f-- > 0;) {
        const point p = pt(fragments[0]), q = pt(fragments[1]), r = pt(fragments[2]);
        const double expected = predicted_scan(p, q, r, sizes[f]);
        const double previous_expected =
            f + 1 == fragments.front() ? p.scan : predicted_scan(p, q, r, sizes[f + 1]);
        double window = EXTEND_TOLERANCE * std::fabs(expected - previous_expected);
        if (f > 0) {
            window =
                std::min(window, 0.5 * std::fabs(expected - predicted_scan(p, q, r, sizes[f - 1])));
        }
        std::ptrdiff_t best = -1;
        for (std::size_t i = static_cast<std::size_t>(match.candidate[fragments.front()]);
             i-- > 0;) {
            if (scans[i] < expected - window) {
                break;
            }
            if (std::fabs(scans[i] - expected) <= window &&
                (best < 0 || std::fabs(scans[i] - expected) <
                                 std::fabs(scans[static_cast<std::size_t>(best)] - expected))) {
                best = static_cast<std::ptrdiff_t>(i);
            }
        }
        if (best >= 0) {
            match.candidate[f] = best;
            fragments.insert(fragments.begin(), f);
        }
    }
    match.matched = fragments.size();
    return match;
}

} // namespace

ladder_fit fit_ladder(const std::vector<detected_peak> &peaks, const std::vector<double> &sizes,
                      sizing_method method) {
    ladder_fit fit;
    fit.method = method;
    fit.expected = sizes.size();
    const std::size_t least = std::max(
        MIN_MATCHED,
        static_cast<std::size_t>(std::ceil(MIN_MATCHED_SHARE * static_cast<double>(sizes.size()))));
    // Candidates: after the primer peak, the tallest ones, in scan order.
    std::vector<detected_peak> candidates = peaks;
    if (!candidates.empty()) {
        std::vector<double> heights;
        for (const detected_peak &peak : candidates) {
            heights.push_back(peak.height);
        }
        const auto middle = heights.begin() + static_cast<std::ptrdiff_t>(heights.size() / 2);
        std::nth_element(heights.begin(), middle, heights.end());
        const double median = *middle;
        const double zone_end = PRIMER_ZONE * candidates.back().scan;
        std::size_t first = 0;
        for (std::size_t i = 0; i < candidates.size() && candidates[i].scan < zone_end; ++i) {
            if (candidates[i].height > PRIMER_RATIO * median) {
                first = i + 1;
            }
        }
        candidates.erase(candidates.begin(),
                         candidates.begin() + static_cast<std::ptrdiff_t>(first));
    }
    const std::size_t keep = MAX_CANDIDATES_PER_FRAGMENT * sizes.size() + EXTRA_CANDIDATES;
    if (candidates.size() > keep) {
        std::stable_sort(
            candidates.begin(), candidates.end(),
            [](const detected_peak &a, const detected_peak &b) { return a.height > b.height; });
        candidates.resize(keep);
        std::sort(candidates.begin(), candidates.end(),
                  [](const detected_peak &a, const detected_peak &b) { return a.scan < b.scan; });
    }
    if (sizes.size() < 3 || candidates.size() < least) {
        fit.status = ladder_status::too_few_peaks;
        return fit;
    }
    std::vector<double> scans;
    for (const detected_peak &peak : candidates) {
        scans.push_back(peak.scan);
    }

    match_result best;
    for (std::size_t c = 0; c + 2 < scans.size(); ++c) {
        const double gap1 = scans[c + 1] - scans[c];
        const double gap2 = scans[c + 2] - scans[c + 1];
        if (!(gap1 > 0 && gap2 > 0)) {
            continue;
        }
        for (std::size_t j = 0; j + 2 < sizes.size(); ++j) {
            const double ratio =
                (gap1 / gap2) / ((sizes[j + 1] - sizes[j]) / (sizes[j + 2] - sizes[j + 1]));
            const double per_scan = (sizes[j + 2] - sizes[j]) / (gap1 + gap2);
            if (std::fabs(std::log(ratio)) > std::log1p(SEED_RATIO_TOLERANCE) ||
                per_scan < MIN_BASES_PER_SCAN || per_scan > MAX_BASES_PER_SCAN) {
                continue;
            }
            match_result match = extend(scans, sizes, j, c);
            if (match.matched < best.matched) {
                continue;
            }
            const std::vector<point> pts = matched_points(match, scans, sizes);
            for (const double residual : leave_one_out(pts, method)) {
                match.squared_residuals += residual * residual;
            }
            if (match.matched > best.matched || match.squared_residuals < best.squared_residuals) {
                best = std::move(match);
            }
        }
    }
    if (best.matched < least) {
        fit.status = ladder_status::not_matched;
        return fit;
    }
    const std::vector<point> pts = matched_points(best, scans, sizes);
    const std::vector<double> residuals = leave_one_out(pts, method);
    double squares = 0;
    std::size_t p = 0;
    for (std::size_t j = 0; j < sizes.size(); ++j) {
        if (best.candidate[j] < 0) {
            continue;
        }
        const detected_peak &peak = candidates[static_cast<std::size_t>(best.candidate[j])];
        fit.points.push_back(ladder_point{peak.scan, sizes[j], residuals[p], peak.height});
        fit.max_residual = std::max(fit.max_residual, std::fabs(residuals[p]));
        squares += residuals[p] * residuals[p];
        ++p;
    }
    fit.rms_residual = std::sqrt(squares / static_cast<double>(fit.points.size()));
    fit.status = ladder_status::found;
    return fit;
}

std::optional<double> size_at(const ladder_fit &fit, double scan) {
    if (fit.status != ladder_status::found || fit.points.size() < 2 ||
        !(scan >= fit.points.front().scan && scan <= fit.points.back().scan)) {
        return std::nullopt;
    }
    std::vector<point> pts;
    pts.reserve(fit.points.size());
    for (const ladder_point &p : fit.points) {
        pts.push_back(point{p.scan, p.size});
    }
    return size_of(pts, fit.method, scan);
}

} // namespace mutfreq::traces
