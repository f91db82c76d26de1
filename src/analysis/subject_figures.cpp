#include "analysis/subject_figures.hpp"

namespace mutfreq {
namespace {

// A figure of the bootstrap summary with, where the likelihood analysis was made, its likelihood
// interval. The estimate is the summary's (the likelihood solve's in every format but the classic
// one), else the likelihood's: a result made without a bootstrap has only that.
figure with_intervals(const subject_result &r, const bootstrap_figure &b,
                      const inference::estimate_with_interval inference::likelihood_results::*l) {
    figure f{{}, {}, b.estimate, b.bootstrap_se, {}};
    if (!f.estimate && r.likelihood) {
        f.estimate = ((*r.likelihood).*l).estimate;
    }
    if (b.bootstrap_interval) {
        f.intervals.push_back(
            {interval_method::bootstrap, r.bootstrap_level, *b.bootstrap_interval});
    }
    if (r.likelihood) {
        f.intervals.push_back({interval_method::likelihood, r.likelihood->level,
                               ((*r.likelihood).*l).likelihood_interval});
    }
    return f;
}

const subject_field FIELDS[] = {
    {"total_rate", "1/d0", "total rate 1/d0", "per ge",
     [](const subject_result &r) {
         return with_intervals(r, r.total_rate, &inference::likelihood_results::total_rate);
     },
     true},
    {"d0", "d0", "d0", "ge",
     [](const subject_result &r) {
         return with_intervals(r, r.d0, &inference::likelihood_results::d0);
     },
     true},
};

} // namespace

std::span<const subject_field> subject_fields() {
    return FIELDS;
}

figure read(const subject_field &field, const subject_result &result) {
    figure f = field.get(result);
    f.name = field.name;
    f.unit = field.unit;
    return f;
}

} // namespace mutfreq
