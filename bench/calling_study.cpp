// Accuracy of the calling of calling/well_calls.hpp on simulated plates: the share of count cells
// called right and the bias of the mutant fraction.
//
// A plate holds SUBJECTS subjects, each with 44 wells and 4 blanks in each of two runs, at a ge
// drawn per subject and run from [0.4, 1]. A subject has one or two progenitors (two, 2 to 6
// repeats apart, with probability 0.8) at PROGENITOR_RATE each and mutants one to three repeats
// above and below each progenitor at MUTANT_RATE each; a well holds Poisson(2 rate ge) molecules
// of each allele (the single-hit model). Peaks, as a sizing export gives them:
//   - each molecule makes a product of log-normal height (median 2500 RFU, log-sd 0.35), weaker
//     for longer alleles (a factor exp(-LENGTH_DECAY (size - 100))), the products of one allele
//     adding;
//   - stutter one repeat below each allele at a ratio drawn per peak from the design's range, and
//     two repeats below at 10-30 % of that; an artefact one base below an allele in 30 % of the
//     peaks at 5-30 % of its height; peaks at one position add, as the software merges them;
//   - sizes measured 60 + c (L - 60) bp with c drawn per run from [0.93, 1], a drift per run of up
//     to 1 bp and per subject and run of up to 0.2 bp more, and 0.06 bp of noise per peak;
//   - noise peaks of 15-45 RFU in a tenth of the wells; a blank holds a progenitor in 1 % of
//     blanks.
// The sheet gives the progenitors. Each plate is called by call_wells with --repeat-unit and the
// default thresholds, and compared with the true counts:
//   - cells: every subject x run x allele (the alleles truly seen in the subject's wells that are
//     not blank, its progenitors, and the alleles called) is one cell; it is right when the wells
//     called with the allele equal the wells that hold it;
//   - mutant fraction: the share of the allele observations (wells x alleles) of the plate that
//     are mutants, called against true; its relative bias (called / true - 1) is averaged over the
//     plates.
// Monte Carlo errors are standard errors over the plates (cells within a plate are not
// independent). Seeds: a 64-bit Mersenne Twister seeded with (STUDY_SEED, design, plate).
//
//   cmake --preset default -B build/bench -DMUTFREQ_BUILD_BENCH=ON
//   cmake --build build/bench --target calling_study
//   ./build/bench/bench/calling_study [plates-per-design]
//
// bench/calling_study.txt holds its output with the defaults.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "calling/well_calls.hpp"
#include "tables/peak_input.hpp"

namespace {

constexpr std::uint64_t STUDY_SEED = 20270103;
constexpr int DEFAULT_PLATES = 400;
constexpr int SUBJECTS = 4;
constexpr int WELLS = 44; // per subject and run, besides the blanks
constexpr int BLANKS = 4;
constexpr double PROGENITOR_RATE = 0.5;
constexpr double MUTANT_RATE = 0.01;
constexpr double LENGTH_DECAY = 0.004; // per bp: a 200 bp allele amplifies to 0.67 of a 100 bp one

struct design {
    const char *name;
    double unit;
    double stutter_low;
    double stutter_high;
    double smallest; // smallest first progenitor, bp
};

const design DESIGNS[] = {
    {"trinucleotide, stutter 5-15 %", 3, 0.05, 0.15, 100},
    {"trinucleotide, long alleles", 3, 0.05, 0.15, 250},
    {"dinucleotide, stutter 15-35 %", 2, 0.15, 0.35, 100},
    {"tetranucleotide, stutter 5-15 %", 4, 0.05, 0.15, 100},
};

struct subject_truth {
    std::vector<std::int32_t> progenitors;
    std::map<std::int32_t, double> rates;
    std::map<std::int32_t, std::vector<int>> seen; // allele -> wells per run
};

struct plate_result {
    int cells = 0;
    int right = 0;
    int mutant_cells = 0;
    int mutant_right = 0;
    double true_fraction = 0;
    double called_fraction = 0;
    bool refused = false;
};

std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

plate_result simulate_plate(const design &d, std::mt19937_64 &random) {
    std::uniform_real_distribution<double> uniform(0, 1);
    std::lognormal_distribution<double> product(std::log(2500.0), 0.35);
    std::normal_distribution<double> noise(0, 0.06);
    const double unit = d.unit;

    std::string sheet = "sample,subject,run,ge,progenitors\n";
    std::string peaks = "sample,size,height\n";
    std::vector<subject_truth> subjects(SUBJECTS);
    double scale[2];
    double drift[2];
    for (int run = 0; run < 2; ++run) {
        scale[run] = 0.93 + 0.07 * uniform(random);
        drift[run] = -1 + 2 * uniform(random);
    }
    for (int s = 0; s < SUBJECTS; ++s) {
        subject_truth &subject = subjects[s];
        const std::int32_t p1 =
            static_cast<std::int32_t>(d.smallest + unit * std::floor(20 * uniform(random)));
        subject.progenitors.push_back(p1);
        if (uniform(random) < 0.8) {
            subject.progenitors.push_back(
                p1 + static_cast<std::int32_t>(unit * (2 + std::floor(5 * uniform(random)))));
        }
        for (const std::int32_t p : subject.progenitors) {
            for (int k = -3; k <= 3; ++k) {
                subject.rates.emplace(p + static_cast<std::int32_t>(k * unit), MUTANT_RATE);
            }
        }
        for (const std::int32_t p : subject.progenitors) {
            subject.rates[p] = PROGENITOR_RATE;
        }
        for (const auto &[allele, rate] : subject.rates) {
            subject.seen[allele] = {0, 0};
        }
        const std::string progenitors = std::to_string(subject.progenitors.front()) + "/" +
                                        std::to_string(subject.progenitors.back());
        for (int run = 0; run < 2; ++run) {
            const double ge = 0.4 + 0.6 * uniform(random);
            const double shift = drift[run] - 0.2 + 0.4 * uniform(random);
            for (int w = 0; w < WELLS + BLANKS; ++w) {
                const bool blank = w >= WELLS;
                std::string name = "S";
                name += std::to_string(s) + "R" + std::to_string(run) + "W" + std::to_string(w);
                sheet += name + ",S" + std::to_string(s) + ",R" + std::to_string(run) + "," +
                         (blank ? std::string("0") : number(ge)) + "," + progenitors + "\n";
                // Heights by nominal position (in tenths of a bp, so that the artefact one base
                // below has a place of its own).
                std::map<std::int64_t, double> at;
                auto add = [&](double size, double height) {
                    at[std::llround(size * 10)] += height;
                };
                std::vector<std::int32_t> present;
                if (!blank) {
                    for (const auto &[allele, rate] : subject.rates) {
                        std::poisson_distribution<int> molecules(2 * rate * ge);
                        const int n = molecules(random);
                        if (n > 0) {
                            present.push_back(allele);
                            ++subject.seen[allele][run];
                            double height = 0;
                            for (int m = 0; m < n; ++m) {
                                height += product(random);
                            }
                            add(allele, height * std::exp(-LENGTH_DECAY * (allele - 100)));
                        }
                    }
                } else if (uniform(random) < 0.01) {
                    add(subject.progenitors.front(), product(random));
                }
                // Stutter and artefacts of every allele peak.
                const std::map<std::int64_t, double> alleles = at;
                for (const auto &[tenths, height] : alleles) {
                    const double size = static_cast<double>(tenths) / 10;
                    const double ratio =
                        d.stutter_low + (d.stutter_high - d.stutter_low) * uniform(random);
                    add(size - unit, height * ratio);
                    add(size - 2 * unit, height * ratio * (0.1 + 0.2 * uniform(random)));
                    if (uniform(random) < 0.3) {
                        add(size - 1, height * (0.05 + 0.25 * uniform(random)));
                    }
                }
                if (uniform(random) < 0.1) {
                    add(d.smallest - 20 + 120 * uniform(random), 15 + 30 * uniform(random));
                }
                for (const auto &[tenths, height] : at) {
                    const double nominal = static_cast<double>(tenths) / 10;
                    const double measured =
                        60 + scale[run] * (nominal - 60) + shift + noise(random);
                    peaks += name + "," + number(measured) + "," + number(height) + "\n";
                }
            }
        }
    }

    plate_result result;
    const mutfreq::peak_input input =
        mutfreq::read_peak_texts({"sheet.csv", sheet}, {{"peaks.csv", peaks}}, {});
    mutfreq::calling_options options;
    options.repeat_unit = unit;
    const mutfreq::well_calls calls = mutfreq::call_wells(input, options);
    if (!input.problems.empty() || !calls.problems.empty() ||
        calls.subjects.size() != static_cast<std::size_t>(SUBJECTS)) {
        result.refused = true;
        return result;
    }
    double true_mutants = 0;
    double true_all = 0;
    double called_mutants = 0;
    double called_all = 0;
    for (int s = 0; s < SUBJECTS; ++s) {
        const subject_truth &truth = subjects[s];
        const mutfreq::subject_calls &called = calls.subjects[s];
        std::set<std::int32_t> alleles(truth.progenitors.begin(), truth.progenitors.end());
        for (const auto &[allele, wells] : truth.seen) {
            if (wells[0] + wells[1] > 0) {
                alleles.insert(allele);
            }
        }
        alleles.insert(called.alleles.begin(), called.alleles.end());
        for (const std::int32_t allele : alleles) {
            const bool mutant = std::find(truth.progenitors.begin(), truth.progenitors.end(),
                                          allele) == truth.progenitors.end();
            const auto t = truth.seen.find(allele);
            const auto c = std::find(called.alleles.begin(), called.alleles.end(), allele);
            for (std::size_t run = 0; run < 2; ++run) {
                const int expected = t == truth.seen.end() ? 0 : t->second[run];
                const int got =
                    c == called.alleles.end() || run >= called.groups.size()
                        ? 0
                        : called.seen[static_cast<std::size_t>(c - called.alleles.begin())][run];
                ++result.cells;
                result.right += expected == got ? 1 : 0;
                if (mutant) {
                    ++result.mutant_cells;
                    result.mutant_right += expected == got ? 1 : 0;
                    true_mutants += expected;
                    called_mutants += got;
                }
                true_all += expected;
                called_all += got;
            }
        }
    }
    result.true_fraction = true_all > 0 ? true_mutants / true_all : 0;
    result.called_fraction = called_all > 0 ? called_mutants / called_all : 0;
    return result;
}

// Mean and its standard error.
struct summary {
    double mean;
    double error;
};

summary summarise(const std::vector<double> &values) {
    double mean = 0;
    for (const double v : values) {
        mean += v / static_cast<double>(values.size());
    }
    double squares = 0;
    for (const double v : values) {
        squares += (v - mean) * (v - mean);
    }
    const double n = static_cast<double>(values.size());
    return summary{mean, n > 1 ? std::sqrt(squares / (n - 1) / n) : 0};
}

} // namespace

int main(int argc, char **argv) {
    const int plates = argc > 1 ? std::atoi(argv[1]) : DEFAULT_PLATES;
    if (plates < 2) {
        std::fprintf(stderr, "calling_study: give at least 2 plates per design\n");
        return 2;
    }
    std::printf("Calling accuracy on simulated plates (%d plates of %d subjects x 2 runs x %d "
                "wells + %d blanks per design; seed %llu); +- one Monte Carlo standard error\n\n",
                plates, SUBJECTS, WELLS, BLANKS, static_cast<unsigned long long>(STUDY_SEED));
    std::printf("%-34s %16s %16s %9s %9s %16s %8s\n", "design", "cells right", "mutant cells",
                "f true", "f called", "fraction bias", "refused");
    for (std::size_t d = 0; d < std::size(DESIGNS); ++d) {
        std::vector<double> right;
        std::vector<double> mutant_right;
        std::vector<double> bias;
        double true_fraction = 0;
        double called_fraction = 0;
        int refused = 0;
        for (int p = 0; p < plates; ++p) {
            std::seed_seq seed{STUDY_SEED, static_cast<std::uint64_t>(d),
                               static_cast<std::uint64_t>(p)};
            std::mt19937_64 random(seed);
            const plate_result r = simulate_plate(DESIGNS[d], random);
            if (r.refused) {
                ++refused;
                right.push_back(0);
                mutant_right.push_back(0);
                continue;
            }
            right.push_back(static_cast<double>(r.right) / r.cells);
            mutant_right.push_back(static_cast<double>(r.mutant_right) / r.mutant_cells);
            if (r.true_fraction > 0) {
                bias.push_back(r.called_fraction / r.true_fraction - 1);
            }
            true_fraction += r.true_fraction / plates;
            called_fraction += r.called_fraction / plates;
        }
        const summary a = summarise(right);
        const summary m = summarise(mutant_right);
        const summary b = summarise(bias);
        std::printf("%-34s %7.2f%% +-%5.2f %7.2f%% +-%5.2f %9.4f %9.4f %+7.2f%% +-%5.2f %8d\n",
                    DESIGNS[d].name, 100 * a.mean, 100 * a.error, 100 * m.mean, 100 * m.error,
                    true_fraction, called_fraction, 100 * b.mean, 100 * b.error, refused);
    }
    return 0;
}
