// Checks that only the calls of single wells allow, beyond the counts the analysis fits.
//
// Blank wells (no-template controls, ge 0): the wells in which any allele was called, and the
// contamination rate per blank well, k / m, with the exact interval of Clopper & Pearson (1934,
// Biometrika 26:404-413): the proportions whose binomial tail probabilities reach (1 - level) / 2,
// from the beta quantiles; its ends are 0 and 1 only where k = 0 and k = m.
//
// Co-occurrence of the progenitors. Under the single-hit model each allele a is in a well of a run
// with P(seen) = 1 - exp(-2 rate_a ge), independently of the others, so the expected number of
// wells holding both progenitors of a run of n wells is n (1 - exp(-2 rate_1 ge)) (1 - exp(-2
// rate_2 ge)); with each rate fitted to the run itself (the maximum-likelihood rate of one run,
// -log(1 - k/n) / (2 ge), makes P(seen) = k/n) this is n1 n2 / n. Clumped DNA (molecules of both
// progenitors travelling together) or cross-contamination between wells gives more. The test is
// Fisher's exact test (Fisher 1935, J. R. Stat. Soc. 98:39-82), one-sided toward excess: given the
// wells n1 and n2 in which each progenitor was seen, independence makes the number with both
// hypergeometric, whatever the rates, so the test holds its level exactly (conservatively, as the
// count is discrete). Over the runs of a subject the stratified exact test sums the per-run counts,
// whose null distribution is the convolution of the runs' hypergeometric laws (Zelen 1971,
// Biometrika 58:129-137, the exact test of a common odds ratio of 1).
//
// Mutants in crowded wells: the wells in which a mutant was found together with more than one
// other allele, against the number expected if every allele of the run were seen independently
// with its run's observed share of wells (the chance of at least one mutant and at least three
// alleles, from those shares); the test is the binomial upper tail with that chance put in, summed
// over runs by convolution as above. The chance is estimated, so the test is approximate.
//
// Wells holding more than MAX_WELL_ALLELES alleles are listed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace mutfreq::inference {

// At limiting dilution a well holds a few molecules: the two progenitors of a heterozygous subject
// and one mutant is the most that is common; a fourth allele is rarer than the product of the rare
// mutant rates and points to contamination, or to stutter or an artefact passing the thresholds.
inline constexpr int MAX_WELL_ALLELES = 3;

// Level below which a check's p-value raises a warning.
inline constexpr double CHECK_ALPHA = 0.05;

struct check_well {
    std::size_t group; // the run (index) of a well that is not blank
    bool blank;
    std::vector<std::int32_t> alleles; // called, distinct
};

struct blank_check {
    int blank_wells = 0;
    int with_allele = 0;
    std::optional<double> rate;  // empty where there is no blank well
    std::optional<double> lower; // Clopper-Pearson interval at the level given
    std::optional<double> upper;
};

// One run's count of wells with a property, against the independence model's expectation.
struct excess_test {
    int wells = 0;
    int observed = 0;
    double expected = 0;
    double p = 1; // one-sided, toward excess
};

struct well_check_results {
    blank_check blanks;
    bool pair_testable = false;               // two different progenitor sizes
    std::vector<excess_test> pairs;           // per run: wells holding both progenitors
    excess_test pairs_total;                  // summed over runs, the stratified exact test
    std::vector<excess_test> crowded_mutants; // per run: a mutant with more than one other allele
    excess_test crowded_mutants_total;
    std::vector<std::size_t> crowded_wells; // indices of wells with more than MAX_WELL_ALLELES
};

// The checks of one subject's wells; `runs` is the number of runs (groups), `level` that of the
// blank wells' interval.
well_check_results check_wells(const std::vector<check_well> &wells, std::size_t runs,
                               const std::array<std::int32_t, 2> &progenitors, double level);

// Clopper-Pearson interval of k successes out of n > 0.
std::array<double, 2> clopper_pearson(int k, int n, double level);

// P(X >= x) for X hypergeometric: `both` draws from n wells, n1 of them marked, n2 drawn.
double hypergeometric_upper_tail(int x, int n1, int n2, int n);

} // namespace mutfreq::inference
