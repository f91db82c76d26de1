// Summary statistics of one slot: rates and their variances, each allele's share of the total rate,
// the total rate, and the mutant fraction (the share of the total that belongs to alleles other
// than the progenitor alleles), with delta-method variances for independent rates and arcsine
// transforms.
#pragma once

#include "classic/engine/analysis_state.hpp"
#include "classic/estimate/rate_estimate.hpp"

namespace mutfreq {

// slot is OBSERVED (the record's seen and unseen tables) or REPLICATE (its bootstrap tables); any
// value other than 0 takes the REPLICATE path.
void compute_estimates(analysis_record &record, rate_workspace &work, int slot);

// prop, prop_var and prop_se of one slot from its lambda and lambda_var.
void allele_shares(analysis_record &record, int slot);

// mf, mf_var and mf_se of one slot from its lambda and lambda_var and the progenitor indices.
void mutant_fraction(analysis_record &record, int slot);

} // namespace mutfreq
