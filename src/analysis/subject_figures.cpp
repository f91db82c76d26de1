/*
 * Turns one subject's typed results into values that a writer can render without knowing the
 * result types. Constant tables pair labels with captureless accessors, and each accessor reads a
 * result that was computed beforehand, wrapping the value as a figure or a field_value. Callers
 * fetch a table as a span, walk it in order and call each entry's accessor; for the subject's own
 * figures they go through read(), which completes the figure. The tables hold no state, so the
 * order of entries is the only order here, and it is the one the output follows.
 */
#include "analysis/subject_figures.hpp"

namespace mutfreq {
namespace {

// A figure of the bootstrap summary with, where the likelihood analysis was made, its likelihood
// interval. The estimate is the summary's (the likelihood solve's in every format but the classic
// one), else the likelihood's: a result made without a bootstrap has only that.
figure with_intervals(const subject_result &r, const bootstrap_figure &b,
                      const inference::estimate_with_interval inference::likelihood_results::*l) {
    // The name and unit stay empty until read() copies them from the subject_field.
    figure f{{}, {}, b.estimate, b.bootstrap_se, {}};
    if (!f.estimate && r.likelihood) {
        // The outer parentheses are needed: .* binds more loosely than the member access that
        // follows it.
        f.estimate = ((*r.likelihood).*l).estimate;
    }
    // The bootstrap interval goes in before the likelihood's, and is left out entirely where the
    // bootstrap gave none, so the list may hold zero, one or two entries. Each carries its own
    // level, since the two analyses store theirs separately.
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
         // Nothing is inverted here: summarise_subject already derived d0 from the total rate. A
         // rate of 0.8 with SE 0.1 gives d0 = 1 / 0.8 = 1.25 and SE 0.1 / 0.64 = 0.15625.
         return with_intervals(r, r.d0, &inference::likelihood_results::d0);
     },
     true},
};

// An empty value stays a number without a value, which is shown as null or NA. That differs from
// field_absent, which removes the member altogether.
field_value number(const std::optional<double> &value) {
    return value;
}

field_value range(const std::optional<interval> &value) {
    return value;
}

// The parameter type converts 32-bit counts and the unsigned row index to the 64-bit integer
// alternative before the variant has to choose one.
field_value count(std::int64_t value) {
    return value;
}

// The row index starts at 0 and the printed run number at 1, hence r + 1.
const row_field<run_result> RUN_FIELDS[] = {
    {nullptr, "run", false,
     [](const subject_result &, const run_result &, std::size_t r) { return count(r + 1); }},
    {"ge", "ge", false,
     [](const subject_result &, const run_result &run, std::size_t) { return number(run.ge); }},
    {"wells", "wells", false,
     [](const subject_result &, const run_result &run, std::size_t) { return count(run.wells); }},
    {"estimated_ge", "estimated ge", false,
     [](const subject_result &, const run_result &run, std::size_t) {
         return number(run.estimated_ge);
     }},
    {"likelihood_interval", "likelihood interval", true,
     [](const subject_result &result, const run_result &, std::size_t r) -> field_value {
         // The likelihood's list is matched to the runs by position. The bounds test makes a run
         // beyond its end absent instead of reading past the vector.
         if (!result.likelihood || r >= result.likelihood->estimated_ge.size()) {
             return field_absent{};
         }
         return range(result.likelihood->estimated_ge[r].likelihood_interval);
     }},
};

const row_field<allele_result> ALLELE_FIELDS[] = {
    {"size", "allele", false,
     [](const subject_result &, const allele_result &a, std::size_t) { return count(a.size); }},
    {"progenitor", "kind", false,
     [](const subject_result &, const allele_result &a, std::size_t) {
         return field_value(a.progenitor);
     },
     false, "progenitor", "mutant"},
    {"seen", "seen per run", false,
     [](const subject_result &, const allele_result &a, std::size_t) {
         return field_value(a.seen);
     }},
    {"rate", "rate", false,
     [](const subject_result &, const allele_result &a, std::size_t) { return number(a.rate); }},
    {"rate_likelihood_interval", "likelihood interval", true,
     [](const subject_result &, const allele_result &a, std::size_t) -> field_value {
         // attach_likelihood fills this by matching sizes, so a single allele can lack it even
         // when the subject has a likelihood analysis. The test is therefore on the allele, not on
         // the subject.
         if (!a.likelihood) {
             return field_absent{};
         }
         return range(a.likelihood->rate.likelihood_interval);
     }},
    {"gof", "fit of the single-hit model", true,
     [](const subject_result &, const allele_result &a, std::size_t) -> field_value {
         if (!a.likelihood) {
             return field_absent{};
         }
         return a.likelihood->gof;
     }},
};

// The likelihood analysis' value of the subject, or absent where it was not made.
template <typename Get> field_value of_likelihood(const subject_result &r, Get get) {
    // Both branches must be field_value for the conditional to have one type. An analysis that was
    // made but has no estimate still yields an empty value, not an absent one.
    return r.likelihood ? field_value(get(*r.likelihood)) : field_value(field_absent{});
}

// Row and context are the same type here, and the accessors read only the context, so a caller
// must pass the subject's result as the first argument. No entry has a text header, so none
// becomes a text column.
const row_field<subject_result> MUTANT_FRACTION_FIELDS[] = {
    {"estimate", nullptr, false,
     [](const subject_result &r, const subject_result &, std::size_t) {
         return number(r.mutant_fraction.estimate);
     },
     true},
    {"asin", nullptr, false,
     [](const subject_result &r, const subject_result &, std::size_t) {
         // Flagged as a fraction like the estimate: without a mutant the classic estimate is
         // exactly 0, and so is its arcsine.
         return number(r.mutant_fraction.asin);
     },
     true},
    {"asin_bootstrap_se", nullptr, false,
     [](const subject_result &r, const subject_result &, std::size_t) {
         return number(r.mutant_fraction.asin_bootstrap_se);
     }},
    {"asin_bootstrap_interval", nullptr, false,
     [](const subject_result &r, const subject_result &, std::size_t) {
         // This interval is not clamped: an arcsine of 0.05 with SE 0.04 at 95% runs from about
         // -0.028 to 0.128.
         return range(r.mutant_fraction.asin_bootstrap_interval);
     }},
    {"likelihood_estimate", nullptr, true,
     [](const subject_result &r, const subject_result &, std::size_t) {
         return of_likelihood(
             r, [](const inference::likelihood_results &l) { return l.mutant_fraction.estimate; });
     },
     true},
    {"likelihood_interval", nullptr, true,
     [](const subject_result &r, const subject_result &, std::size_t) {
         return of_likelihood(r, [](const inference::likelihood_results &l) {
             return std::optional<interval>(l.mutant_fraction.likelihood_interval);
         });
     }},
    {"bootstrap_interval", nullptr, false,
     [](const subject_result &r, const subject_result &, std::size_t) {
         // The arcsine ends are clamped before the sine is taken, so the example above becomes
         // about 0 to 0.128.
         return range(r.mutant_fraction.bootstrap_interval);
     }},
    {"likelihood_bound_only", nullptr, true,
     [](const subject_result &r, const subject_result &, std::size_t) {
         return of_likelihood(r, [](const inference::likelihood_results &l) {
             return l.mutant_fraction_bound_only;
         });
     }},
};

using inference::spectrum_allele;
using inference::spectrum_results;

const row_field<spectrum_allele, spectrum_results> SPECTRUM_ALLELE_FIELDS[] = {
    {"size", "mutant", false,
     [](const spectrum_results &, const spectrum_allele &a, std::size_t) { return count(a.size); }},
    {"lineage", "lineage", false,
     [](const spectrum_results &s, const spectrum_allele &a, std::size_t) {
         // A negative lineage means none and gives an empty integer, not field_absent. Any other
         // value must be a valid index into the lineages of the same spectrum, so the row and
         // context have to belong together.
         return a.lineage < 0 ? field_value(std::optional<std::int64_t>())
                              : field_value(std::optional<std::int64_t>(
                                    s.lineages[static_cast<std::size_t>(a.lineage)].progenitor));
     }},
    {"change_bp", "change (bp)", false,
     [](const spectrum_results &, const spectrum_allele &a, std::size_t) {
         return number(a.change_bp);
     },
     false, nullptr, nullptr, true},
    {"change_repeats", "change (repeats)", false,
     [](const spectrum_results &, const spectrum_allele &a, std::size_t) {
         return number(a.change_repeats);
     },
     false, nullptr, nullptr, true},
    {"direction", nullptr, false,
     [](const spectrum_results &, const spectrum_allele &a, std::size_t) {
         return field_value(std::string(inference::direction_name(a.direction)));
     }},
    {nullptr, "direction", false,
     [](const spectrum_results &, const spectrum_allele &a, std::size_t) {
         // JSON keeps the direction and the stutter flag as separate members, while the text table
         // joins them in one column. The two entries must change together if the wording of a
         // direction does.
         std::string text = inference::direction_name(a.direction);
         return field_value(a.stutter ? text + ", stutter window" : text);
     }},
    {"stutter", nullptr, false,
     [](const spectrum_results &, const spectrum_allele &a, std::size_t) {
         return field_value(a.stutter);
     }},
    {"rate", "rate", false,
     [](const spectrum_results &, const spectrum_allele &a, std::size_t) {
         return number(a.rate.estimate);
     }},
    {"rate_likelihood_interval", "interval", false,
     [](const spectrum_results &, const spectrum_allele &a, std::size_t) {
         return range(a.rate.likelihood_interval);
     }},
};

} // namespace

// The span views a constant array that lives as long as the program, so callers may keep it. Its
// length comes from the array, and a new entry needs no count updated.
std::span<const row_field<spectrum_allele, spectrum_results>> spectrum_allele_fields() {
    return SPECTRUM_ALLELE_FIELDS;
}

std::span<const row_field<run_result>> run_fields() {
    return RUN_FIELDS;
}

std::span<const row_field<allele_result>> allele_fields() {
    return ALLELE_FIELDS;
}

std::span<const row_field<subject_result>> mutant_fraction_fields() {
    return MUTANT_FRACTION_FIELDS;
}

std::span<const subject_field> subject_fields() {
    return FIELDS;
}

// Calling field.get directly would give a figure without its name and unit.
figure read(const subject_field &field, const subject_result &result) {
    figure f = field.get(result);
    f.name = field.name;
    f.unit = field.unit;
    return f;
}

} // namespace mutfreq
