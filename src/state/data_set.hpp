// The data set of one subject as a reader produces it: allele sizes, the two progenitor sizes,
// the runs (ge as entered, wells) and the integer count table. A value: the readers (batch record,
// dialogue, built-in example, the table files of the command line) make it, the engine reads it
// and never changes it.
//
// What makes a data set valid is checked here, in one place: each check returns the problem it
// finds (which field, and a sentence saying what is wrong) or nothing. A reader that refuses a
// value as soon as it is read calls the check of that field; validate_data_set runs every check
// in the order in which the batch record gives the fields, so the first problem it reports is the
// one a batch reader would have met first.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "support/limits.hpp"

namespace mutfreq {

// Integer count table: one row of counts per allele (one count per run), allele-major.
using count_table = std::vector<std::vector<std::int32_t>>;

struct data_set {
    std::string subject;                    // the subject's name; empty where the input has none
    std::vector<std::int32_t> allele_size;  // label of each allele, in the order entered
    std::array<std::int32_t, 2> progenitor; // sizes; the same size twice for a homozygous subject
    std::vector<double> ge;                 // expected genome equivalents per run, as entered
    std::vector<std::int32_t> wells;        // wells per run
    count_table seen_count;                 // seen_count[allele][run]: wells in which it was seen
};

// Whether `size` is one of the data set's progenitor sizes.
inline bool is_progenitor(const data_set &data, std::int32_t size) {
    return size == data.progenitor[0] || size == data.progenitor[1];
}

// Whether an allele with these seen counts (one per run) was seen in every well of every run. The
// likelihood of such an allele rises without end with its rate, so its rate has no finite
// estimate.
inline bool seen_in_every_well(std::span<const std::int32_t> seen,
                               std::span<const std::int32_t> wells) {
    for (std::size_t r = 0; r < wells.size(); ++r) {
        if (seen[r] != wells[r]) {
            return false;
        }
    }
    return true;
}

// Allele `allele` (from 0) of the data set was seen in every well of every run.
inline bool saturated(const data_set &data, std::size_t allele) {
    return seen_in_every_well(data.seen_count[allele], data.wells);
}

// The single-hit model of a well. The copies of an allele in a well are Poisson with mean
// rate * 2 ge: the rate is counted per doubled genome equivalent (two alleles per genome), ge is
// the run's genome equivalents per well. The well shows the allele when it holds a copy:
// P(seen) = 1 - exp(-mean), formed with expm1 so that a small probability keeps its digits.
inline double copies_per_well(double rate, double ge) {
    return rate * (2 * ge);
}
inline double seen_probability(double copies) {
    return -std::expm1(-copies);
}

// The field a problem lies in.
enum class data_field {
    run_count,    // the number of runs
    allele_count, // the number of alleles
    shape,        // the lengths of the lists do not agree with the numbers of runs and alleles
    allele_size,  // the size of an allele
    progenitor,   // a progenitor size
    ge,           // the ge of a run
    wells,        // the number of wells of a run
    seen_count,   // the seen count of an allele in a run
};

struct data_problem {
    data_field field;
    int allele; // index of the allele concerned (from 0), or -1
    int run;    // index of the run concerned (from 0), or -1
    // What is wrong, as one sentence without a line end that names the field with runs and alleles
    // numbered from 1, e.g. "the ge of run 2 must be a finite number above 0, not 0.000000".
    std::string message;
};

// The rules themselves, one predicate each. The checks below word a problem in the data set's
// terms; a reader that words its own (naming the column, the line and the text it read) asks the
// same predicate, so that a rule is written once.
inline bool valid_run_count(std::size_t runs) {
    return runs >= 1 && runs <= static_cast<std::size_t>(MAX_RUNS);
}
inline bool valid_ge(double ge) {
    return std::isfinite(ge) && ge > 0;
}
inline bool valid_wells(std::int32_t wells) {
    return wells >= 1;
}
inline bool valid_seen_count(std::int32_t count, std::int32_t wells) {
    return count >= 0 && count <= wells;
}

// 1 .. MAX_RUNS runs.
std::optional<data_problem> check_run_count(std::int32_t runs);

// At least `smallest` alleles.
std::optional<data_problem> check_allele_count(std::int32_t alleles, std::int32_t smallest);

// The sizes met so far, for finding a size given twice as the sizes are read one by one.
struct size_register {
    std::unordered_map<std::int32_t, int> allele_of; // size -> the first allele (from 0) with it
};

// The size of allele `allele` (from 0) differs from every size registered before it; registers it.
// An allele's size is its only name (the progenitors are found by it, and the report's alleles
// are told apart by it), so two alleles with one size would make the second a mutant unnoticed.
std::optional<data_problem> check_allele_size(size_register &sizes, int allele, std::int32_t size);

// The progenitor size is one of the allele sizes.
std::optional<data_problem> check_progenitor(const std::vector<std::int32_t> &allele_size,
                                             std::int32_t progenitor);

// A finite ge above 0 (run from 0).
std::optional<data_problem> check_ge(int run, double ge);

// At least one well in the run (from 0): a run without wells has no seen fraction.
std::optional<data_problem> check_wells(int run, std::int32_t wells);

// A seen count (allele and run from 0) between 0 and the run's wells.
std::optional<data_problem> check_seen_count(int allele, int run, std::int32_t count,
                                             std::int32_t wells);

// Every check above on a whole data set, with the lengths of its lists, in the batch record's
// order: runs, the allele sizes, the progenitors, then per run its ge, its wells and its counts.
std::optional<data_problem> validate_data_set(const data_set &data);

// The checks of validate_data_set that a computation on the counts alone needs, in the same order:
// the number of runs, the lengths of the lists, and each run's ge, wells and counts; not the
// allele sizes or the progenitors (a likelihood model takes a progenitor missing from the list as
// an allele seen in no well).
std::optional<data_problem> check_counts(const data_set &data);

} // namespace mutfreq
