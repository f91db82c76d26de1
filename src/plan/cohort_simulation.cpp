/*
 * Draws a cohort of subjects with known true fractions and writes it out as text tables.
 * check_cohort comes first, because simulate_cohort divides by the group size and takes remainders
 * by the number of designs and of levels without checking them. simulate_cohort then goes group by
 * group: one random stream gives the covariate and random effect its subjects share, from which
 * each subject's logit, allele rates and well counts follow. The two text functions print the
 * finished cohort and draw nothing.
 */
#include "plan/cohort_simulation.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <random>

#include "plan/simulate.hpp"

namespace mutfreq::plan {
namespace {

// The last word of a group's covariate stream: draw_counts' streams are seeded with five words,
// this one with four, so no group stream is a cell stream.
constexpr std::uint32_t COVARIATE_STREAM = 7;

// 2^-53: the top 53 bits of a 64-bit output as a uniform deviate in [0, 1).
constexpr double TWO_POW_MINUS_53 = 0x1.0p-53;

// Each call uses up one 64-bit output, so the number and order of calls decide which deviate goes
// where.
double uniform(std::mt19937_64 &stream) {
    return static_cast<double>(stream() >> 11) * TWO_POW_MINUS_53;
}

// Digits enough that a printed double reads back to itself (17 significant digits always do),
// and no more than that, so that 0.1 is printed as 0.1.
std::string round_trip(double x) {
    // A 17-digit double takes at most 24 characters with sign, point and exponent, so 40 is ample.
    // If 15 and 16 digits do not read back, the loop ends with the 17-digit text in place.
    char text[40];
    for (int digits = 15; digits <= 17; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, x);
        if (std::strtod(text, nullptr) == x) {
            break;
        }
    }
    return text;
}

// "s001" ... with at least three digits, more where the cohort needs them.
std::string numbered(char letter, std::size_t n, std::size_t total) {
    // A total of 999 keeps width 3 and 1000 gives 4, so the names of one cohort have equal length
    // and sort in numeric order.
    std::size_t width = 3;
    for (std::size_t t = total; t >= 1000; t /= 10) {
        ++width;
    }
    std::string digits = std::to_string(n);
    if (digits.size() < width) {
        digits.insert(0, width - digits.size(), '0');
    }
    return letter + digits;
}

cohort_problem refusal(cohort_fault fault) {
    cohort_problem problem;
    problem.fault = fault;
    return problem;
}

bool finite_spread(const numeric_covariate &c) {
    if (!std::isfinite(c.first) || !std::isfinite(c.second)) {
        return false;
    }
    // Equality is allowed in both cases and makes the covariate a constant.
    return c.distribution == covariate_distribution::normal ? c.second >= 0 : c.second >= c.first;
}

} // namespace

// Returns the first problem found, so the order of the checks decides which one is reported when
// there are several.
std::optional<cohort_problem> check_cohort(const cohort_truth &truth, const cohort_layout &layout) {
    if (layout.subjects == 0) {
        return refusal(cohort_fault::no_subjects);
    }
    if (layout.subjects_per_group == 0) {
        return refusal(cohort_fault::no_group_size);
    }
    if (layout.designs.empty()) {
        return refusal(cohort_fault::no_design);
    }
    // The fraction is set to 0 because each subject's own is drawn later; what is checked here is
    // each design with the progenitor rates and the number of mutants.
    const plan_truth progenitors{truth.progenitor_rate, 0, truth.mutants};
    for (std::size_t d = 0; d < layout.designs.size(); ++d) {
        if (const std::optional<plan_problem> found =
                check_plan_input(layout.designs[d], progenitors)) {
            return cohort_problem{cohort_fault::design, d, *found};
        }
    }
    if (!finite_spread(truth.covariate)) {
        return refusal(cohort_fault::bad_covariate);
    }
    if (!std::isfinite(truth.intercept) || !std::isfinite(truth.slope) ||
        !std::isfinite(truth.sigma) || truth.sigma < 0) {
        return refusal(cohort_fault::bad_coefficient);
    }
    if (truth.factor) {
        if (truth.factor->levels.size() < 2 ||
            truth.factor->effect.size() != truth.factor->levels.size()) {
            return refusal(cohort_fault::bad_factor);
        }
        for (const double e : truth.factor->effect) {
            if (!std::isfinite(e)) {
                return refusal(cohort_fault::bad_coefficient);
            }
        }
    }
    return std::nullopt;
}

// Integer ceiling: 10 subjects in groups of 4 give (10 + 4 - 1) / 4 = 3 groups, the last with 2
// subjects. A group size of zero would divide by zero.
std::size_t cohort_groups(const cohort_layout &layout) {
    return (layout.subjects + layout.subjects_per_group - 1) / layout.subjects_per_group;
}

double inverse_logit(double eta) {
    // 1 / (1 + e^-eta) for eta >= 0; e^eta / (1 + e^eta) below, where e^-eta would overflow.
    if (eta >= 0) {
        return 1 / (1 + std::exp(-eta));
    }
    const double e = std::exp(eta);
    return e / (1 + e);
}

simulated_cohort simulate_cohort(const cohort_truth &truth, const cohort_layout &layout,
                                 std::int32_t seed, std::uint32_t cohort) {
    simulated_cohort out;
    out.groups = cohort_groups(layout);
    out.subjects.reserve(layout.subjects);
    double progenitor_total = 0;
    for (const double r : truth.progenitor_rate) {
        progenitor_total += r;
    }
    const plan_truth alleles{truth.progenitor_rate, 0, truth.mutants};
    for (std::size_t g = 0; g < out.groups; ++g) {
        std::seed_seq words{static_cast<std::uint32_t>(seed), cohort, static_cast<std::uint32_t>(g),
                            COVARIATE_STREAM};
        std::mt19937_64 stream(words);
        // One Box-Muller pair: its cosine gives a normal covariate, its sine the random effect,
        // two independent N(0, 1); 1 - u lies in (0, 1], so the logarithm is finite.
        const double radius = std::sqrt(-2 * std::log(1 - uniform(stream)));
        // Kept a separate statement from the radius: within one expression the order of the two
        // draws would be left to the compiler, and the cohort could differ between platforms.
        const double angle = 2 * std::numbers::pi * uniform(stream);
        // A third deviate, apart from the pair, so that a uniform covariate is independent of the
        // random effect. It is drawn for a normal covariate too, which does not use it.
        const double u = uniform(stream);
        const numeric_covariate &c = truth.covariate;
        const double x = c.distribution == covariate_distribution::normal
                             ? c.first + c.second * radius * std::cos(angle)
                             : c.first + (c.second - c.first) * u;
        const double z = radius * std::sin(angle);
        const std::size_t first = g * layout.subjects_per_group;
        const std::size_t last = std::min(layout.subjects, first + layout.subjects_per_group);
        for (std::size_t i = first; i < last; ++i) {
            cohort_subject s;
            s.group = g;
            s.covariate = x;
            s.eta = truth.intercept + truth.slope * x + truth.sigma * z;
            if (truth.factor) {
                // With one subject per group, i - first is always 0 and would give everyone the
                // reference level, so the position in the cohort is used instead.
                const std::size_t turn = layout.subjects_per_group == 1 ? i : i - first;
                s.level = turn % truth.factor->levels.size();
                s.eta += s.level > 0 ? truth.factor->effect[s.level] : 0.0;
            }
            s.fraction = inverse_logit(s.eta);
            // The mutants' total rate is F / (1 - F) = e^eta times the progenitors' total.
            std::vector<double> rate = truth.progenitor_rate;
            // Taken from e^eta rather than from the fraction, which rounds to 1 for large eta and
            // would make 1 - F zero. With eta = 0, a progenitor total of 0.6 and 2 mutants, each
            // gets 0.3, so the mutants hold half of the total rate.
            const double mutant_rate = std::exp(s.eta) * progenitor_total / truth.mutants;
            rate.insert(rate.end(), static_cast<std::size_t>(truth.mutants), mutant_rate);
            // Designs take turns by position in the cohort, not within the group.
            const plan_design &design = layout.designs[i % layout.designs.size()];
            const count_table count =
                draw_counts(design, rate, seed, cohort, static_cast<std::uint32_t>(i));
            s.data = make_data_set(design, alleles, count, numbered('s', i + 1, layout.subjects));
            out.subjects.push_back(std::move(s));
        }
    }
    return out;
}

// Rows go by subject, then run, then allele, while seen_count is indexed by allele first; runs are
// numbered from 1.
std::string cohort_counts_text(const simulated_cohort &cohort) {
    std::string out = "subject\trun\tge\twells\tallele\tseen\tprogenitor\n";
    for (const cohort_subject &s : cohort.subjects) {
        const data_set &d = s.data;
        for (std::size_t k = 0; k < d.ge.size(); ++k) {
            const std::string run = d.subject + '\t' + std::to_string(k + 1) + '\t' +
                                    round_trip(d.ge[k]) + '\t' + std::to_string(d.wells[k]) + '\t';
            for (std::size_t a = 0; a < d.allele_size.size(); ++a) {
                out += run + std::to_string(d.allele_size[a]) + '\t' +
                       std::to_string(d.seen_count[a][k]) + '\t' +
                       (is_progenitor(d, d.allele_size[a]) ? "yes" : "no") + '\n';
            }
        }
    }
    return out;
}

// The subject names are those of the counts table, which ties the two together. The tests for the
// factor and group columns must match between header and rows, or the columns would shift.
std::string cohort_covariates_text(const simulated_cohort &cohort, const cohort_truth &truth,
                                   const cohort_layout &layout) {
    const bool grouped = layout.subjects_per_group > 1;
    std::string out = "subject," + truth.covariate.name;
    if (truth.factor) {
        out += ',' + truth.factor->name;
    }
    if (grouped) {
        out += std::string(",") + GROUP_COLUMN;
    }
    out += '\n';
    for (const cohort_subject &s : cohort.subjects) {
        out += s.data.subject + ',' + round_trip(s.covariate);
        if (truth.factor) {
            out += ',' + truth.factor->levels[s.level];
        }
        if (grouped) {
            out += ',' + numbered('g', s.group + 1, cohort.groups);
        }
        out += '\n';
    }
    return out;
}

} // namespace mutfreq::plan
