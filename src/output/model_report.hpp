// The cohort model's report (report/model_report.hpp) from the fit: the coefficient tables, and
// for each numeric covariate the subjects' own figures with their likelihood intervals, read off
// each subject's profile likelihood at the fit's level, with the fitted curve and its band.
//
// The curve of a covariate that enters the formula through its main effect alone is the fitted
// link x beta_x + c, c the subjects' average of the rest of their fitted values, mapped to the
// figure's scale. Its band is the pointwise Wald interval of that link, its variance g'Vg with V
// the inverse of the observed information of the integrated likelihood at the estimates (sigma
// held at its estimate), the Hessian of the fit's own marginal likelihood taken by central
// differences.
#pragma once

#include <string>
#include <vector>

#include "inference/cohort_model.hpp"
#include "output/model_writers.hpp"
#include "report/report_data.hpp"

namespace mutfreq {

std::string model_report_html(const model_results &results,
                              const std::vector<inference::subject_profile> &profiles,
                              const report_provenance &provenance);

// A subject's own likelihood interval of its figure on the link scale at `level`: where its
// profile log-likelihood (relative to its maximum) is above -chi2_1(level)/2. An end the profile
// does not fall below out to the link scale's search range is unbounded.
interval subject_link_interval(const inference::subject_profile &profile, double level);

} // namespace mutfreq
