/*
 * Turns sized peaks into alleles well by well and counts, per subject, in how many wells of each
 * run and ge an allele was seen. Sheet rows become wells, peaks join them by sample name, and each
 * peak carries a fate that starts as called: low peaks and stutter lose it first, then binning
 * gives alleles to the rest. With a repeat unit, bins lie whole repeats from the progenitors
 * measured in each run; without one, they are clusters of limited width. The steps share the
 * well_calls being filled, so their order matters.
 */
#include "tables/well_calls.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <unordered_map>

#include "support/limits.hpp"
#include "tables/cell_values.hpp"

namespace mutfreq {
namespace {

// Peaks named one by one in a note; the rest are counted, and --wells-out lists them all.
constexpr std::size_t NOTE_PEAKS = 5;

// A measured spacing of repeats outside this share of the repeat unit means the two clusters
// taken for the progenitors are not the progenitors of the sheet (or the sizing failed); the run
// is then binned with the repeat unit itself.
constexpr double MIN_SCALE = 0.5;
constexpr double MAX_SCALE = 2.0;

struct cluster {
    double position;   // median size
    std::size_t wells; // distinct wells with a peak in it
};

// Clusters of (size, well) sorted by size: neighbours closer than `gap` join.
std::vector<cluster> clusters_of(std::vector<std::pair<double, std::size_t>> entries, double gap) {
    // Joining goes from neighbour to neighbour, so a cluster may be wider than gap: with a gap of
    // 1, sizes 100, 100.8 and 101.6 form one cluster.
    std::sort(entries.begin(), entries.end());
    std::vector<cluster> clusters;
    std::size_t start = 0;
    // i runs one past the last entry, which closes the last cluster; the bound is tested before
    // entries[i] is read.
    for (std::size_t i = 1; i <= entries.size(); ++i) {
        if (i < entries.size() && entries[i].first - entries[i - 1].first <= gap) {
            continue;
        }
        std::set<std::size_t> wells;
        for (std::size_t j = start; j < i; ++j) {
            wells.insert(entries[j].second);
        }
        const std::size_t n = i - start;
        const double median =
            n % 2 == 1 ? entries[start + n / 2].first
                       : (entries[start + n / 2 - 1].first + entries[start + n / 2].first) / 2;
        clusters.push_back(cluster{median, wells.size()});
        start = i;
    }
    if (entries.empty()) {
        clusters.clear();
    }
    return clusters;
}

// Most wells first; of equal wells the smaller size first.
void rank_clusters(std::vector<cluster> &clusters) {
    std::sort(clusters.begin(), clusters.end(), [](const cluster &a, const cluster &b) {
        return a.wells != b.wells ? a.wells > b.wells : a.position < b.position;
    });
}

// The rule for progenitors not given in the sheet: the bin seen in the most wells is one; the
// runner-up is the other if it is seen in at least SECOND_PROGENITOR_SHARE of the leader's wells.
// (leader, runner-up) well counts summed over the runs; the number of progenitor sizes, 1 or 2.
int choose_progenitor_count(std::size_t leader_wells, std::size_t runner_up_wells) {
    // The test for zero comes first, because with no peaks at all 0 >= 0 would hold and give two
    // progenitors.
    return runner_up_wells > 0 && static_cast<double>(runner_up_wells) >=
                                      SECOND_PROGENITOR_SHARE * static_cast<double>(leader_wells)
               ? 2
               : 1;
}

// Sizes far outside any allele's (a size of 1e300 in a broken table) become 0, which no allele has,
// rather than a conversion out of range.
std::int32_t rounded(double value) {
    // The negated comparison also catches NaN, for which the comparison is false. 2e9 lies below
    // the int32_t maximum of 2147483647, and halves round away from zero, 150.5 to 151.
    if (!(std::fabs(value) < 2e9)) {
        return 0;
    }
    return static_cast<std::int32_t>(std::lround(value));
}

std::string size_text(double size) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", size);
    return text;
}

// A threshold as given: "50", "25", "12.5".
std::string shortest(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

// Scratch data kept beside each subject_calls: run() adds to both lists together, so one index
// serves both.
struct subject_work {
    std::vector<std::size_t> wells; // indices into calls.wells
    std::optional<std::array<std::int32_t, 2>> sheet_progenitors;
    std::int64_t progenitors_line = 0;
};

// Holds references to its three arguments, which must outlive it. The counters and the result
// lists are not reset, so an object is good for one run.
class caller {
public:
    caller(const peak_input &input, const calling_options &options, well_calls &calls)
        : input_(input), options_(options), calls_(calls) {}

    void run();

private:
    void estimate_stutter();
    void apply_thresholds(well_call &well, const stutter_range *stutter);
    // Both binning methods return false after reporting that no progenitors could be found; the
    // subject is then left untallied.
    bool bin_by_ladder(subject_calls &subject, const subject_work &work);
    bool bin_by_clusters(subject_calls &subject, const subject_work &work);
    void tally(subject_calls &subject);
    std::string stutter_note() const;
    // The first MAX_LISTED_PROBLEMS problems, then one line saying that more were found.
    void problem(std::int64_t line, std::string message) {
        // The name is that of input_.files[0], so the line passed in must be one of that file;
        // callers pass lines of sheet rows.
        const std::string file = input_.files.empty() ? "" : input_.files[0].name;
        // The closing note itself makes the list one longer, 21 with a limit of 20, so that
        // neither branch is taken again.
        if (calls_.problems.size() < MAX_LISTED_PROBLEMS) {
            calls_.problems.push_back(input_problem{file, line, std::move(message)});
        } else if (calls_.problems.size() == MAX_LISTED_PROBLEMS) {
            calls_.problems.push_back(input_problem{file, 0,
                                                    "more problems were found; the first " +
                                                        std::to_string(MAX_LISTED_PROBLEMS) +
                                                        " are listed above"});
        }
    }
    const std::string &run_of(const well_call &well) const {
        return input_.sheet[well.sheet_row].run;
    }

    const peak_input &input_;
    const calling_options &options_;
    well_calls &calls_;
    std::vector<std::string> off_ladder_notes_;
    std::size_t off_ladder_ = 0;
    std::size_t dropped_height_ = 0;
    std::size_t dropped_stutter_ = 0;
    std::size_t dropped_relative_ = 0;
    // Ladder binning: for each well, its (subject, run) in calls_.subjects[s].stutter.
    std::vector<std::pair<std::size_t, std::size_t>> stutter_of_well_;
};

// A tolerance of zero or less stands for the default, which grows with the repeat unit.
double ladder_tolerance(const calling_options &options) {
    return options.tolerance > 0 ? options.tolerance
                                 : DEFAULT_TOLERANCE_REPEATS * options.repeat_unit;
}

// The peaks of a well at or above the height threshold, with their indices into well.peaks.
std::vector<sized_peak> weighed_peaks(const peak_input &input, const well_call &well,
                                      double min_height, std::vector<std::size_t> *indices) {
    // A peak without a height is left out, since no ratio can be formed with it. The two lists
    // stay in step: the i-th index belongs to the i-th peak returned.
    std::vector<sized_peak> peaks;
    for (std::size_t i = 0; i < well.peaks.size(); ++i) {
        const peak_row &row = input.peaks[well.peaks[i].peak];
        if (row.height && *row.height >= min_height && well.peaks[i].fate == peak_fate::called) {
            peaks.push_back(sized_peak{row.size, *row.height});
            if (indices != nullptr) {
                indices->push_back(i);
            }
        }
    }
    return peaks;
}

// The stutter ranges of every subject and run, from the ratios of their wells holding one allele.
void caller::estimate_stutter() {
    // Has to run while the fates are untouched, after the peaks are attached and before
    // apply_thresholds, whose range is looked up through stutter_of_well_. Blank wells are placed
    // too, so that this lookup works for them as well.
    const double tolerance = ladder_tolerance(options_);
    std::vector<stutter_group> groups;
    std::vector<std::pair<std::size_t, std::size_t>> group_place; // (subject, index in stutter)
    stutter_of_well_.assign(calls_.wells.size(), {SIZE_MAX, SIZE_MAX});
    for (std::size_t s = 0; s < calls_.subjects.size(); ++s) {
        subject_calls &subject = calls_.subjects[s];
        // The groups of one subject lie next to each other in the flat list. If the first subject
        // has two runs, the second starts at 2, and its run r = 1 is groups[3].
        const std::size_t first_group = groups.size();
        for (const std::size_t w : subject.wells) {
            const well_call &well = calls_.wells[w];
            std::size_t r = 0;
            // Stutter is grouped by run alone, so wells of one run with different ge share a
            // range, unlike the groups that tally counts in.
            while (r < subject.stutter.size() && subject.stutter[r].run != run_of(well)) {
                ++r;
            }
            if (r == subject.stutter.size()) {
                subject.stutter.push_back(run_stutter{run_of(well), {}});
                groups.push_back(stutter_group{s, {}});
                group_place.push_back({s, r});
            }
            stutter_of_well_[w] = {s, r};
            add_stutter_ratios(weighed_peaks(input_, well, options_.min_height, nullptr),
                               options_.repeat_unit, tolerance, options_.max_stutter_ratio,
                               groups[first_group + r].ratios);
        }
    }
    // Computed in one call over the whole plate, because a range may come from the subject's runs
    // or from the plate instead of the run itself. ranges[g] belongs to groups[g].
    const std::vector<stutter_range> ranges = stutter_ranges(groups, options_.max_stutter_ratio);
    for (std::size_t g = 0; g < groups.size(); ++g) {
        calls_.subjects[group_place[g].first].stutter[group_place[g].second].range = ranges[g];
    }
}

// Three passes whose order counts: the height floor, stutter, then the share of the tallest peak
// left. A peak without a height passes through each of them and stays called.
void caller::apply_thresholds(well_call &well, const stutter_range *stutter) {
    for (called_peak &peak : well.peaks) {
        const std::optional<double> &height = input_.peaks[peak.peak].height;
        if (height && *height < options_.min_height) {
            peak.fate = peak_fate::below_height;
            ++dropped_height_;
        }
    }
    // Stutter before the relative rule, so that a well's stutter never sets its tallest peak and
    // a peak is dropped as stutter wherever its position says so.
    if (stutter != nullptr) {
        std::vector<std::size_t> indices;
        const std::vector<sized_peak> peaks =
            weighed_peaks(input_, well, options_.min_height, &indices);
        const std::vector<bool> is_stutter =
            stutter_peaks(peaks, options_.repeat_unit, ladder_tolerance(options_), *stutter);
        for (std::size_t i = 0; i < peaks.size(); ++i) {
            if (is_stutter[i]) {
                well.peaks[indices[i]].fate = peak_fate::stutter;
                ++dropped_stutter_;
            }
        }
    }
    // Stays 0 when no remaining peak has a height, and then nothing is dropped below. With a
    // tallest peak of 1000 and a share of 0.2, a peak of 200 is kept and one of 199 goes.
    double tallest = 0;
    for (const called_peak &peak : well.peaks) {
        const std::optional<double> &height = input_.peaks[peak.peak].height;
        if (peak.fate == peak_fate::called && height) {
            tallest = std::max(tallest, *height);
        }
    }
    const double relative = min_relative_height_of(options_);
    for (called_peak &peak : well.peaks) {
        const std::optional<double> &height = input_.peaks[peak.peak].height;
        if (peak.fate == peak_fate::called && height && *height < relative * tallest) {
            peak.fate = peak_fate::below_relative_height;
            ++dropped_relative_;
        }
    }
}

// Ranges named in the stutter note; the rest are counted.
constexpr std::size_t NOTE_RANGES = 8;

std::string caller::stutter_note() const {
    std::string listed;
    std::size_t count = 0;
    for (const subject_calls &subject : calls_.subjects) {
        for (const run_stutter &run : subject.stutter) {
            // The loop continues rather than breaks, so that count reaches the full number: with
            // 11 runs, 8 are listed and the text ends in "and 3 more".
            if (++count > NOTE_RANGES) {
                continue;
            }
            const stutter_range &r = run.range;
            char figures[64];
            std::snprintf(figures, sizeof figures, "%.3g/%.3g", r.one, r.two);
            const std::string wells = std::to_string(r.ratios) + " wells";
            listed += (listed.empty() ? "" : ", ") + subject.name + " " + run.run + " " + figures +
                      " (" +
                      (r.source == stutter_source::run       ? wells
                       : r.source == stutter_source::subject ? "the subject's runs, " + wells
                       : r.source == stutter_source::plate   ? "the plate, " + wells
                                                             : std::string("the bound: too few "
                                                                             "wells with stutter")) +
                      ")";
        }
    }
    if (count > NOTE_RANGES) {
        listed += ", and " + std::to_string(count - NOTE_RANGES) + " more";
    }
    return "stutter ranges (the largest height ratio to its allele of a peak one/two repeats "
           "below it, from the wells holding one allele, at most " +
           shortest(options_.max_stutter_ratio) + "): " + listed;
}

// Each run is measured on its own: its most-seen clusters are taken as where the progenitors lie
// in that run, and peaks are placed whole repeats from them. Alleles are named from the nominal
// sizes in subject.progenitors, so a shift in sizing between measured runs does not split an
// allele.
bool caller::bin_by_ladder(subject_calls &subject, const subject_work &work) {
    const double unit = options_.repeat_unit;
    const double tolerance = ladder_tolerance(options_);

    // The runs of the subject and their clusters, from the wells that are not blank.
    std::vector<std::string> runs;
    std::map<std::string, std::vector<std::pair<double, std::size_t>>> entries;
    for (const std::size_t w : work.wells) {
        const well_call &well = calls_.wells[w];
        if (std::find(runs.begin(), runs.end(), run_of(well)) == runs.end()) {
            runs.push_back(run_of(well));
        }
        // Skipped after the run has been noted: blank wells have no say in the clusters, but their
        // peaks are binned further down.
        if (well.blank) {
            continue;
        }
        for (const called_peak &peak : well.peaks) {
            if (peak.fate == peak_fate::called) {
                entries[run_of(well)].push_back({input_.peaks[peak.peak].size, w});
            }
        }
    }
    std::map<std::string, std::vector<cluster>> ranked;
    std::size_t leader = 0;
    std::size_t runner_up = 0;
    for (const std::string &run : runs) {
        ranked[run] = clusters_of(entries[run], tolerance);
        rank_clusters(ranked[run]);
        // The sums add each run's first and second cluster whatever their sizes. Runs with 10 and
        // 4 wells and with 8 and 6 give 18 against 10.
        leader += ranked[run].empty() ? 0 : ranked[run][0].wells;
        runner_up += ranked[run].size() < 2 ? 0 : ranked[run][1].wells;
    }

    int count = 0;
    if (work.sheet_progenitors) {
        std::array<std::int32_t, 2> p = *work.sheet_progenitors;
        std::sort(p.begin(), p.end());
        subject.progenitors = p;
        count = p[0] == p[1] ? 1 : 2;
    } else {
        count = choose_progenitor_count(leader, runner_up);
    }

    // The measured progenitors of each run: its `count` most-seen clusters, in increasing size.
    std::map<std::string, std::array<double, 2>> anchors;
    std::string reference;
    std::size_t reference_wells = 0;
    for (const std::string &run : runs) {
        const std::vector<cluster> &c = ranked[run];
        if (c.size() < static_cast<std::size_t>(count)) {
            continue;
        }
        // With count 1 both entries are the same cluster. Sorting pairs the smaller position with
        // the smaller nominal size, as the progenitors are in increasing order too.
        std::array<double, 2> m{c[0].position, c[count - 1].position};
        std::sort(m.begin(), m.end());
        anchors[run] = m;
        const std::size_t wells = c[0].wells + (count == 2 ? c[1].wells : 0);
        // The run with the most wells behind its progenitors supplies the nominal sizes when the
        // sheet gives none; on a tie the earlier run in the sheet stays.
        if (wells > reference_wells) {
            reference_wells = wells;
            reference = run;
        }
    }
    if (anchors.empty()) {
        if (!work.sheet_progenitors) {
            problem(input_.sheet[calls_.wells[work.wells.front()].sheet_row].line,
                    "subject " + quote_for_message(subject.name) +
                        ": no peak in any of its wells to find its progenitors by; give them in "
                        "the sheet's progenitors column");
            return false;
        }
    } else if (!work.sheet_progenitors) {
        const std::array<double, 2> &m = anchors[reference];
        subject.progenitors = {rounded(m[0]), rounded(m[1])};
        // Close clusters can round to one size, as 149.8 and 150.2 do. With count at 1, binning
        // then measures from m[0] alone.
        if (subject.progenitors[0] == subject.progenitors[1]) {
            count = 1;
        }
    }
    // A run without its own progenitors (no peaks, or fewer clusters than progenitors) is
    // binned at the mean of the others'.
    std::array<double, 2> mean{0, 0};
    for (const auto &[run, m] : anchors) {
        mean[0] += m[0] / static_cast<double>(anchors.size());
        mean[1] += m[1] / static_cast<double>(anchors.size());
    }

    const std::array<std::int32_t, 2> p = subject.progenitors;
    for (const std::size_t w : work.wells) {
        well_call &well = calls_.wells[w];
        const bool own = anchors.contains(run_of(well));
        if (!own && anchors.empty()) {
            for (called_peak &peak : well.peaks) {
                if (peak.fate == peak_fate::called) {
                    peak.fate = peak_fate::off_ladder;
                }
            }
            continue;
        }
        const std::array<double, 2> m = own ? anchors.at(run_of(well)) : mean;
        // Ratio of measured to nominal distance between the progenitors. For nominal 150 and 180
        // measured at 149.6 and 178.4 it is 28.8 / 30 = 0.96, so a repeat of 3 is 2.88 wide in
        // this run. One progenitor gives no distance to measure, hence 1.
        double scale = p[1] != p[0] ? (m[1] - m[0]) / (p[1] - p[0]) : 1.0;
        if (!(scale >= MIN_SCALE && scale <= MAX_SCALE)) {
            scale = 1.0;
        }
        for (called_peak &peak : well.peaks) {
            if (peak.fate != peak_fate::called) {
                continue;
            }
            const double size = input_.peaks[peak.peak].size;
            double best = INFINITY;
            std::int32_t allele = 0;
            std::int32_t nominal = 0;
            // Counts repeats from each progenitor and keeps the nearer grid point. With p[0] =
            // 150, m[0] = 149.6, a unit of 3 and a step of 2.88, a peak at 155.4 lies 2.01 steps
            // up, so k = 2, the distance is 0.04 and the allele 150 + 2 * 3 = 156.
            for (int a = 0; a < count; ++a) {
                const double step = scale * unit;
                const double k = std::round((size - m[a]) / step);
                const double distance = std::fabs(size - (m[a] + k * step));
                const double bin = p[a] + k * unit;
                // The strict comparison leaves a tie with the smaller progenitor, and the bound
                // keeps the conversion to int32_t in range.
                if (distance < best && std::fabs(bin) < 2e9) {
                    best = distance;
                    allele = static_cast<std::int32_t>(bin);
                    // The size carried over to the nominal scale without snapping to a repeat: at
                    // a scale of 0.96, 157 becomes 150 + 7.4 / 0.96, rounded to 158. It serves
                    // off-ladder peaks that are kept.
                    nominal = rounded(p[a] + (size - m[a]) / scale);
                }
            }
            // best is still infinite if no bin was in range, which fails here too. Alleles start
            // at 1 because 0 marks a peak without one.
            if (best <= tolerance && allele >= 1) {
                peak.allele = allele;
            } else {
                peak.fate = peak_fate::off_ladder;
                ++off_ladder_;
                if (off_ladder_notes_.size() < NOTE_PEAKS) {
                    const peak_row &row = input_.peaks[peak.peak];
                    off_ladder_notes_.push_back(input_.files[row.file].name + ":" +
                                                std::to_string(row.line) + " (" + row.sample +
                                                ", " + size_text(size) + " bp)");
                }
                // The fate remains off_ladder, yet the nonzero allele is enough for tally to count
                // the peak.
                if (options_.keep_off_ladder && nominal >= 1) {
                    peak.allele = nominal;
                }
            }
        }
    }
    return true;
}

// Pools the peaks of the subject's wells across its runs, so sizes are compared as they stand,
// with no correction per run. Blank wells help to shape the bins but do not vote for progenitors.
bool caller::bin_by_clusters(subject_calls &subject, const subject_work &work) {
    std::vector<std::pair<double, std::size_t>> sizes; // (size, index into the list below)
    // These pointers lead into the wells' peak lists, which must not grow or move while they are
    // in use.
    std::vector<called_peak *> peaks;
    std::vector<std::size_t> peak_well;
    for (const std::size_t w : work.wells) {
        for (called_peak &peak : calls_.wells[w].peaks) {
            if (peak.fate == peak_fate::called) {
                sizes.push_back({input_.peaks[peak.peak].size, peaks.size()});
                peaks.push_back(&peak);
                peak_well.push_back(w);
            }
        }
    }
    std::sort(sizes.begin(), sizes.end());
    std::map<std::int32_t, std::set<std::size_t>> wells_of; // allele -> non-blank wells
    for (std::size_t start = 0; start < sizes.size();) {
        std::size_t end = start;
        // Width is measured from the first size of the bin, not between neighbours: with a width
        // of 1, sizes 100, 100.6 and 101.2 give a bin of two and a new one. bin_width must not be
        // negative, or the first entry would fall outside its own bin and start would not advance.
        while (end < sizes.size() && sizes[end].first - sizes[start].first <= options_.bin_width) {
            ++end;
        }
        const std::size_t n = end - start;
        const double median =
            n % 2 == 1 ? sizes[start + n / 2].first
                       : (sizes[start + n / 2 - 1].first + sizes[start + n / 2].first) / 2;
        // Kept at 1 or more because 0 means no allele. Two bins with medians 99.6 and 100.4 both
        // become allele 100, and wells_of merges them.
        const std::int32_t allele = std::max(1, rounded(median));
        for (std::size_t i = start; i < end; ++i) {
            peaks[sizes[i].second]->allele = allele;
            const std::size_t w = peak_well[sizes[i].second];
            if (!calls_.wells[w].blank) {
                wells_of[allele].insert(w);
            }
        }
        start = end;
    }
    if (work.sheet_progenitors) {
        subject.progenitors = *work.sheet_progenitors;
        return true;
    }
    std::vector<std::pair<std::size_t, std::int32_t>> ranking; // (wells, allele)
    for (const auto &[allele, wells] : wells_of) {
        ranking.push_back({wells.size(), allele});
    }
    std::sort(ranking.begin(), ranking.end(), [](const auto &a, const auto &b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    if (ranking.empty()) {
        problem(input_.sheet[calls_.wells[work.wells.front()].sheet_row].line,
                "subject " + quote_for_message(subject.name) +
                    ": no peak in any of its wells to find its progenitors by; give them in the "
                    "sheet's progenitors column");
        return false;
    }
    const int count =
        choose_progenitor_count(ranking[0].first, ranking.size() > 1 ? ranking[1].first : 0);
    // With count 1 the leader is entered twice, which is how one progenitor size is recorded.
    subject.progenitors = {ranking[0].second, ranking[count - 1].second};
    std::sort(subject.progenitors.begin(), subject.progenitors.end());
    return true;
}

void caller::tally(subject_calls &subject) {
    // Two passes are needed, since the row of an allele in seen is known once the alleles of the
    // non-blank wells are gathered. Progenitors go in first, so that one seen in no well still has
    // a row of zeros.
    std::set<std::int32_t> alleles(subject.progenitors.begin(), subject.progenitors.end());
    for (const std::size_t w : subject.wells) {
        well_call &well = calls_.wells[w];
        // A set, so two peaks of one allele in a well count as one well. Its order also leaves
        // well.alleles sorted, which the binary search in run() relies on.
        std::set<std::int32_t> in_well;
        for (const called_peak &peak : well.peaks) {
            if (peak.allele != 0) {
                in_well.insert(peak.allele);
            }
        }
        well.alleles.assign(in_well.begin(), in_well.end());
        if (!well.blank) {
            alleles.insert(in_well.begin(), in_well.end());
        }
    }
    subject.alleles.assign(alleles.begin(), alleles.end());
    subject.seen.assign(subject.alleles.size(), std::vector<std::int32_t>(subject.groups.size()));
    for (const std::size_t w : subject.wells) {
        const well_call &well = calls_.wells[w];
        // Needed for more than the count: the group of a blank well is SIZE_MAX and must not be
        // used as an index.
        if (well.blank) {
            continue;
        }
        for (const std::int32_t allele : well.alleles) {
            // Finds an exact match, because the first pass put each allele of a non-blank well in
            // the list. With alleles 150, 153 and 180, allele 153 is row 1.
            const auto at =
                std::lower_bound(subject.alleles.begin(), subject.alleles.end(), allele);
            ++subject.seen[static_cast<std::size_t>(at - subject.alleles.begin())][well.group];
        }
    }
}

// Builds subjects and wells from the sheet, attaches the peaks, estimates stutter while no peak
// has been dropped, applies the thresholds and then bins and tallies subject by subject. The notes
// on stutter, dropped and off-ladder peaks come last because they report totals.
void caller::run() {
    std::unordered_map<std::string, std::size_t> row_of_sample;
    std::unordered_map<std::string, std::size_t> subject_of_name;
    std::vector<subject_work> work;
    for (std::size_t r = 0; r < input_.sheet.size(); ++r) {
        const sheet_row &row = input_.sheet[r];
        // emplace keeps the first row of a sample name, so peaks of a repeated name would go to
        // that row.
        row_of_sample.emplace(row.sample, r);
        auto [it, fresh] = subject_of_name.emplace(row.subject, calls_.subjects.size());
        if (fresh) {
            calls_.subjects.push_back(
                subject_calls{row.subject, {0, 0}, false, {}, {}, {}, {}, {}});
            work.emplace_back();
        }
        subject_calls &subject = calls_.subjects[it->second];
        subject_work &subject_work = work[it->second];
        if (row.progenitors) {
            std::array<std::int32_t, 2> sorted = *row.progenitors;
            std::sort(sorted.begin(), sorted.end());
            if (!subject_work.sheet_progenitors) {
                subject_work.sheet_progenitors = sorted;
                subject_work.progenitors_line = row.line;
            } else if (*subject_work.sheet_progenitors != sorted) {
                problem(row.line, "the progenitors of subject " + quote_for_message(row.subject) +
                                      " differ from those on line " +
                                      std::to_string(subject_work.progenitors_line));
            }
        }
        // A ge of 0 makes the well blank; its group stays at SIZE_MAX, since blank wells belong to
        // none.
        well_call well{r, it->second, SIZE_MAX, row.ge == 0, {}, {}};
        if (!well.blank) {
            std::size_t g = 0;
            // A group is one pair of run and ge, compared exactly: run A at two ge values fills
            // two groups and counts twice towards MAX_RUNS.
            while (g < subject.groups.size() &&
                   !(subject.groups[g].run == row.run && subject.groups[g].ge == row.ge)) {
                ++g;
            }
            if (g == subject.groups.size()) {
                if (subject.groups.size() == static_cast<std::size_t>(MAX_RUNS)) {
                    problem(row.line, "subject " + quote_for_message(row.subject) +
                                          " has more than " + std::to_string(MAX_RUNS) +
                                          " runs (a run is the wells of one run and one ge)");
                    // The row gets no well, so well_of_row keeps SIZE_MAX for it and its peaks are
                    // passed over below.
                    continue;
                }
                subject.groups.push_back(well_group{row.run, row.ge, 0});
            }
            ++subject.groups[g].wells;
            well.group = g;
        }
        subject.wells.push_back(calls_.wells.size());
        subject_work.wells.push_back(calls_.wells.size());
        calls_.wells.push_back(std::move(well));
    }
    std::vector<std::size_t> well_of_row(input_.sheet.size(), SIZE_MAX);
    for (std::size_t w = 0; w < calls_.wells.size(); ++w) {
        well_of_row[calls_.wells[w].sheet_row] = w;
    }
    for (std::size_t p = 0; p < input_.peaks.size(); ++p) {
        const auto it = row_of_sample.find(input_.peaks[p].sample);
        if (it != row_of_sample.end() && well_of_row[it->second] != SIZE_MAX) {
            calls_.wells[well_of_row[it->second]].peaks.push_back(
                called_peak{p, peak_fate::called, 0});
        }
    }
    if (options_.repeat_unit > 0) {
        estimate_stutter();
    }
    for (std::size_t w = 0; w < calls_.wells.size(); ++w) {
        const stutter_range *stutter = nullptr;
        if (options_.repeat_unit > 0) {
            const auto [s, r] = stutter_of_well_[w];
            stutter = &calls_.subjects[s].stutter[r].range;
        }
        apply_thresholds(calls_.wells[w], stutter);
    }
    for (std::size_t s = 0; s < calls_.subjects.size(); ++s) {
        subject_calls &subject = calls_.subjects[s];
        if (subject.groups.empty()) {
            problem(input_.sheet[calls_.wells[work[s].wells.front()].sheet_row].line,
                    "subject " + quote_for_message(subject.name) +
                        " has only blank wells (ge 0): no run to count");
            continue;
        }
        const bool binned = options_.repeat_unit > 0 ? bin_by_ladder(subject, work[s])
                                                     : bin_by_clusters(subject, work[s]);
        // The problem has been reported already; the subject stays in the list with no alleles or
        // counts.
        if (!binned) {
            continue;
        }
        subject.progenitors_chosen = !work[s].sheet_progenitors;
        tally(subject);
        if (subject.alleles.size() > static_cast<std::size_t>(MAX_KEPT_ALLELES)) {
            problem(input_.sheet[calls_.wells[work[s].wells.front()].sheet_row].line,
                    "subject " + quote_for_message(subject.name) + " has " +
                        std::to_string(subject.alleles.size()) + " alleles, more than " +
                        std::to_string(MAX_KEPT_ALLELES) + " an analysis takes");
        }
        if (subject.progenitors_chosen) {
            std::size_t total = 0;
            std::array<std::size_t, 2> seen{0, 0};
            for (const std::size_t w : subject.wells) {
                const well_call &well = calls_.wells[w];
                total += well.blank ? 0 : 1;
                for (int a = 0; a < 2 && !well.blank; ++a) {
                    seen[a] += std::binary_search(well.alleles.begin(), well.alleles.end(),
                                                  subject.progenitors[a])
                                   ? 1
                                   : 0;
                }
            }
            const bool one = subject.progenitors[0] == subject.progenitors[1];
            calls_.notes.push_back(
                "subject " + subject.name + ": progenitors " +
                (one ? std::to_string(subject.progenitors[0]) + " (one size: the runner-up was "
                                                                "seen in under a quarter as "
                                                                "many wells)"
                     : std::to_string(subject.progenitors[0]) + "/" +
                           std::to_string(subject.progenitors[1])) +
                " chosen as the bins seen in the most wells (" + std::to_string(seen[0]) +
                (one ? "" : " and " + std::to_string(seen[1])) + " of " + std::to_string(total) +
                "); give them in the sheet's progenitors column to fix them");
        }
    }
    if (options_.repeat_unit > 0) {
        calls_.notes.push_back(stutter_note());
    }
    if (dropped_height_ + dropped_stutter_ + dropped_relative_ > 0) {
        const std::string relative = shortest(100 * min_relative_height_of(options_));
        calls_.notes.push_back(
            std::to_string(dropped_height_) + " peaks below " + shortest(options_.min_height) +
            " RFU" +
            (options_.repeat_unit > 0
                 ? ", " + std::to_string(dropped_stutter_) +
                       " stutter peaks (one or two repeats below a taller peak of their well, "
                       "inside its stutter range) and " +
                       std::to_string(dropped_relative_) + " other peaks below " + relative +
                       " % of the tallest peak of their well"
                 : " and " + std::to_string(dropped_relative_) + " below " + relative +
                       " % of the tallest peak of their well (stutter: without a repeat unit it "
                       "is told by its height alone)") +
            " were dropped");
    }
    if (off_ladder_ > 0) {
        std::string listed;
        for (const std::string &note : off_ladder_notes_) {
            listed += (listed.empty() ? "" : ", ") + note;
        }
        calls_.notes.push_back(
            std::to_string(off_ladder_) + " off-ladder peak" + (off_ladder_ == 1 ? "" : "s") +
            " (further than the tolerance from every bin) " +
            (options_.keep_off_ladder ? "kept as alleles of their own" : "left out") + ": " +
            listed + (off_ladder_ > off_ladder_notes_.size() ? ", ..." : ""));
    }
}

} // namespace

double min_relative_height_of(const calling_options &options) {
    // A given value wins even if it is 0, which drops no peak of positive height; the default
    // depends on whether a repeat unit is set.
    if (options.min_relative_height) {
        return *options.min_relative_height;
    }
    return options.repeat_unit > 0 ? DEFAULT_MIN_RELATIVE_HEIGHT
                                   : DEFAULT_MIN_RELATIVE_HEIGHT_BY_WIDTH;
}

well_calls call_wells(const peak_input &input, const calling_options &options) {
    well_calls calls;
    // The caller is a temporary that writes into calls, so its references end with this statement.
    // A result holding problems may have subjects without counts.
    caller(input, options, calls).run();
    return calls;
}

// The rows of seen_count follow allele_size and its columns follow ge and wells, so the groups
// must be copied in their own order. The subject should have been tallied, or the alleles and
// counts are empty.
data_set subject_data_set(const subject_calls &subject) {
    data_set data;
    data.subject = subject.name;
    data.allele_size = subject.alleles;
    data.progenitor = subject.progenitors;
    for (const well_group &group : subject.groups) {
        data.ge.push_back(group.ge);
        data.wells.push_back(group.wells);
    }
    data.seen_count = subject.seen;
    return data;
}

} // namespace mutfreq
