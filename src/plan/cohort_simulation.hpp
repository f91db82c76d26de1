// Simulated cohorts for the cohort model of the mutant fraction: subjects with a numeric covariate
// and a factor, grouped (an individual with several samples), each with its own design of runs,
// drawn from the model the cohort fit assumes,
//     logit(F_i) = beta_0 + beta_x x_i + beta_level(i) + sigma z_g(i),   z_g ~ N(0, 1),
// and from the single-hit model of the wells given F_i (plan/simulate.hpp).
//
// Drawing a cohort. Group g draws its numeric covariate x_g and its random effect z_g; every
// subject of the group shares both (the samples of one individual have one age at sampling), and
// the factor's levels are given in turn within the group (subject j of a group has level j mod L),
// so that with L subjects per group each individual gives one sample of every level (a tissue
// each); with one subject per group the levels take turns over the cohort (subject i has level
// i mod L). Subject i of the cohort
// has design designs[i mod D]. Its mutant fraction F_i is shared equally by its mutant alleles
// beside its one or two progenitors (plan/design.hpp), and its seen counts come from draw_counts
// with the cohort's index as the simulation and the subject's index as the subject, so a cohort is
// the same bits on every platform and for any number of threads.
//
// The normal deviates are drawn by the Box-Muller transform (Box & Muller 1958, Ann. Math.
// Statist. 29:610-611) from uniforms of a 64-bit Mersenne Twister seeded through std::seed_seq
// with (seed, cohort, group, COVARIATE_STREAM): std::normal_distribution's algorithm is left to
// the library by the C++ standard, the transform is not.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "plan/design.hpp"
#include "state/data_set.hpp"

namespace mutfreq::plan {

enum class covariate_distribution {
    normal,  // first: mean, second: standard deviation (>= 0)
    uniform, // on [first, second]
};

struct numeric_covariate {
    std::string name = "x";
    covariate_distribution distribution = covariate_distribution::normal;
    double first = 0;
    double second = 1;
};

// A factor: its levels (the first the reference of the treatment contrasts) and each level's
// effect on the logit scale beside the reference's (effect[0] is 0 and is ignored).
struct factor_covariate {
    std::string name;
    std::vector<std::string> levels;
    std::vector<double> effect;
};

struct cohort_truth {
    double intercept = 0; // beta_0: the logit of the fraction at x = 0 and the reference level
    double slope = 0;     // beta_x per unit of the numeric covariate
    double sigma = 0;     // the random intercept's standard deviation, >= 0
    numeric_covariate covariate;
    std::optional<factor_covariate> factor;
    std::vector<double> progenitor_rate = {0.6}; // one value: homozygous subjects; two: not
    int mutants = 1;
};

struct cohort_layout {
    std::size_t subjects = 0;
    std::size_t subjects_per_group = 1; // the last group may have fewer
    std::vector<plan_design> designs;   // subject i has designs[i mod designs.size()]
};

struct cohort_subject {
    data_set data; // data.subject is its name, "s001", "s002", ...
    std::size_t group = 0;
    double covariate = 0;
    std::size_t level = 0; // of the factor; 0 without one
    double eta = 0;        // the true logit of its fraction
    double fraction = 0;
};

struct simulated_cohort {
    std::vector<cohort_subject> subjects;
    std::size_t groups = 0;
};

// What is wrong with a cohort's truth or layout, as values for the caller to word.
enum class cohort_fault {
    no_subjects,     // layout.subjects is 0
    no_group_size,   // layout.subjects_per_group is 0
    no_design,       // layout.designs is empty
    design,          // design `index` with the progenitors and mutants: check_plan_input's `found`
    bad_covariate,   // a spread that is negative or not finite, or uniform with second < first
    bad_factor,      // fewer than two levels, or not one effect per level
    bad_coefficient, // intercept, slope, sigma or an effect not finite, or sigma < 0
};

struct cohort_problem {
    cohort_fault fault = cohort_fault::no_subjects;
    std::size_t index = 0; // the design at fault
    plan_problem found;    // what check_plan_input found in it
};

std::optional<cohort_problem> check_cohort(const cohort_truth &truth, const cohort_layout &layout);

// The groups of a layout: ceil(subjects / subjects_per_group).
std::size_t cohort_groups(const cohort_layout &layout);

// The inverse logit, formed so that neither tail loses its digits.
double inverse_logit(double eta);

// Cohort `cohort` (0, 1, ...) of the seed; truth and layout as check_cohort accepts them.
simulated_cohort simulate_cohort(const cohort_truth &truth, const cohort_layout &layout,
                                 std::int32_t seed, std::uint32_t cohort);

// The cohort as files the program reads. The counts: a long table (tab-separated, the columns
// subject, run, ge, wells, allele, seen, progenitor, as `analyse` reads it) with every allele of
// every run, seen or not. The covariates: CSV with the columns subject, the covariate's name,
// the factor's name (with a factor) and `individual` (the group, "g001", ... when groups hold
// more than one subject), numbers printed so that they read back to the same double.
std::string cohort_counts_text(const simulated_cohort &cohort);
std::string cohort_covariates_text(const simulated_cohort &cohort, const cohort_truth &truth,
                                   const cohort_layout &layout);

// The name of the group column of cohort_covariates_text.
inline constexpr const char *GROUP_COLUMN = "individual";

} // namespace mutfreq::plan
