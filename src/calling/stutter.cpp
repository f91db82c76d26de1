#include "calling/stutter.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

namespace mutfreq {
namespace {

// The quantile of sorted `values` at `p` by linear interpolation between order statistics
// (Hyndman & Fan 1996, type 7).
double quantile(const std::vector<double> &values, double p) {
    const double at = p * static_cast<double>(values.size() - 1);
    const std::size_t below = static_cast<std::size_t>(std::floor(at));
    const std::size_t above = std::min(below + 1, values.size() - 1);
    return values[below] + (at - static_cast<double>(below)) * (values[above] - values[below]);
}

// The end of the range of `ratios` (step 2), or nothing where they are too few.
std::optional<double> range_end(std::vector<double> ratios, double max_ratio) {
    std::erase_if(ratios, [&](double r) { return !(r > 0 && r <= max_ratio); });
    if (ratios.size() < MIN_STUTTER_RATIOS) {
        return std::nullopt;
    }
    std::sort(ratios.begin(), ratios.end());
    const double q50 = quantile(ratios, 0.5);
    const double q95 = quantile(ratios, 0.95);
    return std::min(max_ratio, q95 * (q95 / q50));
}

void append(stutter_ratios &to, const stutter_ratios &from) {
    to.one.insert(to.one.end(), from.one.begin(), from.one.end());
    to.two.insert(to.two.end(), from.two.begin(), from.two.end());
}

} // namespace

void add_stutter_ratios(const std::vector<sized_peak> &peaks, double repeat_unit, double tolerance,
                        double max_ratio, stutter_ratios &ratios) {
    if (peaks.empty()) {
        return;
    }
    const auto tallest =
        std::max_element(peaks.begin(), peaks.end(), [](const sized_peak &a, const sized_peak &b) {
            return a.height < b.height;
        });
    if (!(tallest->height > 0)) {
        return;
    }
    std::array<double, 2> below{0, 0}; // tallest peak one and two repeats below
    for (const sized_peak &peak : peaks) {
        const double repeats = (peak.size - tallest->size) / repeat_unit;
        const double k = std::round(repeats);
        if (std::fabs(peak.size - tallest->size - k * repeat_unit) > tolerance || k == 0) {
            continue; // off the tallest peak's ladder, or a shoulder of it
        }
        if (k != -1 && k != -2) {
            return; // another allele: the well holds more than one
        }
        double &height = below[k == -1 ? 0 : 1];
        height = std::max(height, peak.height);
    }
    const double one = below[0] / tallest->height;
    const double two = below[1] / tallest->height;
    if (one > max_ratio || two > max_ratio) {
        return; // a second allele one or two repeats below the first
    }
    if (below[0] > 0) {
        ratios.one.push_back(one);
    }
    if (below[1] > 0) {
        ratios.two.push_back(two);
    }
}

std::optional<stutter_range> estimate_stutter_range(const stutter_ratios &ratios,
                                                    double max_ratio) {
    const std::optional<double> one = range_end(ratios.one, max_ratio);
    if (!one) {
        return std::nullopt;
    }
    const std::optional<double> two = range_end(ratios.two, max_ratio);
    return stutter_range{*one, two ? std::min(*two, *one) : *one, ratios.one.size(),
                         stutter_source::run};
}

std::vector<stutter_range> stutter_ranges(const std::vector<stutter_group> &groups,
                                          double max_ratio) {
    stutter_ratios plate;
    std::vector<stutter_ratios> subjects;
    for (const stutter_group &group : groups) {
        if (group.subject >= subjects.size()) {
            subjects.resize(group.subject + 1);
        }
        append(subjects[group.subject], group.ratios);
        append(plate, group.ratios);
    }
    const std::optional<stutter_range> of_plate = estimate_stutter_range(plate, max_ratio);
    std::vector<std::optional<stutter_range>> of_subject(subjects.size());
    std::vector<stutter_range> ranges;
    for (const stutter_group &group : groups) {
        if (std::optional<stutter_range> own = estimate_stutter_range(group.ratios, max_ratio)) {
            ranges.push_back(*own);
            continue;
        }
        std::optional<stutter_range> &pooled = of_subject[group.subject];
        if (!pooled) {
            pooled = estimate_stutter_range(subjects[group.subject], max_ratio);
            if (pooled) {
                pooled->source = stutter_source::subject;
            }
        }
        if (pooled) {
            ranges.push_back(*pooled);
        } else if (of_plate) {
            stutter_range range = *of_plate;
            range.source = stutter_source::plate;
            ranges.push_back(range);
        } else {
            ranges.push_back(stutter_range{max_ratio, max_ratio, 0, stutter_source::bound});
        }
    }
    // The two-repeat range pools on its own (step 3): n-2 stutter is often under the height
    // threshold, so a run that has enough n-1 ratios may still have too few n-2 ones.
    const std::optional<double> plate_two = range_end(plate.two, max_ratio);
    std::vector<std::optional<double>> subject_two(subjects.size());
    std::vector<bool> subject_two_done(subjects.size(), false);
    for (std::size_t g = 0; g < groups.size(); ++g) {
        std::optional<double> two = range_end(groups[g].ratios.two, max_ratio);
        const std::size_t s = groups[g].subject;
        if (!two && !subject_two_done[s]) {
            subject_two[s] = range_end(subjects[s].two, max_ratio);
            subject_two_done[s] = true;
        }
        two = two ? two : subject_two[s] ? subject_two[s] : plate_two;
        ranges[g].two = two ? std::min(*two, ranges[g].one) : ranges[g].one;
    }
    return ranges;
}

std::vector<bool> stutter_peaks(const std::vector<sized_peak> &peaks, double repeat_unit,
                                double tolerance, const stutter_range &range) {
    const std::size_t n = peaks.size();
    // The peaks by size, and over them a tree of the tallest kept peak of each span, so that a
    // well of many peaks is judged in O(n log n): a peak is stutter where the tallest kept peak
    // within the tolerance of one (two) repeats above it is tall enough.
    std::vector<std::size_t> by_size(n);
    std::iota(by_size.begin(), by_size.end(), std::size_t{0});
    std::stable_sort(by_size.begin(), by_size.end(),
                     [&](std::size_t a, std::size_t b) { return peaks[a].size < peaks[b].size; });
    std::vector<double> sizes(n);
    std::vector<std::size_t> rank(n);
    for (std::size_t i = 0; i < n; ++i) {
        sizes[i] = peaks[by_size[i]].size;
        rank[by_size[i]] = i;
    }
    std::vector<double> tallest(2 * n, 0); // leaves at n + rank
    auto keep = [&](std::size_t p) {
        std::size_t at = n + rank[p];
        tallest[at] = peaks[p].height;
        for (at /= 2; at >= 1; at /= 2) {
            tallest[at] = std::max(tallest[2 * at], tallest[2 * at + 1]);
        }
    };
    auto tallest_within = [&](double low, double high) {
        std::size_t from =
            n + static_cast<std::size_t>(std::lower_bound(sizes.begin(), sizes.end(), low) -
                                         sizes.begin());
        std::size_t to =
            n + static_cast<std::size_t>(std::upper_bound(sizes.begin(), sizes.end(), high) -
                                         sizes.begin());
        double best = 0;
        for (; from < to; from /= 2, to /= 2) {
            if (from % 2 == 1) {
                best = std::max(best, tallest[from++]);
            }
            if (to % 2 == 1) {
                best = std::max(best, tallest[--to]);
            }
        }
        return best;
    };

    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return peaks[a].height > peaks[b].height;
    });
    std::vector<bool> stutter(n, false);
    for (const std::size_t p : order) {
        for (int k = 1; k <= 2 && !stutter[p]; ++k) {
            const double centre = peaks[p].size + k * repeat_unit;
            const double above = tallest_within(centre - tolerance, centre + tolerance);
            stutter[p] = above > 0 && peaks[p].height <= (k == 1 ? range.one : range.two) * above;
        }
        if (!stutter[p]) {
            keep(p);
        }
    }
    return stutter;
}

} // namespace mutfreq
