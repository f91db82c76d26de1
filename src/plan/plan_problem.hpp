// Why a plan cannot be made, as values rather than words: which value of the request is wrong,
// how, and the range it must lie in. The design calculator is a library; the program that takes
// the values from its user (a command line, a page) puts a problem into words with the names it
// gave them.
#pragma once

#include <cstddef>
#include <string>

#include "support/outcome.hpp"

namespace mutfreq::plan {

// The value of a plan request a problem lies in.
enum class plan_value {
    runs,               // the design's runs as a whole
    ge,                 // the ge of run `run`
    wells,              // the wells of run `run`
    progenitor_rate,    // the progenitor rates (one or two values)
    fraction,           // the mutant fraction
    mutants,            // the number of mutant alleles
    simulations,        // the simulated experiments
    level,              // the level of the intervals
    alpha,              // the level of the comparison test
    compare_to,         // the second subject's fraction
    classic_replicates, // the classic bootstrap's replicates
    target_width,       // the width a search must reach
    power,              // the power a search must reach
};

enum class plan_fault {
    missing,      // runs: none; compare_to: a power target without it
    unpaired,     // runs: not as many ge as wells
    too_many,     // runs: more than `highest`
    wrong_count,  // progenitor_rate: neither one value nor two
    not_positive, // `value` is not a positive number
    out_of_range, // `value` is outside [lowest, highest] (open ends as the value's kind has them)
    same_as_fraction, // compare_to: equal to the fraction, where a power target is asked for
};

struct plan_problem {
    plan_value value_of = plan_value::runs;
    plan_fault fault = plan_fault::missing;
    std::size_t run = 0; // 1-based for ge and wells; 0 otherwise
    double value = 0;    // the value refused, or the count of runs refused
    double lowest = 0;   // the range allowed, where the fault is out_of_range or too_many
    double highest = 0;
};

// The refusal of make_plan and search_wells for a request that check_request (plan.hpp) refuses. A
// caller that takes the values from a user checks first and words the problem with its own names
// for the values; this is the sentence for one that did not.
inline constexpr const char *REQUEST_REFUSED = "the plan request was refused";

} // namespace mutfreq::plan
