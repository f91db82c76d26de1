// Coverage study of the likelihood intervals and tests, by simulation from the single-hit model.
//
// For each design (runs with their ge and wells, true rates of the progenitor alleles and of the
// mutants) the study draws data sets: the count of allele i in run k is the number of the run's
// wells in which at least one copy is present, Binomial(wells_k, 1 - exp(-rate_i * 2 ge_k)), drawn
// well by well from a 64-bit Mersenne Twister (std::mt19937_64, whose output the standard fixes)
// seeded with (STUDY_SEED, design, data set): the same table on every machine and for any number
// of threads. Each data set is analysed by each method, and the table gives per design and method:
//   - the two-sided coverage of the 95% interval of the mutant fraction, of the upper end of the
//     one-sided 95% bound (the upper end of the 90% two-sided interval), and of the total rate;
//   - the coverage of the 95% interval of each allele's rate, progenitors and mutants apart (a
//     mutant seen in no well has the interval of the pool of unseen sizes: the likelihood of a
//     single allele seen in no well is the same line);
//   - the mean width of the fraction's interval, and how many intervals had zero width or a NaN
//   end;
//   - for designs with 3 or more runs, how often the goodness-of-fit p-value of a seen allele is
//     below 0.05;
// and for the comparison designs (two subjects with the same true fraction) the rejection rate of
// the equality tests at alpha = 0.05.
//
// Monte Carlo error: with 2000 data sets a coverage near 95% has a standard error of 0.5%.
//
//   cmake --preset default -B build/bench -DMUTFREQ_BUILD_BENCH=ON
//   cmake --build build/bench --target coverage_study
//   ./build/bench/bench/coverage_study [data-sets-per-design] [threads] [draws] [comparisons]
//
// draws: parametric-bootstrap data sets per calibrated comparison (default 199); "comparisons"
// as the fourth argument runs the equality tests only.
//
// bench/coverage_study.txt holds its output with the defaults (2000 data sets per design).
//
// Methods. "likelihood" is the profile-likelihood analysis (inference/likelihood_analysis.hpp).
// "classic" is the classic program's analysis (classic/service/classic_service.hpp) with its
// 1000-replicate parametric bootstrap, seeded per data set: the total rate t +- 1.959964 SE, each
// kept allele's rate likewise (an allele the classic trimming dropped has no interval: it counts as
// [0, 0]), and the mutant fraction sin(asin(mf) +- 1.959964 SE) with the arcsine ends clamped to
// [0, pi/2]; its one-sided 95% upper bound uses 1.644854 instead. A data set the classic engine
// refuses counts as an interval with NaN ends. Beside the likelihood-ratio tests of each comparison
// pair stands the classic two-sample Z test of the two arcsine-transformed fractions and their
// bootstrap SEs (inference/z_test.hpp), rejecting at twice its one-sided significance below alpha;
// it is undefined where both SEs are 0 (no mutant seen in either subject).

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "classic/service/classic_service.hpp"
#include "inference/fraction_comparison.hpp"
#include "inference/likelihood_analysis.hpp"
#include "inference/z_test.hpp"
#include "state/data_set.hpp"

namespace mutfreq::study {
namespace {

constexpr std::uint64_t STUDY_SEED = 20240615;
constexpr int DEFAULT_DATA_SETS = 2000;
// Parametric-bootstrap draws per calibrated test in the size study: 199 puts the rejection
// threshold 0.05 on the grid of (1 + X) / 200 exactly (X <= 9), so the test's size is not biased
// by the coarseness of the draws; the extra Monte Carlo variance of each p-value averages out over
// the 2000 sets (Davison & Hinkley 1997, sec. 4.2.5, on B = 99 or 199 for size studies).
constexpr int DEFAULT_CALIBRATION_DRAWS = 199;
constexpr double ALPHA = 0.05;
// The classic program's bootstrap replicates.
constexpr int CLASSIC_REPLICATES = 1000;
// Standard normal quantiles at 0.975 and 0.95, to the digits the classic report prints with.
constexpr double Z_975 = 1.959964;
constexpr double Z_95 = 1.644854;

struct design {
    std::string name;
    std::vector<double> ge;
    std::vector<std::int32_t> wells;
    std::vector<double> progenitor_rates; // one rate: a homozygous subject
    std::vector<double> mutant_rates;
};

// Mutant rate such that one mutant is the fraction f of the total with progenitors summing to p:
// m / (m + p) = f.
double mutant_rate_for_fraction(double f, double progenitor_total) {
    return f / (1 - f) * progenitor_total;
}

std::vector<design> interval_designs() {
    std::vector<design> d = {
        {"example-like", {0.75, 0.75, 0.75}, {120, 120, 88}, {0.57, 0.81}, {0.023}},
        {"five mutants",
         {0.5, 1.0, 1.5, 2.0, 2.5},
         {96, 96, 96, 96, 96},
         {0.5, 0.6},
         {0.004, 0.004, 0.004, 0.004, 0.004}},
        {"homozygous", {0.3, 0.6, 1.2}, {96, 96, 96}, {1.0}, {0.02, 0.01}},
    };
    for (const double f : {0.002, 0.005, 0.01, 0.02, 0.05}) {
        char name[64];
        std::snprintf(name, sizeof name, "2x48 fraction %.3f", f);
        d.push_back({name, {0.5, 1.0}, {48, 48}, {0.6, 0.6}, {mutant_rate_for_fraction(f, 1.2)}});
    }
    return d;
}

struct comparison_design {
    design each; // every subject's design and truth
    int subjects;
};

std::vector<comparison_design> comparison_designs() {
    std::vector<comparison_design> d;
    for (const double f : {0.002, 0.005, 0.01, 0.02, 0.05}) {
        char name[64];
        std::snprintf(name, sizeof name, "2x48 both at %.3f", f);
        d.push_back(
            {{name, {0.5, 1.0}, {48, 48}, {0.6, 0.6}, {mutant_rate_for_fraction(f, 1.2)}}, 2});
    }
    d.push_back({{"2x48 three at 0.010",
                  {0.5, 1.0},
                  {48, 48},
                  {0.6, 0.6},
                  {mutant_rate_for_fraction(0.01, 1.2)}},
                 3});
    return d;
}

double true_fraction(const design &d) {
    double m = 0, p = 0;
    for (const double r : d.mutant_rates) {
        m += r;
    }
    for (const double r : d.progenitor_rates) {
        p += r;
    }
    return m / (m + p);
}

// Sizes: progenitors 100 and 101 (100 twice when homozygous), mutants 200, 201, ...
data_set simulate(const design &d, std::mt19937_64 &random) {
    data_set s;
    s.ge = d.ge;
    s.wells = d.wells;
    s.progenitor = {100, d.progenitor_rates.size() == 1 ? 100 : 101};
    std::vector<double> rates = d.progenitor_rates;
    for (std::size_t i = 0; i < d.progenitor_rates.size(); ++i) {
        s.allele_size.push_back(100 + static_cast<std::int32_t>(i));
    }
    for (std::size_t j = 0; j < d.mutant_rates.size(); ++j) {
        s.allele_size.push_back(200 + static_cast<std::int32_t>(j));
        rates.push_back(d.mutant_rates[j]);
    }
    for (const double rate : rates) {
        std::vector<std::int32_t> row;
        for (std::size_t k = 0; k < d.ge.size(); ++k) {
            const double p = -std::expm1(-rate * 2 * d.ge[k]);
            std::int32_t seen = 0;
            for (std::int32_t w = 0; w < d.wells[k]; ++w) {
                // 53 random bits: a uniform double in [0, 1).
                seen += static_cast<double>(random() >> 11) * 0x1p-53 < p;
            }
            row.push_back(seen);
        }
        s.seen_count.push_back(row);
    }
    return s;
}

// An interval's ends on the extended real line: an unbounded end is infinite and an unknown one
// NaN, which the tallies count as such.
struct ends {
    double lower;
    double upper;
};

ends on_real_line(const interval &i) {
    return {i.lower.extended(), i.upper.extended()};
}

// What a method gives for one data set; alleles in the order of `simulate`.
struct method_result {
    ends fraction;
    double fraction_one_sided_upper; // one-sided 95% upper bound
    ends total;
    std::vector<ends> alleles; // empty when the method has none
    std::vector<double> gof_p; // seen alleles, when testable
};

struct method {
    const char *name;
    std::function<method_result(const data_set &, std::uint64_t seed)> analyse;
};

method_result likelihood_method(const data_set &data, std::uint64_t) {
    // A refused analysis counts as results without a figure: every interval unknown.
    const auto or_none = [](outcome<inference::likelihood_results> made) {
        return made ? std::move(made).value() : inference::likelihood_results{};
    };
    const inference::likelihood_results r = or_none(inference::analyse_likelihood(data, 0.95));
    const inference::likelihood_results r90 = or_none(inference::analyse_likelihood(data, 0.90));
    method_result m;
    m.fraction = on_real_line(r.mutant_fraction.likelihood_interval);
    m.fraction_one_sided_upper = r90.mutant_fraction.likelihood_interval.upper.extended();
    m.total = on_real_line(r.total_rate.likelihood_interval);
    for (const std::int32_t size : data.allele_size) {
        const auto found = std::find_if(r.alleles.begin(), r.alleles.end(),
                                        [&](const auto &a) { return a.size == size; });
        m.alleles.push_back(on_real_line(found == r.alleles.end()
                                             ? r.unseen.rate_likelihood_interval
                                             : found->rate.likelihood_interval));
        if (found != r.alleles.end() && found->gof.testable && !found->saturated &&
            found->rate.estimate.value_or(0) > 0) {
            m.gof_p.push_back(found->gof.p);
        }
    }
    return m;
}

// The classic seed is a 32-bit value; any one is valid.
std::int32_t classic_seed(std::uint64_t seed) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(seed));
}

// sin of an arcsine-scale end clamped to [0, pi/2], where the fraction lives.
double fraction_from_asin(double asin_end) {
    return std::sin(std::clamp(asin_end, 0.0, std::acos(-1.0) / 2));
}

method_result classic_method(const data_set &data, std::uint64_t seed) {
    method_result m;
    const double nan = std::nan("");
    try {
        const classic::bootstrap_analysis r =
            classic::analyse(data, classic_seed(seed), CLASSIC_REPLICATES, false);
        const double asin = r.fraction_asin;
        const double asin_se = r.fraction_asin_bootstrap_se;
        m.fraction = {fraction_from_asin(asin - Z_975 * asin_se),
                      fraction_from_asin(asin + Z_975 * asin_se)};
        m.fraction_one_sided_upper = fraction_from_asin(asin + Z_95 * asin_se);
        const double t = r.total_rate;
        const double t_se = r.total_rate_bootstrap_se;
        m.total = {t - Z_975 * t_se, t + Z_975 * t_se};
        for (const std::int32_t size : data.allele_size) {
            ends range{0, 0};
            for (std::size_t a = 0; a < r.allele_size.size(); ++a) {
                if (r.allele_size[a] == size) {
                    const double rate = r.rate[a];
                    const double se = r.rate_bootstrap_se[a];
                    range = {rate - Z_975 * se, rate + Z_975 * se};
                }
            }
            m.alleles.push_back(range);
        }
    } catch (const std::exception &) {
        m = method_result{{nan, nan}, nan, {nan, nan}, {}, {}};
        m.alleles.assign(data.allele_size.size(), {nan, nan});
    }
    return m;
}

std::vector<method> methods() {
    return {{"likelihood", likelihood_method}, {"classic", classic_method}};
}

// The classic Z test's two-sided rejection of one pair; nothing where Z is undefined.
std::optional<bool> classic_z_rejects(const data_set &first, const data_set &second,
                                      std::uint64_t seed) {
    try {
        const classic::bootstrap_analysis a =
            classic::analyse(first, classic_seed(seed), CLASSIC_REPLICATES, false);
        const classic::bootstrap_analysis b =
            classic::analyse(second, classic_seed(seed + 1), CLASSIC_REPLICATES, false);
        const z_comparison z =
            compare_two_frequencies(a.fraction_asin, b.fraction_asin, a.fraction_asin_bootstrap_se,
                                    b.fraction_asin_bootstrap_se);
        if (std::isnan(z.z)) {
            return std::nullopt;
        }
        return 2 * z.significance < ALPHA;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

struct tally {
    long n = 0;
    long fraction_covered = 0;
    long fraction_upper_covered = 0;
    long one_sided_covered = 0;
    long total_covered = 0;
    long progenitor_n = 0, progenitor_covered = 0;
    long mutant_n = 0, mutant_covered = 0;
    long zero_width = 0, not_a_number = 0, unbounded_total = 0;
    double fraction_width = 0;
    long gof_n = 0, gof_rejected = 0;
    long no_mutant_seen = 0;
};

bool covers(const ends &i, double x) {
    return i.lower <= x && x <= i.upper;
}
bool improper(const ends &i) {
    return std::isnan(i.lower) || std::isnan(i.upper);
}

void add(tally &t, const design &d, const data_set &data, const method_result &m) {
    const double phi = true_fraction(d);
    double total = 0;
    std::vector<double> rates = d.progenitor_rates;
    rates.insert(rates.end(), d.mutant_rates.begin(), d.mutant_rates.end());
    for (const double r : rates) {
        total += r;
    }
    ++t.n;
    t.fraction_covered += covers(m.fraction, phi);
    t.fraction_upper_covered += phi <= m.fraction.upper;
    t.one_sided_covered += phi <= m.fraction_one_sided_upper;
    t.total_covered += covers(m.total, total);
    t.unbounded_total += std::isinf(m.total.upper);
    t.fraction_width += m.fraction.upper - m.fraction.lower;
    t.zero_width += !(m.fraction.upper > m.fraction.lower) || !(m.total.upper > m.total.lower);
    t.not_a_number += improper(m.fraction) || improper(m.total);
    for (std::size_t i = 0; i < m.alleles.size(); ++i) {
        const bool progenitor = i < d.progenitor_rates.size();
        (progenitor ? t.progenitor_n : t.mutant_n) += 1;
        (progenitor ? t.progenitor_covered : t.mutant_covered) += covers(m.alleles[i], rates[i]);
        t.zero_width += !(m.alleles[i].upper > m.alleles[i].lower);
        t.not_a_number += improper(m.alleles[i]);
    }
    if (d.ge.size() >= 3) {
        for (const double p : m.gof_p) {
            ++t.gof_n;
            t.gof_rejected += p < ALPHA;
        }
    }
    bool any_mutant = false;
    for (std::size_t i = d.progenitor_rates.size(); i < data.seen_count.size(); ++i) {
        for (const std::int32_t s : data.seen_count[i]) {
            any_mutant = any_mutant || s > 0;
        }
    }
    t.no_mutant_seen += !any_mutant;
}

std::uint64_t seed_of(std::uint64_t study_part, std::uint64_t design, std::uint64_t index) {
    std::seed_seq seq{STUDY_SEED, study_part, design, index};
    std::uint64_t out[1];
    std::uint32_t words[2];
    seq.generate(words, words + 2);
    out[0] = (static_cast<std::uint64_t>(words[0]) << 32) | words[1];
    return out[0];
}

// Runs body(i) for i in [0, n) on `threads` threads, each index once.
void parallel_for(int n, int threads, const std::function<void(int)> &body) {
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            for (int i = t; i < n; i += threads) {
                body(i);
            }
        });
    }
    for (std::thread &th : pool) {
        th.join();
    }
}

double percent(long part, long whole) {
    return whole == 0 ? NAN : 100.0 * part / whole;
}

void interval_study(int n, int threads) {
    std::printf("Intervals: %d data sets per design; coverage in %% (Monte Carlo s.e. about 0.5%% "
                "near 95%%)\n\n",
                n);
    std::printf("%-20s %-10s %7s %6s %7s %7s %9s %7s %7s %7s %6s %7s %7s\n", "design", "method",
                "phi", "none%", "phi95", "upper", "1side95", "width", "total", "prog", "mut",
                "0w/NaN", "gof<.05");
    const std::vector<design> designs = interval_designs();
    for (std::size_t di = 0; di < designs.size(); ++di) {
        const design &d = designs[di];
        for (const method &m : methods()) {
            std::vector<tally> per(n);
            parallel_for(n, threads, [&](int i) {
                std::mt19937_64 random(seed_of(1, di, i));
                const data_set data = simulate(d, random);
                add(per[i], d, data, m.analyse(data, seed_of(2, di, i)));
            });
            tally t;
            for (const tally &x : per) {
                t.n += x.n;
                t.fraction_covered += x.fraction_covered;
                t.fraction_upper_covered += x.fraction_upper_covered;
                t.one_sided_covered += x.one_sided_covered;
                t.total_covered += x.total_covered;
                t.progenitor_n += x.progenitor_n;
                t.progenitor_covered += x.progenitor_covered;
                t.mutant_n += x.mutant_n;
                t.mutant_covered += x.mutant_covered;
                t.zero_width += x.zero_width;
                t.not_a_number += x.not_a_number;
                t.unbounded_total += x.unbounded_total;
                t.fraction_width += x.fraction_width;
                t.gof_n += x.gof_n;
                t.gof_rejected += x.gof_rejected;
                t.no_mutant_seen += x.no_mutant_seen;
            }
            char gof[16] = "-";
            if (t.gof_n > 0) {
                std::snprintf(gof, sizeof gof, "%.1f", percent(t.gof_rejected, t.gof_n));
            }
            std::printf("%-20s %-10s %7.4f %6.1f %7.1f %7.1f %9.1f %7.4f %7.1f %7.1f %6.1f "
                        "%3ld/%-3ld %7s\n",
                        d.name.c_str(), m.name, true_fraction(d), percent(t.no_mutant_seen, t.n),
                        percent(t.fraction_covered, t.n), percent(t.fraction_upper_covered, t.n),
                        percent(t.one_sided_covered, t.n), t.fraction_width / t.n,
                        percent(t.total_covered, t.n),
                        percent(t.progenitor_covered, t.progenitor_n),
                        percent(t.mutant_covered, t.mutant_n), t.zero_width, t.not_a_number, gof);
        }
    }
    std::printf("\nphi: true mutant fraction; none%%: data sets with no mutant seen; phi95: "
                "two-sided coverage of the 95%% interval; upper: its upper end alone; 1side95: "
                "the one-sided 95%% upper bound; width: mean width of the 95%% interval; total, "
                "prog, mut: coverage of the total rate and of each progenitor's and mutant's rate; "
                "0w/NaN: intervals of zero width / with a NaN end; gof<.05: seen alleles whose "
                "goodness-of-fit p < 0.05 (3 or more runs).\n");
}

struct comparison_tally {
    long n = 0, undefined = 0;
    long calibrated = 0, conservative = 0, chi_square = 0;
    long first_greater = 0, first_less = 0;
    long classic_undefined = 0, classic_rejected = 0;
};

// Rejections in % with the Monte Carlo standard error of the rate, "4.9 +- 0.5".
std::string rate_with_se(long hits, long n) {
    const double p = n > 0 ? static_cast<double>(hits) / static_cast<double>(n) : 0;
    char text[32];
    std::snprintf(text, sizeof text, "%.1f +- %.1f", 100 * p,
                  n > 0 ? 100 * std::sqrt(p * (1 - p) / static_cast<double>(n)) : 0.0);
    return text;
}

void comparison_study(int n, int threads, int calibration_draws) {
    std::printf("\nEquality tests at equal true fractions, alpha = %.2f: %d sets of subjects per "
                "design; rejection rate in %% +- its Monte Carlo s.e.; the calibrated test "
                "draws %d parametric-bootstrap data sets per comparison\n\n",
                ALPHA, n, calibration_draws);
    std::printf("%-20s %-22s %14s %14s %14s %9s\n", "design", "test", "reject", "1st>2nd",
                "1st<2nd", "undefined");
    const std::vector<comparison_design> designs = comparison_designs();
    for (std::size_t di = 0; di < designs.size(); ++di) {
        const comparison_design &d = designs[di];
        std::vector<comparison_tally> per(n);
        parallel_for(n, threads, [&](int i) {
            std::mt19937_64 random(seed_of(3, di, i));
            std::vector<data_set> set;
            for (int s = 0; s < d.subjects; ++s) {
                set.push_back(simulate(d.each, random));
            }
            inference::calibration_settings calibration;
            calibration.simulations = calibration_draws;
            calibration.seed = static_cast<std::int32_t>(seed_of(5, di, i));
            calibration.pairs = false;
            const outcome<inference::fraction_comparison> tested =
                inference::compare_fractions(set, calibration);
            comparison_tally &t = per[i];
            t.n = 1;
            if (d.subjects == 2) {
                const std::optional<bool> classic =
                    classic_z_rejects(set[0], set[1], seed_of(4, di, i));
                t.classic_undefined = !classic;
                t.classic_rejected = classic.value_or(false);
            }
            if (!tested || std::isnan(tested->p) || std::isnan(tested->p_chi_square)) {
                t.undefined = 1;
                return;
            }
            const inference::fraction_comparison &c = *tested;
            // A Monte Carlo test rejects at p <= alpha: with alpha (B + 1) a whole number its
            // size is then alpha for a continuous statistic (Davison & Hinkley 1997, sec. 4.2.5).
            t.calibrated = c.p <= ALPHA;
            t.conservative = c.p_conservative <= ALPHA;
            t.chi_square = c.p_chi_square < ALPHA;
            if (d.subjects == 2) {
                t.first_greater = c.pairs[0].p_first_greater <= ALPHA;
                t.first_less = c.pairs[0].p_first_less <= ALPHA;
            }
        });
        comparison_tally t;
        for (const comparison_tally &x : per) {
            t.n += x.n;
            t.undefined += x.undefined;
            t.calibrated += x.calibrated;
            t.conservative += x.conservative;
            t.chi_square += x.chi_square;
            t.first_greater += x.first_greater;
            t.first_less += x.first_less;
            t.classic_undefined += x.classic_undefined;
            t.classic_rejected += x.classic_rejected;
        }
        const bool two = d.subjects == 2;
        const long defined = t.n - t.undefined;
        std::printf("%-20s %-22s %14s %14s %14s %9ld\n", d.each.name.c_str(), "LR, calibrated",
                    rate_with_se(t.calibrated, defined).c_str(),
                    two ? rate_with_se(t.first_greater, defined).c_str() : "-",
                    two ? rate_with_se(t.first_less, defined).c_str() : "-", t.undefined);
        std::printf("%-20s %-22s %14s %14s %14s %9ld\n", d.each.name.c_str(),
                    "LR, ties counted above", rate_with_se(t.conservative, defined).c_str(), "-",
                    "-", t.undefined);
        std::printf("%-20s %-22s %14s %14s %14s %9ld\n", d.each.name.c_str(), "LR, chi-square",
                    rate_with_se(t.chi_square, defined).c_str(), "-", "-", t.undefined);
        if (two) {
            std::printf("%-20s %-22s %14s %14s %14s %9ld\n", d.each.name.c_str(), "classic Z",
                        rate_with_se(t.classic_rejected, t.n - t.classic_undefined).c_str(), "-",
                        "-", t.classic_undefined);
        }
        std::fflush(stdout);
    }
    std::printf(
        "\nreject: the likelihood-ratio test of equal fractions, its p-value calibrated by the "
        "parametric bootstrap under equality (draws tied with the statistic ranked at random; "
        "\"ties counted above\": every tie counted as at or above it) or referred to chi-square; "
        "1st>2nd, 1st<2nd: the "
        "calibrated one-sided signed-root tests, each at alpha (expected alpha each under "
        "equality); classic Z: the two-sample Z test of the arcsine fractions with their "
        "bootstrap SEs, rejecting where twice its one-sided significance is below alpha, among "
        "the pairs where Z is defined; undefined: sets where the test gives no answer.\n");
}

} // namespace
} // namespace mutfreq::study

int main(int argc, char **argv) {
    const int n = argc > 1 ? std::atoi(argv[1]) : mutfreq::study::DEFAULT_DATA_SETS;
    const int threads = argc > 2 ? std::atoi(argv[2]) : 2;
    if (n <= 0 || threads <= 0) {
        std::fprintf(stderr, "usage: coverage_study [data-sets-per-design] [threads]\n");
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    const int draws = argc > 3 ? std::atoi(argv[3]) : mutfreq::study::DEFAULT_CALIBRATION_DRAWS;
    const bool comparisons_only = argc > 4 && std::string(argv[4]) == "comparisons";
    if (draws <= 0) {
        std::fprintf(stderr, "usage: coverage_study [data-sets] [threads] [draws] [comparisons]\n");
        return 2;
    }
    if (!comparisons_only) {
        mutfreq::study::interval_study(n, threads);
    }
    mutfreq::study::comparison_study(n, threads, draws);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr, "%.1f s\n", seconds);
    return 0;
}
