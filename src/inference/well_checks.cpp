/*
 * Tests how alleles fall into wells: how often blank wells show one, whether the two progenitors
 * share wells more often than chance, and whether wells with a mutant hold three or more alleles
 * too often. check_wells counts run by run, builds the distribution each count would have by
 * chance, and reads a p-value from its upper tail. The distributions of the runs are convolved for
 * the totals, so each run keeps its own margins. In these vectors entry k is the probability of
 * the count k.
 */
#include "inference/well_checks.hpp"

#include <algorithm>
#include <boost/math/distributions/beta.hpp>
#include <boost/math/distributions/binomial.hpp>
#include <boost/math/distributions/hypergeometric.hpp>

namespace mutfreq::inference {
namespace {

// The probabilities of 0, 1, ... of a hypergeometric count (n2 drawn from n, n1 marked).
std::vector<double> hypergeometric_pmf(int n1, int n2, int n) {
    std::vector<double> pmf(static_cast<std::size_t>(std::min(n1, n2)) + 1, 0.0);
    // With nothing marked or nothing drawn the count is surely 0, so the vector is the single
    // entry 1 and the library is not called.
    if (n1 == 0 || n2 == 0) {
        pmf.assign(1, 1.0);
        return pmf;
    }
    const boost::math::hypergeometric_distribution<double> law(
        static_cast<unsigned>(n1), static_cast<unsigned>(n2), static_cast<unsigned>(n));
    // The count cannot fall below n1 + n2 - n: with 6 and 7 out of 10 at least 3 must overlap, so
    // entries 0 to 2 stay 0 and entries 3 to 6 are filled.
    for (int k = std::max(0, n1 + n2 - n); k <= std::min(n1, n2); ++k) {
        pmf[static_cast<std::size_t>(k)] = boost::math::pdf(law, static_cast<unsigned>(k));
    }
    return pmf;
}

std::vector<double> binomial_pmf(int n, double p) {
    std::vector<double> pmf(static_cast<std::size_t>(n) + 1, 0.0);
    // At either end all the probability sits on one count. This also takes in a chance that
    // rounding has carried just past 0 or 1, which the library would reject.
    if (p <= 0) {
        pmf[0] = 1;
        return pmf;
    }
    if (p >= 1) {
        pmf[static_cast<std::size_t>(n)] = 1;
        return pmf;
    }
    const boost::math::binomial_distribution<double> law(n, p);
    for (int k = 0; k <= n; ++k) {
        pmf[static_cast<std::size_t>(k)] = boost::math::pdf(law, k);
    }
    return pmf;
}

// The distribution of the sum of two independent counts: {0.5, 0.5} with itself gives {0.25, 0.5,
// 0.25}. Neither input may be empty, and {1.0} leaves the other unchanged.
std::vector<double> convolve(const std::vector<double> &a, const std::vector<double> &b) {
    std::vector<double> sum(a.size() + b.size() - 1, 0.0);
    for (std::size_t i = 0; i < a.size(); ++i) {
        for (std::size_t j = 0; j < b.size(); ++j) {
            sum[i + j] += a[i] * b[j];
        }
    }
    return sum;
}

// P(X >= x), summed from the far end so that a tiny tail keeps its digits.
double upper_tail(const std::vector<double> &pmf, int x) {
    // Returns exactly 1 here, free of rounding, and keeps a negative x from the unsigned cast
    // below.
    if (x <= 0) {
        return 1.0;
    }
    double tail = 0;
    // The index is compared, then lowered, so 4 entries and x = 2 add entries 3 and 2. An x past
    // the end adds nothing and gives 0.
    for (std::size_t k = pmf.size(); k-- > static_cast<std::size_t>(x);) {
        tail += pmf[k];
    }
    return std::clamp(tail, 0.0, 1.0);
}

// The chance that a well holds at least one mutant and at least three alleles, each allele seen
// independently with chance share[a]; mutant[a] marks the mutants. A recursion over the alleles on
// (alleles so far, capped at 3; a mutant among them).
double crowded_mutant_chance(const std::vector<double> &share, const std::vector<bool> &mutant) {
    // Starts from the empty well: no allele and no mutant, with certainty.
    double state[4][2] = {{1, 0}, {0, 0}, {0, 0}, {0, 0}};
    for (std::size_t a = 0; a < share.size(); ++a) {
        double next[4][2] = {{0, 0}, {0, 0}, {0, 0}, {0, 0}};
        for (int c = 0; c < 4; ++c) {
            for (int m = 0; m < 2; ++m) {
                next[c][m] += state[c][m] * (1 - share[a]);
                // The allele is either absent, leaving the state alone, or present, raising the
                // count and perhaps setting the mutant flag. Sums are needed because several
                // states can lead to one. Three alleles at 0.5 with one mutant among them end with
                // 0.125 in state[3][1].
                next[std::min(c + 1, 3)][mutant[a] ? 1 : m] += state[c][m] * share[a];
            }
        }
        std::copy(&next[0][0], &next[0][0] + 8, &state[0][0]);
    }
    return state[3][1];
}

} // namespace

// Takes the ends from beta quantiles. At k = 0 or k = n one beta parameter would be 0, so that end
// is set directly: 0 of 10 at level 0.95 gives 0 to about 0.31.
std::array<double, 2> clopper_pearson(int k, int n, double level) {
    const double alpha = 1 - level;
    const double lower =
        k == 0 ? 0.0
               : boost::math::quantile(boost::math::beta_distribution<double>(k, n - k + 1),
                                       alpha / 2);
    const double upper =
        k == n ? 1.0
               : boost::math::quantile(boost::math::beta_distribution<double>(k + 1, n - k),
                                       1 - alpha / 2);
    return {lower, upper};
}

// For example, with 2 and 2 marked among 4, the chance of an overlap of 2 is 1/6.
double hypergeometric_upper_tail(int x, int n1, int n2, int n) {
    return upper_tail(hypergeometric_pmf(n1, n2, n), x);
}

// The group of each well that is not blank indexes the vectors per run without a check, so it must
// be below runs.
well_check_results check_wells(const std::vector<check_well> &wells, std::size_t runs,
                               const std::array<std::int32_t, 2> &progenitors, double level) {
    well_check_results results;
    for (const check_well &well : wells) {
        if (well.blank) {
            ++results.blanks.blank_wells;
            results.blanks.with_allele += well.alleles.empty() ? 0 : 1;
        }
    }
    // Without blank wells there is nothing to divide by, and the rate and its ends keep their
    // initial values.
    if (results.blanks.blank_wells > 0) {
        results.blanks.rate =
            static_cast<double>(results.blanks.with_allele) / results.blanks.blank_wells;
        const std::array<double, 2> ends =
            clopper_pearson(results.blanks.with_allele, results.blanks.blank_wells, level);
        results.blanks.lower = ends[0];
        results.blanks.upper = ends[1];
    }

    // Per run: the wells, and the wells in which each allele was seen.
    std::vector<int> run_wells(runs, 0);
    std::vector<std::vector<std::int32_t>> run_alleles(runs);
    std::vector<std::vector<int>> run_seen(runs);
    for (std::size_t w = 0; w < wells.size(); ++w) {
        const check_well &well = wells[w];
        // Comes before the skip of blank wells, so an overfull blank is listed too, by its index
        // in wells.
        if (static_cast<int>(well.alleles.size()) > MAX_WELL_ALLELES) {
            results.crowded_wells.push_back(w);
        }
        if (well.blank) {
            continue;
        }
        ++run_wells[well.group];
        for (const std::int32_t allele : well.alleles) {
            std::vector<std::int32_t> &alleles = run_alleles[well.group];
            // The alleles of a run and their counts are parallel vectors, grown together. Each
            // well is expected to list an allele once, so that a count never exceeds the run's
            // wells.
            const auto at = std::find(alleles.begin(), alleles.end(), allele);
            if (at == alleles.end()) {
                alleles.push_back(allele);
                run_seen[well.group].push_back(1);
            } else {
                ++run_seen[well.group][static_cast<std::size_t>(at - alleles.begin())];
            }
        }
    }
    auto is_progenitor = [&](std::int32_t allele) {
        return allele == progenitors[0] || allele == progenitors[1];
    };

    results.pair_testable = progenitors[0] != progenitors[1];
    // Starts as a sum that is surely 0, which convolution leaves unchanged; runs that are not
    // tested therefore do not affect the total.
    std::vector<double> pairs_pmf{1.0};
    std::vector<double> crowded_pmf{1.0};
    for (std::size_t r = 0; r < runs; ++r) {
        const int n = run_wells[r];
        excess_test pair{n, 0, 0, 1};
        excess_test crowded{n, 0, 0, 1};
        int n1 = 0;
        int n2 = 0;
        for (std::size_t w = 0; w < wells.size(); ++w) {
            const check_well &well = wells[w];
            if (well.blank || well.group != r) {
                continue;
            }
            const bool first = std::find(well.alleles.begin(), well.alleles.end(),
                                         progenitors[0]) != well.alleles.end();
            const bool second = std::find(well.alleles.begin(), well.alleles.end(),
                                          progenitors[1]) != well.alleles.end();
            n1 += first ? 1 : 0;
            n2 += second ? 1 : 0;
            pair.observed += first && second ? 1 : 0;
            const bool any_mutant =
                std::any_of(well.alleles.begin(), well.alleles.end(),
                            [&](std::int32_t allele) { return !is_progenitor(allele); });
            // The same event that crowded_mutant_chance gives the probability of; the two must
            // change together.
            crowded.observed += any_mutant && well.alleles.size() >= 3 ? 1 : 0;
        }
        if (results.pair_testable && n > 0) {
            // Progenitors seen in 6 and 5 of 10 wells are expected to share 6 * 5 / 10 = 3. The
            // cast comes first, so the product is not taken in integers.
            pair.expected = static_cast<double>(n1) * n2 / n;
            const std::vector<double> pmf = hypergeometric_pmf(n1, n2, n);
            pair.p = upper_tail(pmf, pair.observed);
            pairs_pmf = convolve(pairs_pmf, pmf);
        }
        if (n > 0) {
            std::vector<double> share;
            std::vector<bool> mutant;
            for (std::size_t a = 0; a < run_alleles[r].size(); ++a) {
                // The share of the run's own wells that show the allele stands in for its chance
                // in a well.
                share.push_back(static_cast<double>(run_seen[r][a]) / n);
                mutant.push_back(!is_progenitor(run_alleles[r][a]));
            }
            const double chance = crowded_mutant_chance(share, mutant);
            crowded.expected = n * chance;
            const std::vector<double> pmf = binomial_pmf(n, chance);
            crowded.p = upper_tail(pmf, crowded.observed);
            crowded_pmf = convolve(crowded_pmf, pmf);
        }
        results.pairs_total.wells += n;
        results.pairs_total.observed += pair.observed;
        results.pairs_total.expected += pair.expected;
        results.crowded_mutants_total.wells += n;
        results.crowded_mutants_total.observed += crowded.observed;
        results.crowded_mutants_total.expected += crowded.expected;
        results.pairs.push_back(pair);
        results.crowded_mutants.push_back(crowded);
    }
    // With equal progenitors every well showing one counts as a pair while pairs_pmf is still
    // {1.0}, so the tail would come out as 0; the p-value is set to 1 instead.
    results.pairs_total.p =
        results.pair_testable ? upper_tail(pairs_pmf, results.pairs_total.observed) : 1.0;
    results.crowded_mutants_total.p =
        upper_tail(crowded_pmf, results.crowded_mutants_total.observed);
    return results;
}

} // namespace mutfreq::inference
