// The writers of `mutfreq model`, one per format, each returning the whole output.
//
// The cohort model's coefficients on the link scale (logit for the fractions, identity for the
// mean change) with their profile-likelihood intervals and the likelihood-ratio test of their
// term, then each read on the figure's own scale: for a logit link the intercept as the fraction
// at the reference (every numeric covariate 0, every factor at its reference level; a factor coded
// by indicators without an intercept, each level's fraction), a numeric
// covariate's slope as the odds ratio per its step (model/design.hpp: a power of ten near its
// spread, "per 10 years"), a factor level's as the odds ratio against the reference; for the
// identity link the coefficients as they are, a slope per its step. Then sigma with its interval
// and boundary test, the log-likelihood, the subjects and groups used, and each subject's own
// estimate, fitted value and conditional mode. With the two-stage fit, its coefficients beside.
//
// TSV and CSV hold the coefficient table alone (one row per coefficient, then sigma), the
// two-stage fit's rows after the model's (column `method`); text and JSON hold everything. Numbers
// in TSV, CSV and JSON are the shortest decimal that reads back to the same double; an end no
// bound limits is Inf/-Inf (null in JSON), a figure not computed NA (null).
#pragma once

#include <string>
#include <vector>

#include "inference/cohort_model.hpp"
#include "model/design.hpp"
#include "output/format.hpp"

namespace mutfreq {

struct model_subject {
    std::string name;
    std::string group;
    double own_estimate = 0; // the subject's own estimate on the link scale; +-inf at an edge
};

struct model_left_out {
    std::string name;
    std::string reason;
};

struct model_results {
    std::string formula;
    std::string figure;       // "fraction", "expansion", "contraction", "mean-change"
    std::string figure_words; // "mutant fraction", "mean change of the larger lineage", ...
    bool logit = true;
    double level = 0.95;
    const built_design *design = nullptr;
    const inference::cohort_fit *fit = nullptr;
    const inference::two_stage_fit *two_stage = nullptr; // with --two-stage
    std::vector<model_subject> subjects;                 // those fitted, in the design's order
    std::vector<model_left_out> left_out;
};

std::string format_model(const model_results &results, output_format format);

// The inverse of the logit, exp(x) / (1 + exp(x)), without overflow at either end.
double inverse_logit(double x);

} // namespace mutfreq
