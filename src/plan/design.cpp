/*
 * Checks a proposed experiment, derives the allele rates from its assumed truth, packs simulated
 * counts into a data set and rescales the wells per run. Alleles are identified by position
 * throughout, progenitors first and mutants after them, so rates, sizes and count rows must keep
 * that order. The other functions do not repeat the checks, so check_plan_input has to accept the
 * input before they are used.
 */
#include "plan/design.hpp"

#include <algorithm>
#include <cmath>

namespace mutfreq::plan {

std::optional<plan_problem> check_plan_input(const plan_design &design, const plan_truth &truth) {
    if (design.ge.empty()) {
        return plan_problem{plan_value::runs, plan_fault::missing};
    }
    // Must precede the loop below, which indexes both vectors by the same run number.
    if (design.ge.size() != design.wells.size()) {
        return plan_problem{plan_value::runs, plan_fault::unpaired};
    }
    if (design.ge.size() > static_cast<std::size_t>(MAX_RUNS)) {
        return plan_problem{
            plan_value::runs, plan_fault::too_many, 0, static_cast<double>(design.ge.size()), 1,
            MAX_RUNS};
    }
    for (std::size_t k = 0; k < design.ge.size(); ++k) {
        if (!valid_ge(design.ge[k])) {
            return plan_problem{plan_value::ge, plan_fault::not_positive, k + 1, design.ge[k]};
        }
        if (!valid_wells(design.wells[k]) || design.wells[k] > MAX_WELLS) {
            return plan_problem{plan_value::wells,
                                plan_fault::out_of_range,
                                k + 1,
                                static_cast<double>(design.wells[k]),
                                1,
                                MAX_WELLS};
        }
    }
    if (truth.progenitor_rate.empty() || truth.progenitor_rate.size() > 2) {
        return plan_problem{plan_value::progenitor_rate,
                            plan_fault::wrong_count,
                            0,
                            static_cast<double>(truth.progenitor_rate.size()),
                            1,
                            2};
    }
    for (const double rate : truth.progenitor_rate) {
        // Written as a negated condition so that NaN, which fails every comparison, is refused
        // too; the fraction check below does the same.
        if (!(std::isfinite(rate) && rate > 0)) {
            return plan_problem{plan_value::progenitor_rate, plan_fault::not_positive, 0, rate};
        }
    }
    if (!(truth.fraction >= 0 && truth.fraction < 1)) {
        return plan_problem{
            plan_value::fraction, plan_fault::out_of_range, 0, truth.fraction, 0, 1};
    }
    // Progenitors and mutants share one limit on alleles, so a second progenitor leaves room for
    // one mutant fewer.
    const int room = MAX_KEPT_ALLELES - static_cast<int>(truth.progenitor_rate.size());
    if (truth.mutants < 1 || truth.mutants > room) {
        return plan_problem{plan_value::mutants,
                            plan_fault::out_of_range,
                            0,
                            static_cast<double>(truth.mutants),
                            1,
                            static_cast<double>(room)};
    }
    return std::nullopt;
}

std::vector<double> allele_rates(const plan_truth &truth) {
    std::vector<double> rate = truth.progenitor_rate;
    double progenitor_total = 0;
    for (const double r : truth.progenitor_rate) {
        progenitor_total += r;
    }
    // With progenitor rates 1 and 1 and a fraction of 0.2, the mutants total 0.2 / 0.8 * 2 = 0.5,
    // and 0.5 of 2.5 is 0.2 again. Two mutants then get 0.25 each. A fraction of 1 would divide by
    // zero.
    const double mutant_total = truth.fraction / (1 - truth.fraction) * progenitor_total;
    for (int m = 0; m < truth.mutants; ++m) {
        rate.push_back(mutant_total / truth.mutants);
    }
    return rate;
}

bool is_progenitor(const plan_truth &truth, std::size_t allele) {
    return allele < truth.progenitor_rate.size();
}

data_set make_data_set(const plan_design &design, const plan_truth &truth, const count_table &count,
                       std::string subject) {
    data_set data;
    data.subject = std::move(subject);
    const std::size_t alleles = truth.progenitor_rate.size() + truth.mutants;
    for (std::size_t i = 0; i < alleles; ++i) {
        data.allele_size.push_back(FIRST_PROGENITOR_SIZE + static_cast<std::int32_t>(i));
    }
    // A single progenitor gives the pair 100, 100, and two give 100, 101. Both ends are set either
    // way.
    data.progenitor = {FIRST_PROGENITOR_SIZE,
                       FIRST_PROGENITOR_SIZE +
                           static_cast<std::int32_t>(truth.progenitor_rate.size() - 1)};
    data.ge = design.ge;
    data.wells = design.wells;
    data.seen_count = count;
    return data;
}

plan_design with_wells(const plan_design &design, std::int32_t wells) {
    plan_design scaled = design;
    for (std::int32_t &w : scaled.wells) {
        w = wells;
    }
    return scaled;
}

plan_design with_largest_run(const plan_design &design, std::int32_t largest) {
    plan_design scaled = design;
    // Needs at least one run and a largest count above zero, since it is dereferenced and then
    // divided by.
    const std::int64_t most = *std::max_element(design.wells.begin(), design.wells.end());
    for (std::int32_t &w : scaled.wells) {
        // round(largest * w / most) in integers, halves rounded up.
        const std::int64_t rounded =
            (2 * static_cast<std::int64_t>(largest) * w + most) / (2 * most);
        w = static_cast<std::int32_t>(std::max<std::int64_t>(1, rounded));
    }
    return scaled;
}

} // namespace mutfreq::plan
