/*
 * Tests the fields of a data set and words the first broken rule as a data_problem, with nullopt
 * for a pass. The single-field checks take bare values and index no list, so they can run while a
 * data set is still being read. Both whole-set checks go through check_shape first, because the
 * loops after it index the lists without bounds checks. Each stops at its first problem, so the
 * order of the calls decides which one is reported.
 */
#include "state/data_set.hpp"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace mutfreq {
namespace {

// The attribute has the compiler check each call's arguments against its format string, which a
// plain variadic function would not get.
std::string formatted(const char *format, ...) __attribute__((format(printf, 1, 2)));

std::string formatted(const char *format, ...) {
    // vsnprintf cuts a text at 255 characters and still ends it with a null. A refused ge of
    // -1e300 reaches that limit, since %lf writes out all its digits.
    char text[256];
    std::va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

} // namespace

std::optional<data_problem> check_run_count(std::int32_t runs) {
    // The sign is tested before the cast, which would wrap -1 to a huge unsigned value.
    if (runs < 0 || !valid_run_count(static_cast<std::size_t>(runs))) {
        return data_problem{
            data_field::run_count, -1, -1,
            formatted("the number of runs must be between 1 and %d, not %d", MAX_RUNS, runs)};
    }
    return std::nullopt;
}

std::optional<data_problem> check_allele_count(std::int32_t alleles, std::int32_t smallest) {
    if (alleles < smallest) {
        return data_problem{
            data_field::allele_count, -1, -1,
            formatted("the number of alleles must be at least %d, not %d", smallest, alleles)};
    }
    return std::nullopt;
}

std::optional<data_problem> check_allele_size(size_register &sizes, int allele, std::int32_t size) {
    // try_emplace leaves an existing entry alone, so `at` then points to the first allele with
    // this size. For sizes 100, 104, 100 the third call finds index 0 and the message names
    // alleles 3 and 1.
    const auto [at, added] = sizes.allele_of.try_emplace(size, allele);
    if (!added) {
        return data_problem{
            data_field::allele_size, allele, -1,
            formatted("the size of allele %d must differ from the other allele sizes, not %d "
                      "(the size of allele %d)",
                      allele + 1, size, at->second + 1)};
    }
    return std::nullopt;
}

std::optional<data_problem> check_progenitor(const std::vector<std::int32_t> &allele_size,
                                             std::int32_t progenitor) {
    if (std::find(allele_size.begin(), allele_size.end(), progenitor) == allele_size.end()) {
        return data_problem{
            data_field::progenitor, -1, -1,
            formatted("progenitor size %d is not among the allele sizes", progenitor)};
    }
    return std::nullopt;
}

std::optional<data_problem> check_ge(int run, double ge) {
    // NaN and the infinities fail here as well as zero and negative values.
    if (!valid_ge(ge)) {
        return data_problem{
            data_field::ge, -1, run,
            formatted("the ge of run %d must be a finite number above 0, not %lf", run + 1, ge)};
    }
    return std::nullopt;
}

std::optional<data_problem> check_wells(int run, std::int32_t wells) {
    if (!valid_wells(wells)) {
        return data_problem{
            data_field::wells, -1, run,
            formatted("the number of wells of run %d must be at least 1, not %d", run + 1, wells)};
    }
    return std::nullopt;
}

std::optional<data_problem> check_seen_count(int allele, int run, std::int32_t count,
                                             std::int32_t wells) {
    // The bound is the caller's `wells`, taken as it is; check_runs passes it only after
    // check_wells has accepted it.
    if (!valid_seen_count(count, wells)) {
        return data_problem{data_field::seen_count, allele, run,
                            formatted("the seen count of allele %d in run %d must be between 0 "
                                      "and the %d wells of the run, not %d",
                                      allele + 1, run + 1, wells, count)};
    }
    return std::nullopt;
}

namespace {

// The number of runs and the lengths of the lists.
std::optional<data_problem> check_shape(const data_set &data) {
    // The length of `ge` sets the number of runs and that of `allele_size` the number of alleles;
    // the other lists are measured against these two. No alleles with an empty count table passes.
    const auto runs = data.ge.size();
    const auto alleles = data.allele_size.size();
    if (!valid_run_count(runs)) {
        return data_problem{
            data_field::run_count, -1, -1,
            formatted("the number of runs must be between 1 and %d, not %zu", MAX_RUNS, runs)};
    }
    if (data.wells.size() != runs) {
        return data_problem{
            data_field::shape, -1, -1,
            formatted("%zu numbers of wells are given for %zu runs", data.wells.size(), runs)};
    }
    if (data.seen_count.size() != alleles) {
        return data_problem{data_field::shape, -1, -1,
                            formatted("the count table has %zu rows for %zu alleles",
                                      data.seen_count.size(), alleles)};
    }
    // Each row is measured, since rows are separate vectors. With 3 runs, a second row of 2 counts
    // gives index 1 in the problem but "allele 2" in the sentence.
    for (std::size_t a = 0; a < alleles; ++a) {
        if (data.seen_count[a].size() != runs) {
            return data_problem{data_field::shape, static_cast<int>(a), -1,
                                formatted("allele %zu has %zu counts for %zu runs", a + 1,
                                          data.seen_count[a].size(), runs)};
        }
    }
    return std::nullopt;
}

// Each run's ge, wells and counts, run by run; the lists' lengths agree.
std::optional<data_problem> check_runs(const data_set &data) {
    for (std::size_t r = 0; r < data.ge.size(); ++r) {
        const auto run = static_cast<int>(r);
        if (auto problem = check_ge(run, data.ge[r])) {
            return problem;
        }
        if (auto problem = check_wells(run, data.wells[r])) {
            return problem;
        }
        // The table is stored by allele but walked by run, so a bad count in run 1 is reported
        // before a bad ge in run 2.
        for (std::size_t a = 0; a < data.allele_size.size(); ++a) {
            if (auto problem = check_seen_count(static_cast<int>(a), run, data.seen_count[a][r],
                                                data.wells[r])) {
                return problem;
            }
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<data_problem> validate_data_set(const data_set &data) {
    if (auto problem = check_shape(data)) {
        return problem;
    }
    // A new register for each call keeps sizes of an earlier data set from counting as duplicates.
    size_register sizes;
    for (std::size_t a = 0; a < data.allele_size.size(); ++a) {
        if (auto problem = check_allele_size(sizes, static_cast<int>(a), data.allele_size[a])) {
            return problem;
        }
    }
    // An empty allele list, which check_shape accepts, is refused here because no progenitor can
    // be found in it.
    for (const std::int32_t progenitor : data.progenitor) {
        if (auto problem = check_progenitor(data.allele_size, progenitor)) {
            return problem;
        }
    }
    return check_runs(data);
}

std::optional<data_problem> check_counts(const data_set &data) {
    if (auto problem = check_shape(data)) {
        return problem;
    }
    return check_runs(data);
}

} // namespace mutfreq
