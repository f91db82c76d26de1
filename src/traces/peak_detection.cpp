#include "traces/peak_detection.hpp"

#include <algorithm>
#include <cmath>
#include <deque>

namespace mutfreq::traces {
namespace {

// Scans over which the baseline is the running minimum (and then its running mean): a fragment's
// peak is 5 to 20 scans wide on every instrument, the primer peak a few hundred; twice the widest
// fragment peak keeps the baseline under the peaks and still follows the drift of the run.
constexpr std::size_t BASELINE_WINDOW = 51;

// The 7-point quadratic Savitzky-Golay smoothing weights (Savitzky & Golay 1964, table I), over 21.
constexpr double SMOOTHING_WEIGHTS[] = {-2, 3, 6, 7, 6, 3, -2};
constexpr double SMOOTHING_NORM = 21;
constexpr std::size_t SMOOTHING_HALF = 3;

// A peak must stand this many noise deviations above the baseline: the noise is estimated as the
// median absolute first difference over sqrt(2) times 0.6745 (the normal deviate of the quartile),
// so five is a false peak in a few million scans of pure noise.
constexpr double NOISE_FACTOR = 5;
constexpr double MAD_TO_DEVIATION = 1.0 / (0.6745 * 1.4142135623730951);

// A maximum on the flank of a taller peak is a peak of its own only if it rises this share of the
// threshold above the higher of the minima that bound it (noise on a flank does not).
constexpr double MIN_PROMINENCE_SHARE = 0.5;

// Running minimum over a centred window (a monotone queue, one pass).
std::vector<double> running_minimum(const std::vector<double> &x, std::size_t half) {
    const std::size_t n = x.size();
    std::vector<double> out(n);
    std::deque<std::size_t> queue;
    std::size_t next = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t last = std::min(n - 1, i + half);
        for (; next <= last; ++next) {
            while (!queue.empty() && x[queue.back()] >= x[next]) {
                queue.pop_back();
            }
            queue.push_back(next);
        }
        const std::size_t first = i >= half ? i - half : 0;
        while (queue.front() < first) {
            queue.pop_front();
        }
        out[i] = x[queue.front()];
    }
    return out;
}

std::vector<double> running_mean(const std::vector<double> &x, std::size_t half) {
    const std::size_t n = x.size();
    std::vector<double> prefix(n + 1, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        prefix[i + 1] = prefix[i] + x[i];
    }
    std::vector<double> out(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t first = i >= half ? i - half : 0;
        const std::size_t last = std::min(n - 1, i + half);
        out[i] = (prefix[last + 1] - prefix[first]) / static_cast<double>(last + 1 - first);
    }
    return out;
}

double noise_deviation(const std::vector<double> &x) {
    if (x.size() < 3) {
        return 0;
    }
    std::vector<double> steps(x.size() - 1);
    for (std::size_t i = 0; i + 1 < x.size(); ++i) {
        steps[i] = std::fabs(x[i + 1] - x[i]);
    }
    const auto middle = steps.begin() + static_cast<std::ptrdiff_t>(steps.size() / 2);
    std::nth_element(steps.begin(), middle, steps.end());
    return *middle * MAD_TO_DEVIATION;
}

// The apex between scans: its offset from the middle of three values and its height, by the
// parabola through their logarithms (exact for a Gaussian), or through the values where one is
// not positive.
struct apex_fit {
    double offset;
    double height;
};

apex_fit fit_apex(double left, double middle, double right) {
    const bool logs = left > 0 && middle > 0 && right > 0;
    const double a = logs ? std::log(left) : left;
    const double b = logs ? std::log(middle) : middle;
    const double c = logs ? std::log(right) : right;
    const double curvature = a - 2 * b + c;
    if (!(curvature < 0)) {
        return apex_fit{0, middle};
    }
    const double offset = std::clamp(0.5 * (a - c) / curvature, -0.5, 0.5);
    const double top = b - 0.25 * (a - c) * offset;
    return apex_fit{offset, logs ? std::exp(top) : top};
}

} // namespace

std::vector<detected_peak> detect_peaks(const std::vector<std::int32_t> &signal,
                                        const detection_options &options) {
    const std::size_t n = signal.size();
    std::vector<detected_peak> peaks;
    if (n < 2 * SMOOTHING_HALF + 1) {
        return peaks;
    }
    std::vector<double> raw(signal.begin(), signal.end());
    const std::size_t half = BASELINE_WINDOW / 2;
    const std::vector<double> baseline = running_mean(running_minimum(raw, half), half);
    std::vector<double> corrected(n);
    for (std::size_t i = 0; i < n; ++i) {
        corrected[i] = raw[i] - baseline[i];
    }
    std::vector<double> smooth = corrected;
    for (std::size_t i = SMOOTHING_HALF; i + SMOOTHING_HALF < n; ++i) {
        double sum = 0;
        for (std::size_t k = 0; k < 2 * SMOOTHING_HALF + 1; ++k) {
            sum += SMOOTHING_WEIGHTS[k] * corrected[i + k - SMOOTHING_HALF];
        }
        smooth[i] = sum / SMOOTHING_NORM;
    }
    const double least = std::max(options.threshold, NOISE_FACTOR * noise_deviation(corrected));

    std::size_t i = 1;
    while (i + 1 < n) {
        if (!(smooth[i] > smooth[i - 1])) {
            ++i;
            continue;
        }
        // A plateau counts as one maximum at its middle.
        std::size_t plateau_end = i;
        while (plateau_end + 1 < n && smooth[plateau_end + 1] == smooth[i]) {
            ++plateau_end;
        }
        if (plateau_end + 1 >= n || !(smooth[plateau_end + 1] < smooth[i])) {
            i = plateau_end + 1;
            continue;
        }
        const std::size_t top = (i + plateau_end) / 2;
        std::size_t start = i;
        while (start > 0 && smooth[start - 1] < smooth[start]) {
            --start;
        }
        std::size_t end = plateau_end;
        while (end + 1 < n && smooth[end + 1] < smooth[end]) {
            ++end;
        }
        i = plateau_end + 1;
        // The apex on the corrected signal near the smoothed maximum, within the peak's own
        // extent, so that two peaks never share one.
        std::size_t apex = top;
        const std::size_t from = std::max(start, top >= SMOOTHING_HALF ? top - SMOOTHING_HALF : 0);
        const std::size_t to = std::min(end, top + SMOOTHING_HALF);
        for (std::size_t k = from; k <= to; ++k) {
            if (corrected[k] > corrected[apex]) {
                apex = k;
            }
        }
        const double height = corrected[apex];
        const double prominence = smooth[top] - std::max(smooth[start], smooth[end]);
        if (height < least || prominence < MIN_PROMINENCE_SHARE * least ||
            (!peaks.empty() && apex <= peaks.back().apex)) {
            continue;
        }
        detected_peak peak;
        peak.apex = apex;
        peak.scan = static_cast<double>(apex);
        peak.height = height;
        if (apex > 0 && apex + 1 < n) {
            const apex_fit fit =
                fit_apex(corrected[apex - 1], corrected[apex], corrected[apex + 1]);
            peak.scan += fit.offset;
            peak.height = std::max(height, fit.height);
        }
        peak.start = std::min(start, apex);
        peak.end = std::max(end, apex);
        for (std::size_t k = peak.start; k <= peak.end; ++k) {
            peak.area += std::max(0.0, corrected[k]);
            peak.saturated = peak.saturated || signal[k] >= SATURATION_RFU;
        }
        const auto off = std::lower_bound(options.off_scale.begin(), options.off_scale.end(),
                                          static_cast<std::int64_t>(peak.start));
        peak.saturated = peak.saturated ||
                         (off != options.off_scale.end() &&
                          static_cast<std::int64_t>(*off) <= static_cast<std::int64_t>(peak.end));
        peaks.push_back(peak);
    }
    return peaks;
}

} // namespace mutfreq::traces
