// A proposed limiting-dilution experiment and the truth assumed for it, as `mutfreq plan` takes
// them: the runs (ge as entered and wells), the rates of the one or two progenitor alleles, and the
// mutant fraction, shared equally by one or more mutant alleles.
//
// Rates are copies per doubled genome equivalent, the unit of the model: in a well of a run with
// ge entered, an allele of rate r has Poisson(r * 2 ge) copies. The mutant fraction F is the
// mutants' share of the total rate, so the mutants' total is F / (1 - F) times the progenitors'
// total, each of K mutants having 1/K of it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "plan/plan_problem.hpp"
#include "state/data_set.hpp"
#include "support/limits.hpp"

namespace mutfreq::plan {

// The labels given to the alleles of a simulated data set: progenitors 100 (and 101 for a
// heterozygous subject), mutants 102, 103, ... Sizes only name the alleles; nothing in the
// analysis depends on their values.
inline constexpr std::int32_t FIRST_PROGENITOR_SIZE = 100;

struct plan_design {
    std::vector<double> ge;          // per run, as entered (the model uses 2 * ge)
    std::vector<std::int32_t> wells; // per run
};

struct plan_truth {
    std::vector<double> progenitor_rate; // one value: a homozygous subject; two: heterozygous
    double fraction = 0;                 // the mutants' share of the total rate, in [0, 1)
    int mutants = 1;                     // mutant alleles sharing the mutant rate equally
};

// Nothing when the design and truth can be planned; else the first problem: the runs first, then
// each run's ge and wells, the progenitor rates, the fraction and the mutants.
std::optional<plan_problem> check_plan_input(const plan_design &design, const plan_truth &truth);

// The rate of every allele: the progenitors in the order given, then the mutants.
std::vector<double> allele_rates(const plan_truth &truth);

// Whether allele i (in allele_rates' order) is a progenitor.
bool is_progenitor(const plan_truth &truth, std::size_t allele);

// The data set a lab would have entered from the seen counts count[allele][run] of the design:
// every allele listed, seen or not, sizes as above.
data_set make_data_set(const plan_design &design, const plan_truth &truth, const count_table &count,
                       std::string subject);

// The same design with `wells` wells in every run.
plan_design with_wells(const plan_design &design, std::int32_t wells);

// The same design scaled by one common factor so that its largest run has `largest` wells: run k
// gets round(largest * wells_k / max wells), at least 1, so the entered proportions are kept.
plan_design with_largest_run(const plan_design &design, std::int32_t largest);

} // namespace mutfreq::plan
