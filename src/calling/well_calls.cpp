#include "calling/well_calls.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <string_view>
#include <unordered_map>

#include "support/limits.hpp"
#include "tables/cell_values.hpp"

namespace mutfreq {
namespace {

// Peaks named one by one in a note; the rest are counted, and --wells-out lists them all.
constexpr std::size_t NOTE_PEAKS = 5;

// A measured step of one repeat (ladder) or a measured spacing of the progenitors' bins per bp of
// their nominal spacing (clustering) outside this share of the nominal one means the two clusters
// are not the progenitors: capillary sizing of repeat amplicons runs a repeat a few per cent
// short or long (7.5 % short in the worked example), never a fifth.
constexpr double MIN_STEP_SHARE = 0.8;
constexpr double MAX_STEP_SHARE = 1.2;

// Clusters of a run (the most seen first) tried as progenitors: more than enough for two
// progenitors, a few artefacts and the mutants of a run, and a bound on the pairs tried.
constexpr std::size_t MAX_CANDIDATES = 8;

// Choices of progenitors seen in at least this share of the wells of the most-seen one are a close
// call: within the spread of the wells in which one allele is seen, so decided by their sizes and
// reported.
constexpr double NEAR_TIE_SHARE = 0.9;

// Of the close calls, one whose clusters lie more than this many bp further from the sizes expected
// (the sheet's, or those of the subject's reference run) than the closest one is set aside: drift
// of a run and the sizing's offset stay within a few bp, an artefact (a primer dimer at 60 bp, a
// dye blob) lies anywhere.
constexpr double DRIFT_ALLOWANCE = 5.0;

struct cluster {
    double position;   // median size
    std::size_t wells; // distinct wells with a peak in it
};

// Clusters of (size, well) sorted by size: neighbours closer than `gap` join.
std::vector<cluster> clusters_of(std::vector<std::pair<double, std::size_t>> entries, double gap) {
    std::sort(entries.begin(), entries.end());
    std::vector<cluster> clusters;
    std::size_t start = 0;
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
    return runner_up_wells > 0 && static_cast<double>(runner_up_wells) >=
                                      SECOND_PROGENITOR_SHARE * static_cast<double>(leader_wells)
               ? 2
               : 1;
}

// "94.25"; a size far beyond any fragment's (a broken export's 1e300) as "1e+300".
std::string size_text(double size) {
    char text[32];
    std::snprintf(text, sizeof text, std::fabs(size) < 1e7 ? "%.2f" : "%.6g", size);
    return text;
}

// A threshold as given: "50", "25", "12.5".
std::string shortest(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

// The admission of pairs where one progenitor is chosen: none.
constexpr auto nullptr_admit = [](const cluster &, const cluster &) { return 0; };

// Two clusters of the sheet's two progenitors (or of those the rule chose) are each seen in at
// least SECOND_PROGENITOR_SHARE of the other's wells; a pair of a progenitor and a mutant is not.
bool balanced(const cluster &a, const cluster &b) {
    return static_cast<double>(std::min(a.wells, b.wells)) >=
           SECOND_PROGENITOR_SHARE * static_cast<double>(std::max(a.wells, b.wells));
}

// One way of taking a run's clusters (or a subject's bins) for its progenitors: one cluster, or
// two with member[0] the smaller.
struct anchor_option {
    std::array<std::size_t, 2> member; // indices into the ranked clusters; equal for one
    std::size_t wells;                 // summed over the members
    double fit;                        // mean bp from the expected sizes; 0 without them
    int repeats;                       // whole repeats between the two (ladder); 0 for one
};

struct anchor_choice {
    std::optional<anchor_option> best;
    std::optional<anchor_option> close; // a close call set aside; see choose_anchors
};

// The progenitors among `ranked` (most wells first), by the rule: of the MAX_CANDIDATES most-seen
// clusters, every single one (`count` 1) or every pair that `admit` accepts (it returns the whole
// repeats between the two, 0 to refuse them) is an option. The option seen in the most wells
// wins, except that among the options seen in at least NEAR_TIE_SHARE of its wells (the close
// calls) those further from `expected` than the closest by more than DRIFT_ALLOWANCE are set
// aside, the rest are ordered by their wells, then by their distance from `expected`, then by
// size (the smaller first). `close` is the runner-up among the close calls, for a warning.
template <typename Admit>
anchor_choice choose_anchors(const std::vector<cluster> &ranked, int count,
                             const std::optional<std::array<double, 2>> &expected, Admit admit) {
    const std::size_t n = std::min(ranked.size(), MAX_CANDIDATES);
    std::vector<anchor_option> options;
    for (std::size_t i = 0; i < n; ++i) {
        if (count == 1) {
            const double fit = expected ? std::min(std::fabs(ranked[i].position - (*expected)[0]),
                                                   std::fabs(ranked[i].position - (*expected)[1]))
                                        : 0.0;
            options.push_back(anchor_option{{i, i}, ranked[i].wells, fit, 0});
            continue;
        }
        for (std::size_t j = 0; j < n; ++j) {
            if (!(ranked[i].position < ranked[j].position)) {
                continue;
            }
            const int repeats = admit(ranked[i], ranked[j]);
            if (repeats <= 0) {
                continue;
            }
            const double fit = expected ? (std::fabs(ranked[i].position - (*expected)[0]) +
                                           std::fabs(ranked[j].position - (*expected)[1])) /
                                              2
                                        : 0.0;
            options.push_back(
                anchor_option{{i, j}, ranked[i].wells + ranked[j].wells, fit, repeats});
        }
    }
    if (options.empty()) {
        return {};
    }
    std::size_t most = 0;
    for (const anchor_option &option : options) {
        most = std::max(most, option.wells);
    }
    std::vector<anchor_option> close;
    double closest = INFINITY;
    for (const anchor_option &option : options) {
        if (static_cast<double>(option.wells) >= NEAR_TIE_SHARE * static_cast<double>(most)) {
            close.push_back(option);
            closest = std::min(closest, option.fit);
        }
    }
    const auto order = [&](const anchor_option &a, const anchor_option &b) {
        const bool a_far = a.fit > closest + DRIFT_ALLOWANCE;
        const bool b_far = b.fit > closest + DRIFT_ALLOWANCE;
        if (a_far != b_far) {
            return b_far;
        }
        if (a.wells != b.wells) {
            return a.wells > b.wells;
        }
        if (a.fit != b.fit) {
            return a.fit < b.fit;
        }
        const double a0 = ranked[a.member[0]].position;
        const double b0 = ranked[b.member[0]].position;
        return a0 != b0 ? a0 < b0 : ranked[a.member[1]].position < ranked[b.member[1]].position;
    };
    std::sort(close.begin(), close.end(), order);
    anchor_choice choice{close[0], std::nullopt};
    if (close.size() > 1) {
        choice.close = close[1];
    }
    return choice;
}

// The measured sizes of an option's clusters, the smaller first.
std::array<double, 2> positions_of(const std::vector<cluster> &ranked,
                                   const anchor_option &option) {
    return {ranked[option.member[0]].position, ranked[option.member[1]].position};
}

// "97.02 bp (20 wells)" or "97.02/105.10 bp (20 and 19 wells)".
std::string option_text(const std::vector<cluster> &ranked, const anchor_option &option) {
    const cluster &a = ranked[option.member[0]];
    const cluster &b = ranked[option.member[1]];
    if (option.member[0] == option.member[1]) {
        return size_text(a.position) + " bp (" + std::to_string(a.wells) + " wells)";
    }
    return size_text(a.position) + "/" + size_text(b.position) + " bp (" + std::to_string(a.wells) +
           " and " + std::to_string(b.wells) + " wells)";
}

// The whole repeats k between two clusters taken for progenitors when the sheet does not give
// them: the whole numbers next to the measured spacing over the repeat unit whose step
// (spacing / k) is within MIN_STEP_SHARE..MAX_STEP_SHARE of the unit; of two, the one whose
// ladder holds more of the run's other seen alleles (wells of clusters within the tolerance of a
// rung), then the nearer. 0 where no k fits.
int inferred_repeats(const std::vector<cluster> &clusters, const cluster &a, const cluster &b,
                     double unit, double tolerance) {
    const double spacing = b.position - a.position;
    const double repeats = spacing / unit;
    int best = 0;
    std::size_t best_support = 0;
    for (const double k : {std::floor(repeats), std::floor(repeats) + 1}) {
        if (k < 1 || !(k <= static_cast<double>(MAX_ALLELE_SIZE))) {
            continue;
        }
        const double step = spacing / k;
        if (step < MIN_STEP_SHARE * unit || step > MAX_STEP_SHARE * unit) {
            continue;
        }
        std::size_t support = 0;
        for (const cluster &c : clusters) {
            const double rung = std::round((c.position - a.position) / step);
            if (std::fabs(c.position - (a.position + rung * step)) <= tolerance) {
                support += c.wells;
            }
        }
        if (best == 0 || support > best_support ||
            (support == best_support &&
             std::fabs(repeats - k) < std::fabs(repeats - static_cast<double>(best)))) {
            best = static_cast<int>(k);
            best_support = support;
        }
    }
    return best;
}

// An allele size as named: whole, from 1 to MAX_ALLELE_SIZE bp; a size outside is none.
std::optional<std::int32_t> allele_name(double size) {
    if (!(size >= 0.5 && size < static_cast<double>(MAX_ALLELE_SIZE) + 0.5)) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(std::lround(size));
}

// Names (samples, runs) looked up by open addressing with linear probing over a flat table of
// numbers (Knuth, The Art of Computer Programming vol. 3, 6.4, algorithm L): one probe sequence
// per look-up and no allocation per name, so a sheet of millions of rows costs the same per row
// as one of thousands. `name_of(v)` is the name of a stored number v.
class name_index {
public:
    explicit name_index(std::size_t names)
        : slots_(std::bit_ceil(2 * names + 2), slot{0, EMPTY}), mask_(slots_.size() - 1) {}

    // The number stored under `name`; `fresh` is stored and returned where there is none.
    template <typename NameOf>
    std::size_t find_or_insert(std::string_view name, std::size_t fresh, NameOf name_of) {
        const std::size_t hash = std::hash<std::string_view>{}(name);
        std::size_t i = hash & mask_;
        for (; slots_[i].number != EMPTY; i = (i + 1) & mask_) {
            if (slots_[i].hash == hash && name_of(slots_[i].number) == name) {
                return slots_[i].number;
            }
        }
        slots_[i] = slot{hash, fresh};
        return fresh;
    }

    // The number stored under `name`, or SIZE_MAX.
    template <typename NameOf> std::size_t find(std::string_view name, NameOf name_of) const {
        const std::size_t hash = std::hash<std::string_view>{}(name);
        for (std::size_t i = hash & mask_; slots_[i].number != EMPTY; i = (i + 1) & mask_) {
            if (slots_[i].hash == hash && name_of(slots_[i].number) == name) {
                return slots_[i].number;
            }
        }
        return SIZE_MAX;
    }

private:
    static constexpr std::size_t EMPTY = SIZE_MAX;
    struct slot {
        std::size_t hash;
        std::size_t number;
    };
    std::vector<slot> slots_;
    std::size_t mask_;
};

// "1 peak", "3 peaks": a count with its noun.
std::string counted(std::size_t n, const char *one, const char *many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

struct subject_work {
    std::vector<std::size_t> wells; // indices into calls.wells
    std::optional<std::array<std::int32_t, 2>> sheet_progenitors;
    std::int64_t progenitors_line = 0;
    std::vector<std::pair<std::size_t, double>> group_keys; // (run number, ge) of each group
};

class caller {
public:
    caller(const peak_input &input, const calling_options &options, well_calls &calls)
        : input_(input), options_(options), calls_(calls) {}

    void run();

private:
    void estimate_stutter();
    void apply_thresholds(well_call &well, const stutter_range *stutter);
    bool bin_by_ladder(subject_calls &subject, const subject_work &work);
    bool bin_by_clusters(subject_calls &subject, const subject_work &work);
    void tally(subject_calls &subject);
    void set_off_ladder(called_peak &peak, std::optional<std::int32_t> nominal);
    void close_call_warning(const subject_calls &subject, const std::vector<std::string> &calls);
    void progenitor_warnings(const subject_calls &subject);
    std::string stutter_note() const;
    // The first MAX_LISTED_PROBLEMS problems, then one line saying that more were found.
    void problem(std::int64_t line, std::string message) {
        const std::string file = input_.files.empty() ? "" : input_.files[0].name;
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
    // The runs of one subject numbered 0, 1, ... in order of first appearance, through the run
    // numbers of the whole sheet (run_number_) and a table over them (run_slot_) that holds the
    // subject's numbers while it lives and is cleared after: a constant time per well.
    class run_slots {
    public:
        run_slots(caller &c, const std::vector<std::size_t> &wells) : c_(c), wells_(wells) {
            std::size_t next = 0;
            for (const std::size_t w : wells) {
                std::size_t &slot = c_.run_slot_[c_.run_number_[c_.calls_.wells[w].sheet_row]];
                if (slot == SIZE_MAX) {
                    slot = next++;
                }
            }
        }
        ~run_slots() {
            for (const std::size_t w : wells_) {
                c_.run_slot_[c_.run_number_[c_.calls_.wells[w].sheet_row]] = SIZE_MAX;
            }
        }
        run_slots(const run_slots &) = delete;
        run_slots &operator=(const run_slots &) = delete;
        std::size_t of(const well_call &well) const {
            return c_.run_slot_[c_.run_number_[well.sheet_row]];
        }

    private:
        caller &c_;
        const std::vector<std::size_t> &wells_; // indices into calls_.wells
    };

    const peak_input &input_;
    const calling_options &options_;
    well_calls &calls_;
    std::vector<std::string> off_ladder_notes_;
    std::size_t off_ladder_ = 0;
    std::vector<std::size_t> run_number_; // per sheet row: its run among the sheet's runs
    std::vector<std::size_t> run_slot_;   // per run of the sheet; see run_slots
    std::size_t out_of_range_ = 0; // of the off-ladder peaks, those outside every allele size
    std::size_t dropped_height_ = 0;
    std::size_t dropped_stutter_ = 0;
    std::size_t dropped_relative_ = 0;
    // Ladder binning: for each well, its (subject, run) in calls_.subjects[s].stutter.
    std::vector<std::pair<std::size_t, std::size_t>> stutter_of_well_;
};

double ladder_tolerance(const calling_options &options) {
    return options.tolerance > 0 ? options.tolerance
                                 : DEFAULT_TOLERANCE_REPEATS * options.repeat_unit;
}

// The peaks of a well at or above the height threshold, with their indices into well.peaks.
std::vector<sized_peak> weighed_peaks(const peak_input &input, const well_call &well,
                                      double min_height, std::vector<std::size_t> *indices) {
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
    const double tolerance = ladder_tolerance(options_);
    std::vector<stutter_group> groups;
    std::vector<std::pair<std::size_t, std::size_t>> group_place; // (subject, index in stutter)
    stutter_of_well_.assign(calls_.wells.size(), {SIZE_MAX, SIZE_MAX});
    for (std::size_t s = 0; s < calls_.subjects.size(); ++s) {
        subject_calls &subject = calls_.subjects[s];
        const std::size_t first_group = groups.size();
        const run_slots slots(*this, subject.wells);
        for (const std::size_t w : subject.wells) {
            const well_call &well = calls_.wells[w];
            const std::size_t r = slots.of(well);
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
    const std::vector<stutter_range> ranges = stutter_ranges(groups, options_.max_stutter_ratio);
    for (std::size_t g = 0; g < groups.size(); ++g) {
        calls_.subjects[group_place[g].first].stutter[group_place[g].second].range = ranges[g];
    }
}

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

bool caller::bin_by_ladder(subject_calls &subject, const subject_work &work) {
    const double unit = options_.repeat_unit;
    const double tolerance = ladder_tolerance(options_);
    const std::int64_t line = input_.sheet[calls_.wells[work.wells.front()].sheet_row].line;
    const std::string name = quote_for_message(subject.name);

    // The runs of the subject, in order of first appearance, and the clusters of each from the
    // wells that are not blank.
    std::vector<std::string> runs;
    std::vector<std::vector<std::pair<double, std::size_t>>> entries;
    std::vector<std::size_t> run_of_well; // parallel to work.wells
    std::size_t seen_peaks = 0;
    const run_slots slots(*this, work.wells);
    for (const std::size_t w : work.wells) {
        const well_call &well = calls_.wells[w];
        const std::size_t r = slots.of(well);
        if (r == runs.size()) {
            runs.push_back(run_of(well));
            entries.emplace_back();
        }
        run_of_well.push_back(r);
        if (well.blank) {
            continue;
        }
        for (const called_peak &peak : well.peaks) {
            if (peak.fate == peak_fate::called) {
                entries[r].push_back({input_.peaks[peak.peak].size, w});
                ++seen_peaks;
            }
        }
    }
    std::vector<std::vector<cluster>> ranked(runs.size());
    for (std::size_t r = 0; r < runs.size(); ++r) {
        ranked[r] = clusters_of(std::move(entries[r]), tolerance);
        rank_clusters(ranked[r]);
    }
    if (seen_peaks == 0 && !work.sheet_progenitors) {
        problem(line, "subject " + name +
                          ": no peak in any of its wells to find its progenitors by; give them in "
                          "the sheet's progenitors column");
        return false;
    }

    // The number of progenitor sizes, the whole repeats k between them, and the sizes the runs'
    // choices are held against: the sheet's; else, by the rule, those of the reference run (the
    // run whose choice is seen in the most wells).
    int count = 1;
    int repeats = 0;
    std::optional<std::array<double, 2>> expected;
    if (work.sheet_progenitors) {
        const std::array<std::int32_t, 2> p = *work.sheet_progenitors;
        subject.progenitors = p;
        count = p[0] == p[1] ? 1 : 2;
        expected = std::array<double, 2>{static_cast<double>(p[0]), static_cast<double>(p[1])};
        const double k = (p[1] - p[0]) / unit;
        if (count == 2 && (std::fabs(k - std::round(k)) > 1e-9 * std::max(1.0, k) ||
                           !(k <= static_cast<double>(MAX_ALLELE_SIZE)))) {
            problem(work.progenitors_line, "the progenitors " + std::to_string(p[0]) + "/" +
                                               std::to_string(p[1]) + " of subject " + name +
                                               " are not a whole number of " + shortest(unit) +
                                               " bp repeats apart: one ladder cannot hold both");
            return false;
        }
        repeats = static_cast<int>(std::lround(k));
    } else {
        std::size_t leader = 0;
        std::size_t runner_up = 0;
        std::size_t reference_wells[2] = {0, 0};
        std::array<double, 2> reference[2] = {};
        int reference_repeats = 0;
        for (std::size_t r = 0; r < runs.size(); ++r) {
            const std::vector<cluster> &c = ranked[r];
            const anchor_choice one = choose_anchors(c, 1, std::nullopt, nullptr_admit);
            const anchor_choice two =
                choose_anchors(c, 2, std::nullopt, [&](const cluster &a, const cluster &b) {
                    return inferred_repeats(c, a, b, unit, tolerance);
                });
            if (one.best) {
                leader += one.best->wells;
                if (one.best->wells > reference_wells[0]) {
                    reference_wells[0] = one.best->wells;
                    reference[0] = positions_of(c, *one.best);
                }
            }
            if (two.best) {
                runner_up += std::min(c[two.best->member[0]].wells, c[two.best->member[1]].wells);
                if (two.best->wells > reference_wells[1]) {
                    reference_wells[1] = two.best->wells;
                    reference[1] = positions_of(c, *two.best);
                    reference_repeats = two.best->repeats;
                }
            }
        }
        count = choose_progenitor_count(leader, runner_up);
        expected = reference[count - 1];
        repeats = count == 2 ? reference_repeats : 0;
        const std::optional<std::int32_t> first = allele_name((*expected)[0]);
        const double second = static_cast<double>(first.value_or(0)) + repeats * unit;
        if (!first || !allele_name(second)) {
            problem(line, "subject " + name + ": the clusters seen in the most wells, at " +
                              size_text((*expected)[0]) + " bp, lie outside the allele sizes " +
                              "1 to " + std::to_string(MAX_ALLELE_SIZE) + " bp");
            return false;
        }
        subject.progenitors = {*first, *allele_name(second)};
    }

    // The measured progenitors m1 <= m2 of each run, chosen with k fixed.
    std::vector<std::optional<std::array<double, 2>>> anchors(runs.size());
    std::vector<std::string> close_calls;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const std::vector<cluster> &c = ranked[r];
        const anchor_choice choice =
            count == 1 ? choose_anchors(c, 1, expected, nullptr_admit)
                       : choose_anchors(c, 2, expected, [&](const cluster &a, const cluster &b) {
                             const double step = (b.position - a.position) / repeats;
                             return step >= MIN_STEP_SHARE * unit &&
                                            step <= MAX_STEP_SHARE * unit && balanced(a, b)
                                        ? repeats
                                        : 0;
                         });
        if (choice.best) {
            anchors[r] = positions_of(c, *choice.best);
        }
        if (choice.close) {
            close_calls.push_back("run " + quote_for_message(runs[r]) + ": " +
                                  option_text(c, *choice.best) + " over " +
                                  option_text(c, *choice.close));
        }
    }
    // Where no run shows both of the sheet's progenitors (one of them amplified in no well, or
    // in too few to tell from a mutant), the most-seen cluster of each run that shows one cluster
    // well seen is taken for the nearer of them and the step is the repeat unit; the tally's
    // warnings name the progenitor not seen. Two well-seen clusters that do not fit the sheet's
    // progenitors are a refusal.
    if (count == 2 &&
        std::none_of(anchors.begin(), anchors.end(), [](const auto &m) { return m.has_value(); })) {
        for (std::size_t r = 0; r < runs.size(); ++r) {
            const std::vector<cluster> &c = ranked[r];
            const anchor_choice choice = choose_anchors(c, 1, expected, nullptr_admit);
            if (!choice.best || (c.size() > 1 && balanced(c[0], c[1]))) {
                continue;
            }
            const double m = c[choice.best->member[0]].position;
            const double span = repeats * unit;
            anchors[r] = std::fabs(m - (*expected)[0]) <= std::fabs(m - (*expected)[1])
                             ? std::array<double, 2>{m, m + span}
                             : std::array<double, 2>{m - span, m};
            if (choice.close) {
                close_calls.push_back("run " + quote_for_message(runs[r]) + ": " +
                                      option_text(c, *choice.best) + " over " +
                                      option_text(c, *choice.close));
            }
        }
    }
    close_call_warning(subject, close_calls);

    // A run without its own progenitors (no peaks, or no clusters fit for them) is binned at the
    // mean of the others'.
    std::array<double, 2> mean{0, 0};
    std::size_t anchored = 0;
    for (const std::optional<std::array<double, 2>> &m : anchors) {
        if (m) {
            mean[0] += (*m)[0];
            mean[1] += (*m)[1];
            ++anchored;
        }
    }
    if (anchored == 0) {
        if (seen_peaks == 0) {
            return true; // nothing to bin; the tally's warnings say so
        }
        std::string seen;
        std::size_t listed = 0;
        for (std::size_t r = 0; r < runs.size(); ++r) {
            for (std::size_t i = 0; i < ranked[r].size() && i < 2 && listed < NOTE_PEAKS;
                 ++i, ++listed) {
                seen += (seen.empty() ? "" : ", ") + size_text(ranked[r][i].position) + " bp (" +
                        std::to_string(ranked[r][i].wells) + " wells)";
            }
        }
        problem(line, "subject " + name + ": no run holds clusters fit for its progenitors " +
                          std::to_string(subject.progenitors[0]) + "/" +
                          std::to_string(subject.progenitors[1]) + " (" + std::to_string(repeats) +
                          " repeats of " + shortest(unit) +
                          " bp apart, each seen in a quarter of the other's wells); the clusters "
                          "seen in the most wells: " +
                          seen);
        return false;
    }
    mean[0] /= static_cast<double>(anchored);
    mean[1] /= static_cast<double>(anchored);

    // Every peak on the one ladder m1 + j s of its run, named p1 + j N.
    const double p1 = subject.progenitors[0];
    std::size_t on_ladder = 0;
    for (std::size_t i = 0; i < work.wells.size(); ++i) {
        well_call &well = calls_.wells[work.wells[i]];
        const std::array<double, 2> m = anchors[run_of_well[i]].value_or(mean);
        const double step = count == 2 ? (m[1] - m[0]) / repeats : unit;
        for (called_peak &peak : well.peaks) {
            if (peak.fate != peak_fate::called) {
                continue;
            }
            const double size = input_.peaks[peak.peak].size;
            const double rung = std::round((size - m[0]) / step);
            const double distance = std::fabs(size - (m[0] + rung * step));
            const std::optional<std::int32_t> allele = allele_name(p1 + rung * unit);
            if (allele && distance <= tolerance) {
                peak.allele = *allele;
                on_ladder += well.blank ? 0 : 1;
                continue;
            }
            set_off_ladder(peak,
                           allele ? allele_name(p1 + (size - m[0]) * unit / step) : std::nullopt);
        }
    }
    if (seen_peaks > 0 && on_ladder == 0) {
        problem(line, "subject " + name + ": " +
                          (seen_peaks == 1
                               ? std::string("its one peak")
                               : "every one of its " + std::to_string(seen_peaks) + " peaks") +
                          " is off-ladder (further than " + shortest(tolerance) +
                          " bp from every bin of its progenitors " +
                          std::to_string(subject.progenitors[0]) + "/" +
                          std::to_string(subject.progenitors[1]) +
                          "); check --repeat-unit and the progenitors");
        return false;
    }
    return true;
}

// Clustering: bins no wider than W. With the sheet's progenitors, in each run: the bins that hold
// them are found by the rule (choose_anchors; a pair is admitted where its measured spacing is
// within MIN_STEP_SHARE..MAX_STEP_SHARE of the nominal one and both are well seen) and every bin
// of the run is named on the nominal scale through them, p1 + (m - m1) (p2 - p1) / (m2 - m1), so
// that a run's drift moves its bins and its progenitors alike; a run without such bins is named
// through the mean of the others'. Without them, the bins are cut over all runs, a bin is named by
// its median, rounded, and the progenitors are the bins seen in the most wells.
bool caller::bin_by_clusters(subject_calls &subject, const subject_work &work) {
    const std::int64_t line = input_.sheet[calls_.wells[work.wells.front()].sheet_row].line;
    const std::string name = quote_for_message(subject.name);
    const bool by_run = work.sheet_progenitors.has_value();

    // The called peaks, and their sizes by run (all in one without the sheet's progenitors).
    std::vector<called_peak *> peaks;
    std::vector<std::size_t> peak_well;
    std::vector<std::vector<std::pair<double, std::size_t>>> sizes; // (size, index into peaks)
    std::vector<std::string> runs;
    const run_slots slots(*this, work.wells);
    for (const std::size_t w : work.wells) {
        const std::size_t r = by_run ? slots.of(calls_.wells[w]) : 0;
        if (r == sizes.size()) {
            sizes.emplace_back();
            runs.push_back(run_of(calls_.wells[w]));
        }
        for (called_peak &peak : calls_.wells[w].peaks) {
            if (peak.fate == peak_fate::called) {
                sizes[r].push_back({input_.peaks[peak.peak].size, peaks.size()});
                peaks.push_back(&peak);
                peak_well.push_back(w);
            }
        }
    }
    struct bin {
        std::size_t run;
        std::size_t start, end; // into sizes[run]
        cluster seen;           // median and non-blank wells
    };
    std::vector<bin> bins;
    std::vector<std::vector<cluster>> ranked(sizes.size()); // the bins of each run seen in a well
    for (std::size_t r = 0; r < sizes.size(); ++r) {
        std::vector<std::pair<double, std::size_t>> &run = sizes[r];
        std::sort(run.begin(), run.end());
        for (std::size_t start = 0; start < run.size();) {
            std::size_t end = start;
            while (end < run.size() && run[end].first - run[start].first <= options_.bin_width) {
                ++end;
            }
            const std::size_t n = end - start;
            const double median =
                n % 2 == 1 ? run[start + n / 2].first
                           : (run[start + n / 2 - 1].first + run[start + n / 2].first) / 2;
            std::set<std::size_t> wells;
            for (std::size_t i = start; i < end; ++i) {
                const std::size_t w = peak_well[run[i].second];
                if (!calls_.wells[w].blank) {
                    wells.insert(w);
                }
            }
            bins.push_back(bin{r, start, end, cluster{median, wells.size()}});
            if (!wells.empty()) {
                ranked[r].push_back(bins.back().seen);
            }
            start = end;
        }
        rank_clusters(ranked[r]);
    }

    // The nominal size of a measured one in run r: origin + (size - anchor[r]) * scale[r].
    double origin = 0;
    std::vector<double> anchor(sizes.size(), 0.0);
    std::vector<double> scale(sizes.size(), 1.0);
    if (by_run) {
        const std::array<std::int32_t, 2> p = *work.sheet_progenitors;
        subject.progenitors = p;
        origin = p[0];
        const int count = p[0] == p[1] ? 1 : 2;
        const double nominal = p[1] - p[0];
        const std::array<double, 2> expected{static_cast<double>(p[0]), static_cast<double>(p[1])};
        std::vector<bool> found(sizes.size(), false);
        std::size_t anchored = 0;
        double anchor_sum = 0;
        double scale_sum = 0;
        std::vector<std::string> close_calls;
        for (std::size_t r = 0; r < sizes.size(); ++r) {
            const std::vector<cluster> &c = ranked[r];
            const anchor_choice choice =
                count == 1
                    ? choose_anchors(c, 1, expected, nullptr_admit)
                    : choose_anchors(c, 2, expected, [&](const cluster &a, const cluster &b) {
                          const double share = (b.position - a.position) / nominal;
                          return share >= MIN_STEP_SHARE && share <= MAX_STEP_SHARE &&
                                         balanced(a, b)
                                     ? 1
                                     : 0;
                      });
            if (!choice.best) {
                continue;
            }
            const std::array<double, 2> m = positions_of(c, *choice.best);
            anchor[r] = m[0];
            scale[r] = count == 2 ? nominal / (m[1] - m[0]) : 1.0;
            found[r] = true;
            anchor_sum += anchor[r];
            scale_sum += scale[r];
            ++anchored;
            if (choice.close) {
                close_calls.push_back("run " + quote_for_message(runs[r]) + ": bins " +
                                      option_text(c, *choice.best) + " over " +
                                      option_text(c, *choice.close));
            }
        }
        // As with the ladder: where no run shows both progenitors, the most-seen bin of each run
        // that shows one bin well seen is taken for the nearer one, and the bins are named by
        // their distance from it.
        for (std::size_t r = 0; r < sizes.size() && count == 2 && anchored == 0; ++r) {
            const anchor_choice choice = choose_anchors(ranked[r], 1, expected, nullptr_admit);
            if (!choice.best || (ranked[r].size() > 1 && balanced(ranked[r][0], ranked[r][1]))) {
                continue;
            }
            const double m = ranked[r][choice.best->member[0]].position;
            anchor[r] = std::fabs(m - p[0]) <= std::fabs(m - p[1]) ? m : m - nominal;
            found[r] = true;
            if (choice.close) {
                close_calls.push_back("run " + quote_for_message(runs[r]) + ": bins " +
                                      option_text(ranked[r], *choice.best) + " over " +
                                      option_text(ranked[r], *choice.close));
            }
        }
        for (std::size_t r = 0; r < sizes.size(); ++r) {
            if (found[r] && count == 2 && anchored == 0) {
                anchor_sum += anchor[r];
                scale_sum += 1.0;
            }
        }
        if (anchored == 0) {
            anchored = static_cast<std::size_t>(std::count(found.begin(), found.end(), true));
        }
        close_call_warning(subject, close_calls);
        if (anchored == 0) {
            std::string seen;
            std::size_t listed = 0;
            for (std::size_t r = 0; r < ranked.size(); ++r) {
                for (std::size_t i = 0; i < ranked[r].size() && i < 2 && listed < NOTE_PEAKS;
                     ++i, ++listed) {
                    seen += (seen.empty() ? "" : ", ") + size_text(ranked[r][i].position) +
                            " bp (" + std::to_string(ranked[r][i].wells) + " wells)";
                }
            }
            if (seen.empty()) {
                return true; // no peak in a well that is not blank; the tally's warnings say so
            }
            problem(work.progenitors_line,
                    "subject " + name + ": no " + (count == 2 ? "two" : "one") +
                        " of its bins fit its progenitors " + std::to_string(p[0]) + "/" +
                        std::to_string(p[1]) +
                        (count == 2 ? " (bins near their spacing of " + shortest(nominal) +
                                          " bp, each seen in a quarter of the other's wells)"
                                    : std::string()) +
                        " in any run; the bins seen in the most wells: " + seen +
                        "; bin with --repeat-unit, or check the progenitors");
            return false;
        }
        for (std::size_t r = 0; r < sizes.size(); ++r) {
            if (!found[r]) {
                anchor[r] = anchor_sum / static_cast<double>(anchored);
                scale[r] = scale_sum / static_cast<double>(anchored);
            }
        }
    }

    std::map<std::int32_t, std::set<std::size_t>> wells_of; // allele -> non-blank wells
    for (const bin &b : bins) {
        const std::optional<std::int32_t> allele =
            allele_name(origin + (b.seen.position - anchor[b.run]) * scale[b.run]);
        for (std::size_t i = b.start; i < b.end; ++i) {
            const std::size_t index = sizes[b.run][i].second;
            called_peak &peak = *peaks[index];
            if (!allele) {
                set_off_ladder(peak, std::nullopt);
                continue;
            }
            peak.allele = *allele;
            if (!calls_.wells[peak_well[index]].blank) {
                wells_of[*allele].insert(peak_well[index]);
            }
        }
    }
    if (by_run) {
        return true;
    }
    std::vector<std::pair<std::size_t, std::int32_t>> ranking; // (wells, allele)
    for (const auto &[allele, wells] : wells_of) {
        ranking.push_back({wells.size(), allele});
    }
    std::sort(ranking.begin(), ranking.end(), [](const auto &a, const auto &b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    if (ranking.empty() || ranking[0].first == 0) {
        problem(line, "subject " + name +
                          ": no peak in any of its wells to find its progenitors by; give them "
                          "in the sheet's progenitors column");
        return false;
    }
    const int count =
        choose_progenitor_count(ranking[0].first, ranking.size() > 1 ? ranking[1].first : 0);
    subject.progenitors = {ranking[0].second, ranking[count - 1].second};
    std::sort(subject.progenitors.begin(), subject.progenitors.end());
    // The bin after the last progenitor, seen in nearly as many wells, is a close call.
    const std::size_t last = static_cast<std::size_t>(count - 1);
    if (ranking.size() > last + 1 &&
        static_cast<double>(ranking[last + 1].first) >=
            NEAR_TIE_SHARE * static_cast<double>(ranking[last].first)) {
        const auto bin_text = [](const std::pair<std::size_t, std::int32_t> &bin) {
            return "bin " + std::to_string(bin.second) + " (" + std::to_string(bin.first) +
                   " wells)";
        };
        close_call_warning(subject,
                           {bin_text(ranking[last]) + " over " + bin_text(ranking[last + 1])});
    }
    return true;
}

// A peak further than the tolerance from every bin, or whose bin lies outside the allele sizes:
// left out, or with `keep_off_ladder` the allele of its size on the nominal scale where that is
// an allele size.
void caller::set_off_ladder(called_peak &peak, std::optional<std::int32_t> nominal) {
    peak.fate = peak_fate::off_ladder;
    ++off_ladder_;
    out_of_range_ += nominal ? 0 : 1;
    if (off_ladder_notes_.size() < NOTE_PEAKS) {
        const peak_row &row = input_.peaks[peak.peak];
        off_ladder_notes_.push_back(input_.files[row.file].name + ":" + std::to_string(row.line) +
                                    " (" + row.sample + ", " + size_text(row.size) + " bp)");
    }
    if (options_.keep_off_ladder && nominal) {
        peak.allele = *nominal;
    }
}

// One warning per subject for its close calls of progenitors: the first named, the rest counted.
void caller::close_call_warning(const subject_calls &subject,
                                const std::vector<std::string> &calls) {
    if (calls.empty()) {
        return;
    }
    calls_.warnings.push_back(
        "subject " + subject.name + ": progenitors taken at " + calls[0] + ", a close call" +
        (calls.size() > 1 ? " (and " + std::to_string(calls.size() - 1) + " more runs)" : "") +
        "; the wells decide, then the nearness to the expected sizes, then the smaller size");
}

// The sheet's progenitors as the wells show them: one called in no well, or in under
// SECOND_PROGENITOR_SHARE of the wells of the other, is likely not the subject's.
void caller::progenitor_warnings(const subject_calls &subject) {
    std::array<std::int32_t, 2> seen{0, 0};
    for (std::size_t a = 0; a < subject.alleles.size(); ++a) {
        for (int p = 0; p < 2; ++p) {
            if (subject.alleles[a] == subject.progenitors[p]) {
                for (const std::int32_t wells : subject.seen[a]) {
                    seen[p] += wells;
                }
            }
        }
    }
    const bool one = subject.progenitors[0] == subject.progenitors[1];
    for (int p = 0; p < (one ? 1 : 2); ++p) {
        const std::int32_t other = seen[1 - p];
        if (seen[p] == 0) {
            calls_.warnings.push_back("subject " + subject.name + ": progenitor " +
                                      std::to_string(subject.progenitors[p]) +
                                      " of the sample sheet was called in no well");
        } else if (!one && static_cast<double>(seen[p]) <
                               SECOND_PROGENITOR_SHARE * static_cast<double>(other)) {
            calls_.warnings.push_back("subject " + subject.name + ": progenitor " +
                                      std::to_string(subject.progenitors[p]) +
                                      " of the sample sheet was called in " +
                                      std::to_string(seen[p]) + " wells, the other in " +
                                      std::to_string(other) + ": check the sheet's progenitors");
        }
    }
}

void caller::tally(subject_calls &subject) {
    std::set<std::int32_t> alleles(subject.progenitors.begin(), subject.progenitors.end());
    for (const std::size_t w : subject.wells) {
        well_call &well = calls_.wells[w];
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
        if (well.blank) {
            continue;
        }
        for (const std::int32_t allele : well.alleles) {
            const auto at =
                std::lower_bound(subject.alleles.begin(), subject.alleles.end(), allele);
            ++subject.seen[static_cast<std::size_t>(at - subject.alleles.begin())][well.group];
        }
    }
}

void caller::run() {
    name_index row_of_sample(input_.sheet.size());
    const auto sample_of_row = [&](std::size_t r) -> const std::string & {
        return input_.sheet[r].sample;
    };
    std::unordered_map<std::string, std::size_t> subject_of_name;
    name_index run_of_name(input_.sheet.size());
    std::vector<std::size_t> first_row_of_run;
    const auto run_name = [&](std::size_t run) -> const std::string & {
        return input_.sheet[first_row_of_run[run]].run;
    };
    run_number_.reserve(input_.sheet.size());
    std::vector<subject_work> work;
    for (std::size_t r = 0; r < input_.sheet.size(); ++r) {
        const sheet_row &row = input_.sheet[r];
        row_of_sample.find_or_insert(row.sample, r, sample_of_row);
        // Rows of one run usually follow each other: the run of the row before is tried first.
        const std::size_t run =
            r > 0 && row.run == input_.sheet[r - 1].run
                ? run_number_.back()
                : run_of_name.find_or_insert(row.run, first_row_of_run.size(), run_name);
        if (run == first_row_of_run.size()) {
            first_row_of_run.push_back(r);
        }
        run_number_.push_back(run);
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
            if (sorted[0] < 1 || sorted[1] > MAX_ALLELE_SIZE) {
                problem(row.line, "the progenitors " + std::to_string(sorted[0]) + "/" +
                                      std::to_string(sorted[1]) + " of subject " +
                                      quote_for_message(row.subject) +
                                      " are not allele sizes (1 to " +
                                      std::to_string(MAX_ALLELE_SIZE) + " bp)");
            } else if (!subject_work.sheet_progenitors) {
                subject_work.sheet_progenitors = sorted;
                subject_work.progenitors_line = row.line;
            } else if (*subject_work.sheet_progenitors != sorted) {
                problem(row.line, "the progenitors of subject " + quote_for_message(row.subject) +
                                      " differ from those on line " +
                                      std::to_string(subject_work.progenitors_line));
            }
        }
        well_call well{r, it->second, SIZE_MAX, row.ge == 0, {}, {}};
        if (!well.blank) {
            // A subject has at most MAX_RUNS groups: a search through their (run number, ge)
            // costs a bounded time per well.
            const std::pair<std::size_t, double> key{run_number_[r], row.ge};
            const std::size_t g = static_cast<std::size_t>(
                std::find(subject_work.group_keys.begin(), subject_work.group_keys.end(), key) -
                subject_work.group_keys.begin());
            if (g == subject.groups.size()) {
                if (subject.groups.size() == static_cast<std::size_t>(MAX_RUNS)) {
                    problem(row.line, "subject " + quote_for_message(row.subject) +
                                          " has more than " + std::to_string(MAX_RUNS) +
                                          " runs (a run is the wells of one run and one ge)");
                    continue;
                }
                subject.groups.push_back(well_group{row.run, row.ge, 0});
                subject_work.group_keys.push_back(key);
            }
            ++subject.groups[g].wells;
            well.group = g;
        }
        subject.wells.push_back(calls_.wells.size());
        subject_work.wells.push_back(calls_.wells.size());
        calls_.wells.push_back(std::move(well));
    }
    run_slot_.assign(first_row_of_run.size(), SIZE_MAX);
    std::vector<std::size_t> well_of_row(input_.sheet.size(), SIZE_MAX);
    for (std::size_t w = 0; w < calls_.wells.size(); ++w) {
        well_of_row[calls_.wells[w].sheet_row] = w;
    }
    // The peaks of a sample follow each other in an export: the sample of the peak before is
    // tried first.
    std::size_t r = SIZE_MAX;
    for (std::size_t p = 0; p < input_.peaks.size(); ++p) {
        if (p == 0 || input_.peaks[p].sample != input_.peaks[p - 1].sample) {
            r = row_of_sample.find(input_.peaks[p].sample, sample_of_row);
        }
        if (r != SIZE_MAX && well_of_row[r] != SIZE_MAX) {
            calls_.wells[well_of_row[r]].peaks.push_back(called_peak{p, peak_fate::called, 0});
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
        if (!binned) {
            continue;
        }
        subject.progenitors_chosen = !work[s].sheet_progenitors;
        tally(subject);
        if (!subject.progenitors_chosen) {
            progenitor_warnings(subject);
        }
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
            counted(dropped_height_, "peak", "peaks") + " below " + shortest(options_.min_height) +
            " RFU" +
            (options_.repeat_unit > 0
                 ? ", " + counted(dropped_stutter_, "stutter peak", "stutter peaks") +
                       " (one or two repeats below a taller peak of their well, "
                       "inside its stutter range) and " +
                       counted(dropped_relative_, "other peak", "other peaks") + " below " +
                       relative + " % of the tallest peak of their well"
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
    if (out_of_range_ > 0) {
        calls_.notes.push_back(std::to_string(out_of_range_) + " of the off-ladder peaks lie " +
                               "outside the allele sizes (1 to " + std::to_string(MAX_ALLELE_SIZE) +
                               " bp on the nominal scale): no allele of the marker");
    }
}

} // namespace

double min_relative_height_of(const calling_options &options) {
    if (options.min_relative_height) {
        return *options.min_relative_height;
    }
    return options.repeat_unit > 0 ? DEFAULT_MIN_RELATIVE_HEIGHT
                                   : DEFAULT_MIN_RELATIVE_HEIGHT_BY_WIDTH;
}

well_calls call_wells(const peak_input &input, const calling_options &options) {
    well_calls calls;
    caller(input, options, calls).run();
    return calls;
}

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
