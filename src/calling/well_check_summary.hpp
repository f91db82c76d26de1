// The per-well checks of one subject: the figures of calling/well_checks.hpp with the names of
// the runs and of the wells they speak of (output/well_check_format.hpp puts them into words).
#pragma once

#include <string>
#include <vector>

#include "calling/well_checks.hpp"
#include "support/default_level.hpp"

namespace mutfreq {

struct well_check_summary {
    inference::well_check_results results;
    std::vector<std::string> runs; // "R1, ge 0.75" per run of the count table
    std::vector<std::string>
        positive_blanks; // samples of blank wells in which an allele was called
    std::vector<std::string> crowded_samples; // wells with more than MAX_WELL_ALLELES alleles
    double level = DEFAULT_LEVEL;             // of the blank wells' interval
};

} // namespace mutfreq
