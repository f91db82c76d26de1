/*
 * Simulates the experiments a design would yield, analyses each by the methods switched on in the
 * settings, and reduces them to proportions and quantiles. Every random number comes from a stream
 * keyed by the seed and by what it is for, so results do not depend on the number of threads or
 * the order of work. Comparison statistics are judged against null pairs simulated separately, and
 * an experiment must be calibrated against them before it is tallied. One path keeps the
 * experiments for a later summary; the other tallies each as it finishes, with one tally per
 * worker.
 */
#include "plan/simulate.hpp"

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

#include "classic/service/classic_service.hpp"
#include "inference/fraction_comparison.hpp"
#include "inference/profile.hpp"
#include "support/work_pool.hpp"

namespace mutfreq::plan {
namespace {

// The stream of one cell, or of one simulation's classic seed (purpose CLASSIC_STREAM).
constexpr std::uint32_t CLASSIC_STREAM = 2;
// The "subject" word of an experiment's tie-breaking uniform (0 and 1 are the compared subjects,
// 2 and 3 the null pairs), and of the stream of the null draws' bootstrap resamples.
constexpr std::uint32_t TIE_BREAKING_SUBJECT = 4;
constexpr std::uint32_t RESAMPLE_SUBJECT = 5;

// The number of wells is deliberately not among the words: designs that differ only in wells then
// read the same stream for a cell, one further along than the other. Adding or reordering words
// changes every simulated result for a given seed.
std::mt19937_64 cell_stream(std::int32_t seed, std::uint32_t simulation, std::uint32_t subject,
                            std::uint32_t allele, std::uint32_t run) {
    std::seed_seq words{static_cast<std::uint32_t>(seed), simulation, subject, allele, run};
    return std::mt19937_64(words);
}

// 2^-53: the top 53 bits of a 64-bit output as a uniform deviate in [0, 1).
constexpr double TWO_POW_MINUS_53 = 0x1.0p-53;

// Both ends count as inside, so an interval that starts exactly at the true fraction covers it.
bool covers(double lower, double upper, double truth) {
    return lower <= truth && truth <= upper;
}

} // namespace

// For 90 hits of 100 the value is 0.9 and the standard error sqrt(0.9 * 0.1 / 100) = 0.03. With a
// total of 0 nothing is divided and both keep their initial values. When none or all hit, the
// standard error is 0.
proportion make_proportion(std::size_t hits, std::size_t total) {
    proportion p;
    p.hits = hits;
    p.total = total;
    if (total > 0) {
        p.value = static_cast<double>(hits) / static_cast<double>(total);
        p.standard_error = std::sqrt(p.value * (1 - p.value) / static_cast<double>(total));
    }
    return p;
}

// Takes the values by copy because it sorts them; callers that are done with a vector move it in.
// An empty set returns with count 0 and the other members as initialised.
quantiles make_quantiles(std::vector<double> values) {
    quantiles q;
    q.count = values.size();
    if (values.empty()) {
        return q;
    }
    std::sort(values.begin(), values.end());
    q.low = quantile_of_sorted(values, 0.05);
    q.median = quantile_of_sorted(values, 0.5);
    q.high = quantile_of_sorted(values, 0.95);
    // x_(c) and x_(n - c + 1), c = round((n + 1) / 2 - z sqrt(n / 4)), span a 95% interval of the
    // median; half its width over z is the SE.
    const double n = static_cast<double>(values.size());
    const double z = classic::multiplier(DEFAULT_LEVEL);
    // For n = 100 and z near 1.96, c = round(50.5 - 9.8) = 41, so the interval runs from the 41st
    // to the 60th value, at indices 40 and 59. For n = 3, c rounds to 0 and there is no such pair,
    // so median_se is left as initialised.
    const double c = std::round((n + 1) / 2 - z * std::sqrt(n / 4));
    if (values.size() >= 2 && c >= 1) {
        const std::size_t lo = static_cast<std::size_t>(c) - 1;
        const std::size_t hi = values.size() - static_cast<std::size_t>(c);
        q.median_se = (values[hi] - values[lo]) / (2 * z);
    }
    return q;
}

// Returns the wells in which each allele is seen, indexed by allele and then by run. The subject
// keeps apart groups drawn for the same simulation: 0 and 1 are the compared subjects, 2 and 3 a
// null pair.
count_table draw_counts(const plan_design &design, const std::vector<double> &rate,
                        std::int32_t seed, std::uint32_t simulation, std::uint32_t subject) {
    count_table count(rate.size(), std::vector<std::int32_t>(design.ge.size(), 0));
    for (std::size_t i = 0; i < rate.size(); ++i) {
        for (std::size_t k = 0; k < design.ge.size(); ++k) {
            const double p = seen_probability(copies_per_well(rate[i], design.ge[k]));
            std::mt19937_64 stream =
                cell_stream(seed, simulation, subject, static_cast<std::uint32_t>(i),
                            static_cast<std::uint32_t>(k));
            std::int32_t seen = 0;
            // One deviate is used per well, in order, so raising the wells from 40 to 48 keeps the
            // first 40 outcomes and adds eight. The count of a cell can therefore only stay or
            // grow with more wells.
            for (std::int32_t w = 0; w < design.wells[k]; ++w) {
                const double u = static_cast<double>(stream() >> 11) * TWO_POW_MINUS_53;
                // The comparison is strict and u is below 1, so a probability of 0 never gives a
                // seen well and a probability of 1 always does.
                seen += u < p ? 1 : 0;
            }
            count[i][k] = seen;
        }
    }
    return count;
}

// Gives each simulation a classic seed of its own, fixed by the main seed and the simulation's
// index. The 32 generated bits are reinterpreted as signed, so the seed can be negative.
std::int32_t classic_seed(std::int32_t seed, std::uint32_t simulation) {
    std::seed_seq words{static_cast<std::uint32_t>(seed), simulation, CLASSIC_STREAM};
    std::uint32_t out = 0;
    words.generate(&out, &out + 1);
    return static_cast<std::int32_t>(out);
}

// Draws and analyses one experiment from its index alone, touching no shared state, so that
// workers can run it in any order. The comparison yields only a statistic and a tie-breaking
// uniform here; the p-value needs the null draws and is filled in by calibrate.
simulated_experiment simulate_experiment(const plan_design &design, const plan_truth &truth,
                                         const simulation_settings &settings,
                                         std::uint32_t simulation) {
    simulated_experiment e;
    const std::vector<double> rate = allele_rates(truth);
    e.count = draw_counts(design, rate, settings.seed, simulation, 0);
    bool mutant_seen = false;
    for (std::size_t i = 0; i < rate.size(); ++i) {
        for (std::size_t k = 0; k < design.ge.size(); ++k) {
            mutant_seen = mutant_seen || (!is_progenitor(truth, i) && e.count[i][k] > 0);
            // One cell with every well positive is enough to mark the experiment, whether the
            // allele is a progenitor or a mutant.
            e.saturated_run = e.saturated_run || e.count[i][k] == design.wells[k];
        }
    }
    e.no_mutant_seen = !mutant_seen;
    const data_set data = make_data_set(design, truth, e.count, "planned");

    if (settings.likelihood) {
        const outcome<inference::subject_model> model = inference::make_subject_model(data);
        // Without a model the interval and the estimate stay unset, and the tally counts the
        // experiment by likelihood_ok. The ends are stored even when the range is not finite, so
        // that flag must be read before them.
        if (model) {
            const inference::critical_values q = inference::critical_values_at(settings.level);
            inference::profile_workspace work;
            const interval range = inference::fraction_interval(*model, q, work);
            e.estimate = inference::fraction_estimate(*model);
            e.lower = range.lower.extended();
            e.upper = range.upper.extended();
            e.likelihood_ok = range.finite();
        }
    }
    if (settings.classic_replicates > 0) {
        const std::optional<interval> classic_range = classic::fraction_interval(
            data, classic_seed(settings.seed, simulation), settings.classic_replicates,
            classic::multiplier(settings.level));
        if (classic_range) {
            e.classic_ok = true;
            e.classic_lower = classic_range->lower.extended();
            e.classic_upper = classic_range->upper.extended();
        }
    }
    if (settings.compare_to) {
        // The second subject differs from the first in its fraction alone. Drawing it as subject 1
        // keeps its wells independent of the first subject's, although simulation and seed are the
        // same.
        plan_truth other = truth;
        other.fraction = *settings.compare_to;
        const count_table other_count =
            draw_counts(design, allele_rates(other), settings.seed, simulation, 1);
        const std::vector<data_set> pair = {data,
                                            make_data_set(design, other, other_count, "compared")};
        const std::optional<double> statistic = inference::equality_statistic(pair);
        // A missing or non-finite statistic is stored as 0 with comparison_ok false, so the 0 must
        // not be taken for a real result.
        e.comparison_ok = statistic && std::isfinite(*statistic);
        e.comparison_statistic = e.comparison_ok ? *statistic : 0;
        // The uniform has its own stream, so it is the same for this simulation whatever the
        // design, and candidates of a search do not differ by how ties were broken.
        std::mt19937_64 tie = cell_stream(settings.seed, simulation, TIE_BREAKING_SUBJECT, 0, 0);
        e.comparison_uniform = static_cast<double>(tie() >> 11) * TWO_POW_MINUS_53;
    }
    return e;
}

namespace {

// rank_statistic of inference/fraction_comparison.hpp on null statistics sorted ascending.
inference::null_rank rank_in_sorted(const std::vector<double> &sorted, double t) {
    // The band treats statistics that differ only by rounding as ties; it is relative for |t|
    // above 1 and absolute below. With sorted values 0, 1, 2, 2, 5 and t = 2, and a band well
    // under 1, the result is 1 greater, 2 tied and 5 in all.
    const double band = inference::TIE_TOLERANCE * std::max(1.0, std::fabs(t));
    const auto upper = std::upper_bound(sorted.begin(), sorted.end(), t + band);
    const auto lower = std::lower_bound(sorted.begin(), sorted.end(), t - band);
    return {static_cast<std::size_t>(sorted.end() - upper), static_cast<std::size_t>(upper - lower),
            sorted.size()};
}

// A failed comparison never rejects, whatever its stored statistic. The p-value is worked out
// afresh here because the null values passed in are a resample, not the ones calibrate used.
bool rejects(const std::vector<double> &sorted_null, const simulated_experiment &e, double alpha) {
    return e.comparison_ok &&
           inference::randomised_p(rank_in_sorted(sorted_null, e.comparison_statistic),
                                   e.comparison_uniform) <= alpha;
}

} // namespace

namespace {

// The null pairs' statistics: pairs of subjects at the mean of the two fractions, on streams of
// their own (subjects 2 and 3), so that every candidate design of a search shares them.
std::vector<double> null_statistics(const plan_design &design, const plan_truth &truth,
                                    const simulation_settings &settings) {
    // compare_to must be set, since it is dereferenced below. The number of null pairs is fixed
    // and does not follow settings.simulations.
    const std::size_t nulls = NULL_SIMULATIONS;
    std::vector<double> statistic(nulls, 0.0);
    plan_truth null_truth = truth;
    // For fractions 0.02 and 0.04 both null subjects are drawn at 0.03, so the hypothesis of equal
    // fractions holds for every pair.
    null_truth.fraction = (truth.fraction + *settings.compare_to) / 2;
    const std::vector<double> null_rate = allele_rates(null_truth);
    run_indexed(nulls, settings.threads, [&](std::size_t j, std::size_t) {
        const auto b = static_cast<std::uint32_t>(j);
        const std::vector<data_set> pair = {
            make_data_set(design, null_truth, draw_counts(design, null_rate, settings.seed, b, 2),
                          "null 1"),
            make_data_set(design, null_truth, draw_counts(design, null_rate, settings.seed, b, 3),
                          "null 2")};
        // Each task writes only its own slot, so the threads need no lock. A pair without a
        // statistic counts as 0, which keeps the reference at its full size.
        statistic[j] = inference::equality_statistic(pair).value_or(0.0);
        return true;
    });
    return statistic;
}

// The null statistics sorted, and NULL_RESAMPLES bootstrap resamples of them, each sorted, for
// the null draws' share of the power's Monte Carlo error.
struct null_reference {
    std::vector<double> sorted;
    std::vector<std::vector<double>> resamples;
};

// Each resample draws as many values as there are null statistics, with replacement, and is sorted
// because rank_in_sorted searches by bisection. The draws run on one stream in one thread, so the
// resamples are the same for any thread count. The statistics must not be empty, as their number
// is the divisor of the remainder.
null_reference make_null_reference(const std::vector<double> &statistic,
                                   const simulation_settings &settings) {
    null_reference reference;
    reference.sorted = statistic;
    std::sort(reference.sorted.begin(), reference.sorted.end());
    std::mt19937_64 stream = cell_stream(settings.seed, 0, RESAMPLE_SUBJECT, 0, 0);
    const std::size_t nulls = statistic.size();
    reference.resamples.assign(NULL_RESAMPLES, std::vector<double>(nulls));
    for (std::vector<double> &resample : reference.resamples) {
        for (double &x : resample) {
            // stream() % nulls is biased by at most nulls / 2^64, far below anything measured.
            x = statistic[stream() % nulls];
        }
        std::sort(resample.begin(), resample.end());
    }
    return reference;
}

// Calibrates an experiment's statistic against the null draws.
void calibrate(simulated_experiment &e, const null_reference &reference) {
    // Without a usable statistic comparison_p is left untouched, so readers test comparison_ok
    // first, as the tally does.
    if (e.comparison_ok) {
        e.comparison_p = inference::randomised_p(
            rank_in_sorted(reference.sorted, e.comparison_statistic), e.comparison_uniform);
    }
}

// What the summary needs of the experiments: their counts, and the values whose quantiles it
// reports. Independent of the order in which experiments are added, so that threads can keep a
// tally each and merge them.
struct experiment_tally {
    // Experiments added, failed ones included; this is the denominator of the proportions in the
    // summary.
    std::size_t n = 0;
    std::size_t none = 0;
    std::size_t saturated = 0;
    std::size_t covered = 0;
    std::size_t classic_covered = 0;
    std::size_t rejected = 0;
    // Experiments with a finite interval but no estimate. They still count towards widths and
    // coverage, unlike likelihood_failures, which contribute to neither.
    std::size_t estimate_missing = 0;
    std::size_t likelihood_failures = 0;
    std::size_t classic_failures = 0;
    std::size_t comparison_failures = 0;
    std::vector<double> estimates;
    std::vector<double> widths;
    std::vector<double> classic_widths;
    // One count of rejections per null resample, in the order of the resamples. Tallies can be
    // added element by element only because all of them use the same reference.
    std::vector<std::size_t> resample_rejections;

    // With compare_to set, the experiment must already have gone through calibrate, because the
    // rejection is read from comparison_p. The settings must be those it was simulated with, since
    // they decide which failures are counted.
    void add(const simulated_experiment &e, const plan_truth &truth,
             const simulation_settings &settings) {
        ++n;
        none += e.no_mutant_seen ? 1 : 0;
        saturated += e.saturated_run ? 1 : 0;
        if (settings.likelihood) {
            if (e.likelihood_ok) {
                widths.push_back(e.upper - e.lower);
                covered += covers(e.lower, e.upper, truth.fraction) ? 1 : 0;
                if (e.estimate) {
                    estimates.push_back(*e.estimate);
                } else {
                    ++estimate_missing;
                }
            } else {
                ++likelihood_failures;
            }
        }
        if (settings.classic_replicates > 0) {
            if (e.classic_ok) {
                classic_widths.push_back(e.classic_upper - e.classic_lower);
                classic_covered += covers(e.classic_lower, e.classic_upper, truth.fraction) ? 1 : 0;
            } else {
                ++classic_failures;
            }
        }
        if (settings.compare_to) {
            comparison_failures += e.comparison_ok ? 0 : 1;
            // A failed comparison counts as no rejection but stays in n, so failures lower the
            // power instead of shrinking its denominator.
            rejected += e.comparison_ok && e.comparison_p <= settings.alpha ? 1 : 0;
        }
    }

    // The experiment's decisions again against each resample of the null draws.
    void add_resample_decisions(const simulated_experiment &e, const null_reference &reference,
                                double alpha) {
        // Sizes the vector on the first call and leaves it alone afterwards, so a tally needs no
        // knowledge of the reference when it is created.
        resample_rejections.resize(reference.resamples.size(), 0);
        for (std::size_t r = 0; r < reference.resamples.size(); ++r) {
            resample_rejections[r] += rejects(reference.resamples[r], e, alpha) ? 1 : 0;
        }
    }

    void merge(experiment_tally &&other) {
        n += other.n;
        none += other.none;
        saturated += other.saturated;
        covered += other.covered;
        classic_covered += other.classic_covered;
        rejected += other.rejected;
        estimate_missing += other.estimate_missing;
        likelihood_failures += other.likelihood_failures;
        classic_failures += other.classic_failures;
        comparison_failures += other.comparison_failures;
        estimates.insert(estimates.end(), other.estimates.begin(), other.estimates.end());
        widths.insert(widths.end(), other.widths.begin(), other.widths.end());
        classic_widths.insert(classic_widths.end(), other.classic_widths.begin(),
                              other.classic_widths.end());
        // A worker that received no experiment has an empty vector here, and the tally merged into
        // may be shorter too. Growing to the longer length with zeros keeps both cases correct.
        if (resample_rejections.size() < other.resample_rejections.size()) {
            resample_rejections.resize(other.resample_rejections.size(), 0);
        }
        for (std::size_t r = 0; r < other.resample_rejections.size(); ++r) {
            resample_rejections[r] += other.resample_rejections[r];
        }
    }

    // Can be called only on an rvalue, because it moves the value vectors out; the tally must not
    // be used again.
    simulation_summary summary(const simulation_settings &settings) && {
        simulation_summary s;
        s.simulations = static_cast<int>(n);
        s.estimate_missing = estimate_missing;
        s.likelihood_failures = likelihood_failures;
        s.classic_failures = classic_failures;
        s.comparison_failures = comparison_failures;
        s.no_mutant_seen = make_proportion(none, n);
        s.saturated_run = make_proportion(saturated, n);
        s.estimate = make_quantiles(std::move(estimates));
        s.width = make_quantiles(std::move(widths));
        // Failed intervals remain in the denominator: 940 covering out of 1000 with 10 failures
        // gives 0.94, not 940 / 990. With the likelihood analysis off, a total of 0 yields an
        // empty proportion.
        s.likelihood_coverage = make_proportion(covered, settings.likelihood ? n : 0);
        if (settings.classic_replicates > 0) {
            s.classic_coverage = make_proportion(classic_covered, n);
            s.classic_width = make_quantiles(std::move(classic_widths));
        }
        if (settings.compare_to) {
            s.power = make_proportion(rejected, n);
            const std::size_t r = resample_rejections.size();
            // The sample variance divides by r - 1, so at least two resamples are needed; with
            // fewer, the binomial standard error stands alone.
            if (r >= 2 && n > 0) {
                double mean = 0;
                for (const std::size_t hits : resample_rejections) {
                    mean += static_cast<double>(hits) / static_cast<double>(n);
                }
                mean /= static_cast<double>(r);
                double squares = 0;
                for (const std::size_t hits : resample_rejections) {
                    const double d = static_cast<double>(hits) / static_cast<double>(n) - mean;
                    squares += d * d;
                }
                // The experiments are the same for every resample, so the spread of these powers
                // comes from the null draws alone.
                const double null_variance = squares / static_cast<double>(r - 1);
                s.power_null_se = std::sqrt(null_variance);
                // The two sources of error are independent draws, so their variances add: 0.009
                // from the experiments and 0.012 from the null draws give 0.015.
                s.power->standard_error =
                    std::sqrt(s.power->standard_error * s.power->standard_error + null_variance);
            }
        }
        return s;
    }
};

} // namespace

// Keeps every experiment, in order of its index, at a memory cost that grows with the simulations.
// The null pairs are drawn only after the experiments; as their streams are separate, this gives
// the same figures as simulate_and_summarise, which draws them first.
simulation_run simulate_experiments(const plan_design &design, const plan_truth &truth,
                                    const simulation_settings &settings,
                                    const progress_callback &on_progress) {
    const std::size_t total = settings.simulations > 0 ? settings.simulations : 0;
    simulation_run run;
    std::vector<simulated_experiment> &experiments = run.experiments;
    experiments.resize(total);
    run_indexed(
        total, settings.threads,
        [&](std::size_t j, std::size_t) {
            experiments[j] =
                simulate_experiment(design, truth, settings, static_cast<std::uint32_t>(j));
            return true;
        },
        on_progress);
    if (!settings.compare_to) {
        return run;
    }
    const null_reference reference =
        make_null_reference(null_statistics(design, truth, settings), settings);
    // Serves only to collect the decisions against the resamples; the other counts are made later
    // by summarise_experiments.
    experiment_tally decisions;
    for (simulated_experiment &e : experiments) {
        calibrate(e, reference);
        decisions.add_resample_decisions(e, reference, settings.alpha);
    }
    run.resample_rejections = std::move(decisions.resample_rejections);
    return run;
}

// Expects the settings the run was made with. In particular, resample_rejections were already
// decided at that alpha, while the power itself is decided here, so another alpha would pair a
// power with the wrong error.
simulation_summary summarise_experiments(const simulation_run &run, const plan_truth &truth,
                                         const simulation_settings &settings) {
    experiment_tally tally;
    for (const simulated_experiment &e : run.experiments) {
        tally.add(e, truth, settings);
    }
    tally.resample_rejections = run.resample_rejections;
    return std::move(tally).summary(settings);
}

simulation_summary simulate_and_summarise(const plan_design &design, const plan_truth &truth,
                                          const simulation_settings &settings,
                                          const progress_callback &on_progress) {
    const std::size_t total = settings.simulations > 0 ? settings.simulations : 0;
    // The null draws first, so that each experiment is calibrated and tallied as it finishes
    // and none is kept.
    std::optional<null_reference> reference;
    if (settings.compare_to) {
        reference = make_null_reference(null_statistics(design, truth, settings), settings);
    }
    // A tally per worker, merged at the end: the summary does not depend on the order in which
    // experiments are added.
    std::vector<experiment_tally> tallies(pool_workers(total, settings.threads));
    run_indexed(
        total, settings.threads,
        [&](std::size_t j, std::size_t worker) {
            simulated_experiment e =
                simulate_experiment(design, truth, settings, static_cast<std::uint32_t>(j));
            experiment_tally &mine = tallies[worker];
            // Calibration has to precede add, which reads comparison_p. The experiment is dropped
            // at the end of the task, leaving only its counts and a few values.
            if (reference) {
                calibrate(e, *reference);
                mine.add_resample_decisions(e, *reference, settings.alpha);
            }
            mine.add(e, truth, settings);
            return true;
        },
        on_progress);
    experiment_tally tally;
    if (reference) {
        // Fixes the length to the number of resamples even when no experiment was run.
        tally.resample_rejections.assign(reference->resamples.size(), 0);
    }
    for (experiment_tally &mine : tallies) {
        tally.merge(std::move(mine));
    }
    return std::move(tally).summary(settings);
}

// Interpolates linearly between the two nearest order statistics. For 10, 20, 30, 40 and prob 0.5,
// h is 1.5, so the result lies halfway between indices 1 and 2, at 25. The vector must be sorted
// and not empty, and prob must lie in [0, 1].
double quantile_of_sorted(const std::vector<double> &sorted, double prob) {
    const double h = (static_cast<double>(sorted.size()) - 1) * prob;
    const std::size_t below = static_cast<std::size_t>(std::floor(h));
    // At prob 1, below is already the last index, and the cap keeps above from running past the
    // end.
    const std::size_t above = std::min(below + 1, sorted.size() - 1);
    return sorted[below] + (h - static_cast<double>(below)) * (sorted[above] - sorted[below]);
}

} // namespace mutfreq::plan
