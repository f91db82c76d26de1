#include "plan/design.hpp"

#include <algorithm>

#include <cmath>
#include <cstdio>

namespace mutfreq::plan {
namespace {

std::string number_text(double x) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", x);
    return text;
}

} // namespace

std::string check_plan_input(const plan_design &design, const plan_truth &truth) {
    if (design.ge.empty()) {
        return "the design has no run";
    }
    if (design.ge.size() != design.wells.size()) {
        return "every run needs a ge and a number of wells";
    }
    if (design.ge.size() > static_cast<std::size_t>(MAX_RUNS)) {
        return "the design has " + std::to_string(design.ge.size()) + " runs; at most " +
               std::to_string(MAX_RUNS) + " are allowed";
    }
    for (std::size_t k = 0; k < design.ge.size(); ++k) {
        const std::string run = "run " + std::to_string(k + 1) + ": ";
        if (!valid_ge(design.ge[k])) {
            return run + "ge " + number_text(design.ge[k]) + " is not a positive number";
        }
        if (!valid_wells(design.wells[k]) || design.wells[k] > MAX_WELLS) {
            return run + "wells " + std::to_string(design.wells[k]) + " is not in 1.." +
                   std::to_string(MAX_WELLS);
        }
    }
    if (truth.progenitor_rate.empty() || truth.progenitor_rate.size() > 2) {
        return "--progenitor-rate takes one value (a homozygous subject) or two";
    }
    for (const double rate : truth.progenitor_rate) {
        if (!(std::isfinite(rate) && rate > 0)) {
            return "--progenitor-rate " + number_text(rate) + " is not a positive number";
        }
    }
    if (!(truth.fraction >= 0 && truth.fraction < 1)) {
        return "--fraction " + number_text(truth.fraction) + " is not in [0, 1)";
    }
    const int room = MAX_KEPT_ALLELES - static_cast<int>(truth.progenitor_rate.size());
    if (truth.mutants < 1 || truth.mutants > room) {
        return "--mutants " + std::to_string(truth.mutants) + " is not in 1.." +
               std::to_string(room);
    }
    return "";
}

std::vector<double> allele_rates(const plan_truth &truth) {
    std::vector<double> rate = truth.progenitor_rate;
    double progenitor_total = 0;
    for (const double r : truth.progenitor_rate) {
        progenitor_total += r;
    }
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
