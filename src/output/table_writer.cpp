// The TSV and CSV formats: a header line of fixed column names, then one line per subject or per
// subject and allele. A list of values per run (seen counts, wells, estimated ge) is one field with
// the values separated by ';', in run order.
//
// The likelihood analysis adds columns after the classic ones, so that scripts reading the older
// columns by position keep working. Subject rows: level, total_rate_likelihood_lower/_upper,
// d0_likelihood_lower/_upper, mutant_fraction_likelihood_estimate/_lower/_upper (a fraction),
// estimated_ge_likelihood_lower/_upper (per run, ';' separated), unseen_mutant_sizes (';'
// separated; the listed mutant sizes never seen) and unseen_rate_likelihood_upper (the upper end of
// their pooled rate; its lower end is 0). Allele rows: rate_likelihood_lower/_upper, gof_deviance,
// gof_df, gof_p (NA, df 0 where the fit cannot be tested) and level. An end the likelihood does not
// bound is Inf; without the likelihood analysis (the classic format) every such cell is NA.
//
// For a paper's table, after those: mutant_fraction_lower/_upper (the bootstrap interval on the
// fraction scale, sin of the arcsine-scale ends clamped to [0, pi/2]),
// mutant_fraction_likelihood_bound_only (yes where the fraction is not estimable and its
// likelihood interval is the one-sided bound [0, upper]), progenitors (sizes, ';' separated),
// total_wells, ge_screened (sum of ge x wells) and mutant_observations (wells in which a mutant
// was seen, summed over mutant alleles and runs).
#include <algorithm>
#include <charconv>
#include <cmath>

#include "output/well_check_format.hpp"
#include "output/spectrum_writers.hpp"
#include "output/writers.hpp"

namespace mutfreq {
namespace {

// Cells are matched to these names by position alone, so the order here must follow subject_row:
// 20 classic cells, then the 12 of likelihood_cells, then 7 on the screening, 39 in all. A name
// added, moved or removed here needs the same change there, or later values land under the wrong
// heading. The columns of the well checks and the spectrum are not listed; format_delimited_head
// appends them.
const std::vector<std::string> SUBJECT_COLUMNS = {"subject",
                                                  "seed",
                                                  "replicates",
                                                  "runs",
                                                  "alleles",
                                                  "total_rate",
                                                  "total_rate_se",
                                                  "total_rate_lower",
                                                  "total_rate_upper",
                                                  "d0",
                                                  "d0_se",
                                                  "d0_lower",
                                                  "d0_upper",
                                                  "mutant_fraction",
                                                  "mutant_fraction_asin",
                                                  "mutant_fraction_asin_se",
                                                  "mutant_fraction_asin_lower",
                                                  "mutant_fraction_asin_upper",
                                                  "estimated_ge",
                                                  "warnings",
                                                  "level",
                                                  "total_rate_likelihood_lower",
                                                  "total_rate_likelihood_upper",
                                                  "d0_likelihood_lower",
                                                  "d0_likelihood_upper",
                                                  "mutant_fraction_likelihood_estimate",
                                                  "mutant_fraction_likelihood_lower",
                                                  "mutant_fraction_likelihood_upper",
                                                  "estimated_ge_likelihood_lower",
                                                  "estimated_ge_likelihood_upper",
                                                  "unseen_mutant_sizes",
                                                  "unseen_rate_likelihood_upper",
                                                  "mutant_fraction_lower",
                                                  "mutant_fraction_upper",
                                                  "mutant_fraction_likelihood_bound_only",
                                                  "progenitors",
                                                  "total_wells",
                                                  "ge_screened",
                                                  "mutant_observations"};

// The order mirrors allele_row: 8 cells built from the counts, then 6 from the likelihood
// analysis. The spectrum's allele columns follow and are appended by format_delimited_head.
const std::vector<std::string> ALLELE_COLUMNS = {"subject",
                                                 "seed",
                                                 "replicates",
                                                 "allele",
                                                 "progenitor",
                                                 "seen",
                                                 "wells",
                                                 "rate",
                                                 "rate_likelihood_lower",
                                                 "rate_likelihood_upper",
                                                 "gof_deviance",
                                                 "gof_df",
                                                 "gof_p",
                                                 "level"};

// A figure can be missing in two ways: there is no interval at all, or the interval is there but
// this end is not. Both collapse to nullopt here, which shortest_decimal then writes as NA.
std::optional<double> lower(const std::optional<interval> &range) {
    return range ? range->lower : std::nullopt;
}

std::optional<double> upper(const std::optional<interval> &range) {
    return range ? range->upper : std::nullopt;
}

// An empty list gives an empty string, not NA. In unseen_mutant_sizes that tells "analysed, no
// such sizes" (empty) from "not analysed" (NA, set by likelihood_cells).
template <typename T, typename F> std::string joined(const std::vector<T> &items, F text_of) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) {
            text += ';';
        }
        text += text_of(items[i]);
    }
    return text;
}

// A likelihood interval end: Inf where the likelihood does not bound it, NA where it could not be
// computed.
std::string likelihood_end(double value) {
    // NaN has to be caught first: it is not finite and not greater than 0, so the line below would
    // write it as -Inf.
    if (std::isnan(value)) {
        return "NA";
    }
    return std::isfinite(value) ? shortest_decimal(value) : std::string(value > 0 ? "Inf" : "-Inf");
}

// The likelihood columns of a subject row, NA when the analysis was not run.
std::vector<std::string> likelihood_cells(const subject_result &result) {
    if (!result.likelihood) {
        // The 12 must equal the number of cells in the full return below; otherwise a subject
        // without the analysis shifts the columns that follow.
        return std::vector<std::string>(12, "NA");
    }
    const inference::likelihood_results &l = *result.likelihood;
    const auto ends = [](const inference::estimate_with_interval &e) {
        return std::make_pair(likelihood_end(e.likelihood_interval.lower),
                              likelihood_end(e.likelihood_interval.upper));
    };
    const auto [total_lower, total_upper] = ends(l.total_rate);
    const auto [d0_lower, d0_upper] = ends(l.d0);
    const auto [mf_lower, mf_upper] = ends(l.mutant_fraction);
    // Interval ends go through likelihood_end, which knows Inf, while the level and the estimate
    // go through shortest_decimal. The two estimated_ge fields walk the same list, so the n-th
    // lower and the n-th upper value belong together.
    return {shortest_decimal(l.level),
            total_lower,
            total_upper,
            d0_lower,
            d0_upper,
            shortest_decimal(l.mutant_fraction.estimate),
            mf_lower,
            mf_upper,
            joined(l.estimated_ge,
                   [&](const auto &e) { return likelihood_end(e.likelihood_interval.lower); }),
            joined(l.estimated_ge,
                   [&](const auto &e) { return likelihood_end(e.likelihood_interval.upper); }),
            joined(l.unseen.sizes, [](std::int32_t size) { return std::to_string(size); }),
            likelihood_end(l.unseen.rate_likelihood_interval.upper)};
}

// Builds the row in three stretches, in the order of SUBJECT_COLUMNS. The well checks and the
// spectrum are left to format_delimited_part, because whether the checks appear depends on the
// whole output and not on this subject.
std::vector<std::string> subject_row(const subject_result &result) {
    const mutant_fraction_result &mf = result.mutant_fraction;
    std::string warnings;
    for (const std::string &warning : result.warnings) {
        if (!warnings.empty()) {
            warnings += "; ";
        }
        warnings += warning;
    }
    std::vector<std::string> row = {
        result.subject,
        std::to_string(result.seed),
        std::to_string(result.replicates),
        std::to_string(result.runs.size()),
        std::to_string(result.alleles.size()),
        shortest_decimal(result.total_rate.estimate),
        shortest_decimal(result.total_rate.bootstrap_se),
        shortest_decimal(lower(result.total_rate.bootstrap_interval)),
        shortest_decimal(upper(result.total_rate.bootstrap_interval)),
        shortest_decimal(result.d0.estimate),
        shortest_decimal(result.d0.bootstrap_se),
        shortest_decimal(lower(result.d0.bootstrap_interval)),
        shortest_decimal(upper(result.d0.bootstrap_interval)),
        shortest_decimal(mf.estimate),
        shortest_decimal(mf.asin),
        shortest_decimal(mf.asin_bootstrap_se),
        shortest_decimal(lower(mf.asin_bootstrap_interval)),
        shortest_decimal(upper(mf.asin_bootstrap_interval)),
        joined(result.runs,
               [](const run_result &run) { return shortest_decimal(run.estimated_ge); }),
        warnings};
    const std::vector<std::string> likelihood = likelihood_cells(result);
    row.insert(row.end(), likelihood.begin(), likelihood.end());
    // The bound-only cell has three states: NA without a likelihood analysis, otherwise yes or no.
    // The interval here is the one on the fraction scale; the arcsine-scale ends were written
    // among the classic cells.
    const std::vector<std::string> screened = {
        shortest_decimal(lower(mf.bootstrap_interval)),
        shortest_decimal(upper(mf.bootstrap_interval)),
        result.likelihood ? (result.likelihood->mutant_fraction_bound_only ? "yes" : "no") : "NA",
        joined(result.progenitors, [](std::int32_t size) { return std::to_string(size); }),
        std::to_string(result.total_wells),
        shortest_decimal(result.ge_screened),
        std::to_string(result.mutant_observations)};
    row.insert(row.end(), screened.begin(), screened.end());
    return row;
}

// The wells come from the subject's runs, so they repeat on each of its allele rows; value n of
// the seen field is to be read against value n of the wells field.
std::vector<std::string> allele_row(const subject_result &result, const allele_result &allele) {
    std::vector<std::string> row = {
        result.subject,
        std::to_string(result.seed),
        std::to_string(result.replicates),
        std::to_string(allele.size),
        allele.progenitor ? "yes" : "no",
        joined(allele.seen, [](std::int32_t count) { return std::to_string(count); }),
        joined(result.runs, [](const run_result &run) { return std::to_string(run.wells); }),
        shortest_decimal(allele.rate)};
    // The likelihood entry is looked up by allele size, not by index, so the two lists need not
    // share an order. Should a size occur twice, the last entry is taken. The pointer refers into
    // result and is not used beyond this call.
    const inference::allele_likelihood *found = nullptr;
    if (result.likelihood) {
        for (const inference::allele_likelihood &a : result.likelihood->alleles) {
            if (a.size == allele.size) {
                found = &a;
            }
        }
    }
    // Fetched before the branch because both ways out append it, which keeps the spectrum last in
    // the row with or without a likelihood entry.
    const std::vector<std::string> spectrum =
        spectrum_allele_cells(result, allele.size, allele.progenitor);
    if (!found) {
        // Six NA cells stand for the six likelihood columns. This also covers an allele that has
        // no entry although the analysis was run; its level is then NA too.
        row.insert(row.end(), 6, "NA");
        row.insert(row.end(), spectrum.begin(), spectrum.end());
        return row;
    }
    const inference::goodness_of_fit &gof = found->gof;
    // An untestable fit still writes a number for its degrees of freedom, 0, while deviance and p
    // become NA. A reader of the table can thus parse gof_df as an integer on rows that have a
    // likelihood entry.
    const std::vector<std::string> likelihood = {
        likelihood_end(found->rate.likelihood_interval.lower),
        likelihood_end(found->rate.likelihood_interval.upper),
        gof.testable ? shortest_decimal(gof.deviance) : "NA",
        std::to_string(gof.testable ? gof.df : 0),
        gof.testable ? shortest_decimal(gof.p) : "NA",
        shortest_decimal(result.likelihood->level)};
    row.insert(row.end(), likelihood.begin(), likelihood.end());
    row.insert(row.end(), spectrum.begin(), spectrum.end());
    return row;
}

} // namespace

// Without a precision, to_chars writes the fewest digits that read back as the same double,
// independent of the locale: 0.1 gives "0.1", and 100000 gives "1e+05" because that is shorter
// than the plain form. The longest such text has 24 characters, so 32 are enough and the error
// code is not consulted. No terminating zero is written, hence the string is built from the two
// pointers.
std::string shortest_decimal(double value) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

// Only an absent value becomes NA here. Interval ends that may be NaN or infinite belong in
// likelihood_end, since to_chars would spell them nan and inf.
std::string shortest_decimal(const std::optional<double> &value) {
    return value ? shortest_decimal(*value) : "NA";
}

// Appends one line to out. A tab selects the TSV escapes and any other separator the CSV quoting;
// as quote_csv looks for commas, the separator has to be a tab or a comma.
void write_delimited_row(std::string &out, const std::vector<std::string> &fields, char separator) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) {
            out += separator;
        }
        out += separator == '\t' ? escape_tsv(fields[i]) : quote_csv(fields[i]);
    }
    out += '\n';
}

// Keeps a field on one line and in one column. The backslash is doubled as well, so that the
// escapes can be undone: a real line feed becomes \n, while a backslash followed by the letter n
// becomes \\n.
std::string escape_tsv(const std::string &field) {
    std::string text;
    for (const char c : field) {
        switch (c) {
        case '\t':
            text += "\\t";
            break;
        case '\n':
            text += "\\n";
            break;
        case '\r':
            text += "\\r";
            break;
        case '\\':
            text += "\\\\";
            break;
        default:
            text += c;
        }
    }
    return text;
}

// Quotes only where a comma, quote or line break requires it, and doubles inner quotes: the field
// 5" gel becomes "5"" gel". Lists joined with ';' stay unquoted.
std::string quote_csv(const std::string &field) {
    if (field.find_first_of(",\"\r\n") == std::string::npos) {
        return field;
    }
    std::string text = "\"";
    for (const char c : field) {
        text += c;
        if (c == '"') {
            text += '"';
        }
    }
    return text + "\"";
}

// The flags must be the same as those given to format_delimited_part, or header and rows differ in
// width. With per_allele set, checks has no effect in either function.
std::string format_delimited_head(char separator, bool per_allele, bool checks) {
    std::vector<std::string> header = per_allele ? ALLELE_COLUMNS : SUBJECT_COLUMNS;
    if (checks && !per_allele) {
        // The begin and end of the range come from two separate calls, so both calls must refer to
        // the same container.
        header.insert(header.end(), well_check_columns().begin(), well_check_columns().end());
    }
    // The spectrum's columns come last.
    const std::vector<std::string> &spectrum =
        per_allele ? spectrum_allele_columns() : spectrum_subject_columns();
    header.insert(header.end(), spectrum.begin(), spectrum.end());
    std::string out;
    write_delimited_row(out, header, separator);
    return out;
}

// Gives the lines of one subject without the header: a single line for a subject row, or one line
// per allele, which is an empty string when the subject has no alleles.
std::string format_delimited_part(const subject_result &result, char separator, bool per_allele,
                                  bool checks) {
    std::string out;
    if (per_allele) {
        for (const allele_result &allele : result.alleles) {
            write_delimited_row(out, allele_row(result, allele), separator);
        }
    } else {
        std::vector<std::string> row = subject_row(result);
        if (checks) {
            // A subject without well checks still asks for its cells, passing null, because the
            // header already holds these columns once checks is set.
            const std::vector<std::string> cells =
                well_check_cells(result.well_checks ? &*result.well_checks : nullptr);
            row.insert(row.end(), cells.begin(), cells.end());
        }
        const std::vector<std::string> cells = spectrum_subject_cells(result);
        row.insert(row.end(), cells.begin(), cells.end());
        write_delimited_row(out, row, separator);
    }
    return out;
}

// The checks are decided over all subjects before the header is written, as one header serves them
// all: if one of three subjects has well checks, all three rows are built with those columns. No
// results at all give just the header line.
std::string format_delimited(const std::vector<subject_result> &results, char separator,
                             bool per_allele) {
    // Subject rows of counts called from peak tables end with the per-well checks' columns.
    const bool checks = !per_allele && std::any_of(results.begin(), results.end(),
                                                   [](const subject_result &result) {
                                                       return result.well_checks.has_value();
                                                   });
    std::string out = format_delimited_head(separator, per_allele, checks);
    for (const subject_result &result : results) {
        out += format_delimited_part(result, separator, per_allele, checks);
    }
    return out;
}

} // namespace mutfreq
