#include "calling/well_checks.hpp"

#include <algorithm>
#include <boost/math/distributions/beta.hpp>
#include <boost/math/distributions/binomial.hpp>
#include <boost/math/distributions/hypergeometric.hpp>

namespace mutfreq::inference {
namespace {

// A probability below which a term of a law is left out: far below any p-value a person reads,
// and the tails it cuts hold less than their length times it. Cutting them keeps the laws of
// large runs, and their convolution over the runs, short.
constexpr double NEGLIGIBLE = 1e-300;

// The law of a count on offset, offset + 1, ...: P(X = offset + i) = p[i]; 0 outside.
struct count_law {
    int offset = 0;
    std::vector<double> p{1.0};
};

// The law from its value at the mode and the ratio P(k + 1) / P(k), walked outward from the mode
// to the ends of the support [low, high] or until the terms become negligible.
template <class Ratio>
count_law walk_from_mode(int low, int high, int mode, double at_mode, Ratio ratio) {
    std::vector<double> below;
    double value = at_mode;
    for (int k = mode; k > low && value >= NEGLIGIBLE; --k) {
        value /= ratio(k - 1);
        below.push_back(value);
    }
    count_law law;
    law.offset = mode - static_cast<int>(below.size());
    law.p.assign(below.rbegin(), below.rend());
    law.p.push_back(at_mode);
    value = at_mode;
    for (int k = mode; k < high && value >= NEGLIGIBLE; ++k) {
        value *= ratio(k);
        law.p.push_back(value);
    }
    return law;
}

// The hypergeometric law of the wells with both: n2 drawn from n, n1 of them marked.
count_law hypergeometric_law(int n1, int n2, int n) {
    if (n1 == 0 || n2 == 0) {
        return count_law{};
    }
    const int low = std::max(0, n1 + n2 - n);
    const int high = std::min(n1, n2);
    const int mode = std::clamp(
        static_cast<int>((static_cast<double>(n1) + 1) * (static_cast<double>(n2) + 1) / (n + 2)),
        low, high);
    const boost::math::hypergeometric_distribution<double> law(
        static_cast<unsigned>(n1), static_cast<unsigned>(n2), static_cast<unsigned>(n));
    return walk_from_mode(low, high, mode, boost::math::pdf(law, static_cast<unsigned>(mode)),
                          [&](int k) {
                              return (static_cast<double>(n1 - k) * (n2 - k)) /
                                     ((static_cast<double>(k) + 1) * (n - n1 - n2 + k + 1));
                          });
}

count_law binomial_law(int n, double p) {
    if (p <= 0 || n == 0) {
        return count_law{};
    }
    if (p >= 1) {
        return count_law{n, {1.0}};
    }
    const int mode = std::clamp(static_cast<int>((n + 1) * p), 0, n);
    const boost::math::binomial_distribution<double> law(n, p);
    return walk_from_mode(0, n, mode, boost::math::pdf(law, mode), [&](int k) {
        return (static_cast<double>(n - k) / (k + 1)) * (p / (1 - p));
    });
}

count_law convolve(const count_law &a, const count_law &b) {
    count_law sum;
    sum.offset = a.offset + b.offset;
    sum.p.assign(a.p.size() + b.p.size() - 1, 0.0);
    for (std::size_t i = 0; i < a.p.size(); ++i) {
        for (std::size_t j = 0; j < b.p.size(); ++j) {
            sum.p[i + j] += a.p[i] * b.p[j];
        }
    }
    return sum;
}

// P(X >= x), summed from the far end so that a tiny tail keeps its digits.
double upper_tail(const count_law &law, int x) {
    if (x <= law.offset) {
        return 1.0;
    }
    double tail = 0;
    for (std::size_t k = law.p.size(); k-- > static_cast<std::size_t>(x - law.offset);) {
        tail += law.p[k];
    }
    return std::clamp(tail, 0.0, 1.0);
}

// The chance that a well holds at least one mutant and at least three alleles, each allele seen
// independently with chance share[a]; mutant[a] marks the mutants. A recursion over the alleles on
// (alleles so far, capped at 3; a mutant among them).
double crowded_mutant_chance(const std::vector<double> &share, const std::vector<bool> &mutant) {
    double state[4][2] = {{1, 0}, {0, 0}, {0, 0}, {0, 0}};
    for (std::size_t a = 0; a < share.size(); ++a) {
        double next[4][2] = {{0, 0}, {0, 0}, {0, 0}, {0, 0}};
        for (int c = 0; c < 4; ++c) {
            for (int m = 0; m < 2; ++m) {
                next[c][m] += state[c][m] * (1 - share[a]);
                next[std::min(c + 1, 3)][mutant[a] ? 1 : m] += state[c][m] * share[a];
            }
        }
        std::copy(&next[0][0], &next[0][0] + 8, &state[0][0]);
    }
    return state[3][1];
}

} // namespace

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

double hypergeometric_upper_tail(int x, int n1, int n2, int n) {
    return upper_tail(hypergeometric_law(n1, n2, n), x);
}

well_check_results check_wells(const std::vector<check_well> &wells, std::size_t runs,
                               const std::array<std::int32_t, 2> &progenitors, double level) {
    well_check_results results;
    for (const check_well &well : wells) {
        if (well.blank) {
            ++results.blanks.blank_wells;
            results.blanks.with_allele += well.alleles.empty() ? 0 : 1;
        }
    }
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
        if (static_cast<int>(well.alleles.size()) > MAX_WELL_ALLELES) {
            results.crowded_wells.push_back(w);
        }
        if (well.blank) {
            continue;
        }
        ++run_wells[well.group];
        for (const std::int32_t allele : well.alleles) {
            std::vector<std::int32_t> &alleles = run_alleles[well.group];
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
    count_law pairs_law;
    count_law crowded_law;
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
            crowded.observed += any_mutant && well.alleles.size() >= 3 ? 1 : 0;
        }
        if (results.pair_testable && n > 0) {
            pair.expected = static_cast<double>(n1) * n2 / n;
            const count_law law = hypergeometric_law(n1, n2, n);
            pair.p = upper_tail(law, pair.observed);
            pairs_law = convolve(pairs_law, law);
        }
        if (n > 0) {
            std::vector<double> share;
            std::vector<bool> mutant;
            for (std::size_t a = 0; a < run_alleles[r].size(); ++a) {
                share.push_back(static_cast<double>(run_seen[r][a]) / n);
                mutant.push_back(!is_progenitor(run_alleles[r][a]));
            }
            const double chance = crowded_mutant_chance(share, mutant);
            crowded.expected = n * chance;
            const count_law law = binomial_law(n, chance);
            crowded.p = upper_tail(law, crowded.observed);
            crowded_law = convolve(crowded_law, law);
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
    results.pairs_total.p =
        results.pair_testable ? upper_tail(pairs_law, results.pairs_total.observed) : 1.0;
    results.crowded_mutants_total.p =
        upper_tail(crowded_law, results.crowded_mutants_total.observed);
    return results;
}

} // namespace mutfreq::inference
