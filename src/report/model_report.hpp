// The HTML report of a cohort model (`mutfreq model --report`): one self-contained document as
// the analysis report is (report/html_report.hpp), holding the coefficient table on the link
// scale and on the figure's own, sigma and the fit's figures, the two-stage fit beside it where
// made, and for each numeric covariate a plot of the subjects' own figures with their likelihood
// intervals against it, with the model's fitted curve and its band; subjects with no mutant seen
// are drawn at the foot of the axis with their upper end. Then the methods paragraph
// (report/methods_section.hpp) and the provenance.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "report/report_data.hpp"
#include "support/interval.hpp"

namespace mutfreq {

struct report_model_coefficient {
    std::string term;
    double estimate = 0; // link scale
    interval range;
    std::string statistic; // the term's test, shown on its first column; empty elsewhere
    std::string df;
    std::string p;
    std::string reading; // "odds ratio per 10"; empty where the link scale is the reading
    double scale_estimate = 0;
    interval scale_range;
};

struct report_model_point {
    std::string subject;
    double x = 0;
    std::optional<double> estimate; // on the figure's scale; nothing at an edge (no mutant seen)
    interval range;                 // the subject's own likelihood interval, figure's scale
};

struct report_model_panel {
    std::string covariate;
    std::vector<report_model_point> points;
    // The fitted curve and its band on the figure's scale, at `curve_x`; empty where the
    // covariate enters an interaction (its curve depends on the other covariates).
    std::vector<double> curve_x;
    std::vector<double> curve;
    std::vector<double> band_lower;
    std::vector<double> band_upper;
};

struct report_model {
    std::string formula;
    std::string figure_words; // "mutant fraction"
    bool logit = true;
    double level = 0.95;
    std::vector<report_model_coefficient> coefficients;
    bool random_intercept = true;
    double sigma = 0;
    interval sigma_range;
    std::string sigma_test; // "LR 3.2, p = 0.037 (chi-bar-square)"
    double log_likelihood = 0;
    int quadrature_nodes = 0;
    std::size_t subjects = 0;
    std::size_t groups = 0;
    bool grouped = false; // --group-by given
    std::vector<std::string> left_out;
    bool bootstrap_p = false; // some test calibrated by the parametric bootstrap
    std::vector<std::string> warnings;
    std::vector<report_model_coefficient> two_stage; // empty without --two-stage
    std::string two_stage_note;
    std::vector<report_model_panel> panels;
};

std::string render_model_report(const report_model &model, const report_provenance &provenance);

} // namespace mutfreq
