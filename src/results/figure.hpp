// A figure of a result: a named quantity with its unit, its point estimate (none where it does not
// exist: a warning says why), the bootstrap standard error where a bootstrap was run, and its
// intervals, each with the method that made it and its coverage level. The estimate is the one of
// the likelihood solve in every format but the classic one; a bootstrap interval is centred on it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "support/interval.hpp"

namespace mutfreq {

enum class interval_method : unsigned char {
    likelihood, // profile likelihood (Venzon & Moolgavkar 1988)
    bootstrap,  // the classic bootstrap: estimate +- z SE
    wilson,     // Wilson's score interval of a binomial proportion (Wilson 1927)
    exact,      // Clopper-Pearson's exact binomial interval
};

// "likelihood", "bootstrap", "wilson" or "exact".
const char *method_name(interval_method method);

struct figure_interval {
    interval_method method = interval_method::likelihood;
    double level = 0; // the coverage it was computed for, in (0, 1)
    interval range;
};

struct figure {
    std::string name; // as in the JSON and TSV names: "total_rate", "d0", "mutant_fraction", ...
    std::string unit; // "per allele copy", "ge", "fraction", "repeats", ...
    std::optional<double> estimate;
    std::optional<double> bootstrap_se;
    std::vector<figure_interval> intervals;

    // The interval made by `method`, or null.
    const figure_interval *by(interval_method method) const {
        for (const figure_interval &i : intervals) {
            if (i.method == method) {
                return &i;
            }
        }
        return nullptr;
    }
};

} // namespace mutfreq
