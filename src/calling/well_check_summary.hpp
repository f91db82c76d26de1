// The per-well checks of one subject: the figures of calling/well_checks.hpp with the names of
// the runs and of the wells they speak of, and the findings they raise (results/finding.hpp words
// them; output/well_check_format.hpp puts the figures into lines of text).
#pragma once

#include <string>
#include <vector>

#include "calling/well_checks.hpp"
#include "results/finding.hpp"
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

// The warnings the checks raise: any blank well with an allele, an excess of wells with both
// progenitors or of mutants in crowded wells (p below inference::CHECK_ALPHA) per run, and
// crowded wells.
std::vector<finding> well_check_findings(const well_check_summary &summary);

} // namespace mutfreq
