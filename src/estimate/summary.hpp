// Summary statistics of one slot: rates and their variances, each allele's share of the total rate,
// the total rate, and the mutant fraction (the share of the total that belongs to alleles other
// than the progenitor alleles), with delta-method variances for independent rates and arcsine
// transforms.
#pragma once

namespace mutfreq {

// slot is OBSERVED (the entered data) or REPLICATE (the bootstrap tables); any value other than 0
// takes the REPLICATE path.
void compute_estimates(int slot);

// prop, prop_var and prop_se of one slot from its lambda and lambda_var.
void allele_shares(int slot);

// mf, mf_var and mf_se of one slot from its lambda and lambda_var.
void mutant_fraction(int slot);

} // namespace mutfreq
