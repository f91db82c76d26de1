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

#include "output/spectrum_writers.hpp"
#include "output/well_check_format.hpp"
#include "output/writers.hpp"

namespace mutfreq {
namespace {

// A column of a delimited table: its name in the header and the cell it gives each row. The
// header and every row are made from the same list, so a column is added in one place.
template <typename Row> struct column {
    const char *name;
    std::string (*cell)(const Row &);
};

// An interval end: Inf (or -Inf) where nothing bounds it, NA where it is not known.
std::string end_cell(const interval_end &end) {
    if (end.is_unbounded()) {
        return end.extended() > 0 ? "Inf" : "-Inf";
    }
    return shortest_decimal(end.number());
}

std::string lower(const std::optional<interval> &range) {
    return range ? end_cell(range->lower) : "NA";
}

std::string upper(const std::optional<interval> &range) {
    return range ? end_cell(range->upper) : "NA";
}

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

std::string sizes_text(const std::vector<std::int32_t> &sizes) {
    return joined(sizes, [](std::int32_t size) { return std::to_string(size); });
}

// A cell of the likelihood analysis: NA where it was not made (the classic format).
template <typename F> std::string from_likelihood(const subject_result &r, F cell) {
    return r.likelihood ? cell(*r.likelihood) : std::string("NA");
}

using likelihood = inference::likelihood_results;

const column<subject_result> SUBJECT_COLUMNS[] = {
    {"subject", [](const subject_result &r) { return r.subject; }},
    {"seed", [](const subject_result &r) { return std::to_string(r.seed); }},
    {"replicates", [](const subject_result &r) { return std::to_string(r.replicates); }},
    {"runs", [](const subject_result &r) { return std::to_string(r.runs.size()); }},
    {"alleles", [](const subject_result &r) { return std::to_string(r.alleles.size()); }},
    {"total_rate", [](const subject_result &r) { return shortest_decimal(r.total_rate.estimate); }},
    {"total_rate_se",
     [](const subject_result &r) { return shortest_decimal(r.total_rate.bootstrap_se); }},
    {"total_rate_lower",
     [](const subject_result &r) { return lower(r.total_rate.bootstrap_interval); }},
    {"total_rate_upper",
     [](const subject_result &r) { return upper(r.total_rate.bootstrap_interval); }},
    {"d0", [](const subject_result &r) { return shortest_decimal(r.d0.estimate); }},
    {"d0_se", [](const subject_result &r) { return shortest_decimal(r.d0.bootstrap_se); }},
    {"d0_lower", [](const subject_result &r) { return lower(r.d0.bootstrap_interval); }},
    {"d0_upper", [](const subject_result &r) { return upper(r.d0.bootstrap_interval); }},
    {"mutant_fraction",
     [](const subject_result &r) { return shortest_decimal(r.mutant_fraction.estimate); }},
    {"mutant_fraction_asin",
     [](const subject_result &r) { return shortest_decimal(r.mutant_fraction.asin); }},
    {"mutant_fraction_asin_se",
     [](const subject_result &r) { return shortest_decimal(r.mutant_fraction.asin_bootstrap_se); }},
    {"mutant_fraction_asin_lower",
     [](const subject_result &r) { return lower(r.mutant_fraction.asin_bootstrap_interval); }},
    {"mutant_fraction_asin_upper",
     [](const subject_result &r) { return upper(r.mutant_fraction.asin_bootstrap_interval); }},
    {"estimated_ge",
     [](const subject_result &r) {
         return joined(r.runs,
                       [](const run_result &run) { return shortest_decimal(run.estimated_ge); });
     }},
    {"warnings",
     [](const subject_result &r) {
         std::string warnings;
         for (const std::string &warning : r.warnings) {
             if (!warnings.empty()) {
                 warnings += "; ";
             }
             warnings += warning;
         }
         return warnings;
     }},
    // The likelihood analysis's columns follow the classic ones, so that scripts reading the
    // older columns by position keep working.
    {"level",
     [](const subject_result &r) {
         return from_likelihood(r, [](const likelihood &l) { return shortest_decimal(l.level); });
     }},
    {"total_rate_likelihood_lower",
     [](const subject_result &r) {
         return from_likelihood(r, [](const likelihood &l) {
             return end_cell(l.total_rate.likelihood_interval.lower);
         });
     }},
    {"total_rate_likelihood_upper",
     [](const subject_result &r) {
         return from_likelihood(r, [](const likelihood &l) {
             return end_cell(l.total_rate.likelihood_interval.upper);
         });
     }},
    {"d0_likelihood_lower",
     [](const subject_result &r) {
         return from_likelihood(
             r, [](const likelihood &l) { return end_cell(l.d0.likelihood_interval.lower); });
     }},
    {"d0_likelihood_upper",
     [](const subject_result &r) {
         return from_likelihood(
             r, [](const likelihood &l) { return end_cell(l.d0.likelihood_interval.upper); });
     }},
    {"mutant_fraction_likelihood_estimate",
     [](const subject_result &r) {
         return from_likelihood(
             r, [](const likelihood &l) { return shortest_decimal(l.mutant_fraction.estimate); });
     }},
    {"mutant_fraction_likelihood_lower",
     [](const subject_result &r) {
         return from_likelihood(r, [](const likelihood &l) {
             return end_cell(l.mutant_fraction.likelihood_interval.lower);
         });
     }},
    {"mutant_fraction_likelihood_upper",
     [](const subject_result &r) {
         return from_likelihood(r, [](const likelihood &l) {
             return end_cell(l.mutant_fraction.likelihood_interval.upper);
         });
     }},
    {"estimated_ge_likelihood_lower",
     [](const subject_result &r) {
         return from_likelihood(r, [](const likelihood &l) {
             return joined(l.estimated_ge,
                           [](const auto &e) { return end_cell(e.likelihood_interval.lower); });
         });
     }},
    {"estimated_ge_likelihood_upper",
     [](const subject_result &r) {
         return from_likelihood(r, [](const likelihood &l) {
             return joined(l.estimated_ge,
                           [](const auto &e) { return end_cell(e.likelihood_interval.upper); });
         });
     }},
    {"unseen_mutant_sizes",
     [](const subject_result &r) {
         return from_likelihood(r, [](const likelihood &l) { return sizes_text(l.unseen.sizes); });
     }},
    {"unseen_rate_likelihood_upper",
     [](const subject_result &r) {
         return from_likelihood(r, [](const likelihood &l) {
             return end_cell(l.unseen.rate_likelihood_interval.upper);
         });
     }},
    // For a paper's table.
    {"mutant_fraction_lower",
     [](const subject_result &r) { return lower(r.mutant_fraction.bootstrap_interval); }},
    {"mutant_fraction_upper",
     [](const subject_result &r) { return upper(r.mutant_fraction.bootstrap_interval); }},
    {"mutant_fraction_likelihood_bound_only",
     [](const subject_result &r) {
         return from_likelihood(r, [](const likelihood &l) {
             return std::string(l.mutant_fraction_bound_only ? "yes" : "no");
         });
     }},
    {"progenitors", [](const subject_result &r) { return sizes_text(r.progenitors); }},
    {"total_wells", [](const subject_result &r) { return std::to_string(r.total_wells); }},
    {"ge_screened", [](const subject_result &r) { return shortest_decimal(r.ge_screened); }},
    {"mutant_observations",
     [](const subject_result &r) { return std::to_string(r.mutant_observations); }},
};

// One row of the per-allele table: a kept allele of a subject.
struct allele_of_subject {
    const subject_result &subject;
    const allele_result &allele;
};

// A cell of the allele's likelihood analysis: NA where it was not made.
template <typename F> std::string from_allele_likelihood(const allele_of_subject &r, F cell) {
    return r.allele.likelihood ? cell(*r.allele.likelihood) : std::string("NA");
}

using allele_likelihood = inference::allele_likelihood;

const column<allele_of_subject> ALLELE_COLUMNS[] = {
    {"subject", [](const allele_of_subject &r) { return r.subject.subject; }},
    {"seed", [](const allele_of_subject &r) { return std::to_string(r.subject.seed); }},
    {"replicates", [](const allele_of_subject &r) { return std::to_string(r.subject.replicates); }},
    {"allele", [](const allele_of_subject &r) { return std::to_string(r.allele.size); }},
    {"progenitor",
     [](const allele_of_subject &r) { return std::string(r.allele.progenitor ? "yes" : "no"); }},
    {"seen",
     [](const allele_of_subject &r) {
         return joined(r.allele.seen, [](std::int32_t count) { return std::to_string(count); });
     }},
    {"wells",
     [](const allele_of_subject &r) {
         return joined(r.subject.runs,
                       [](const run_result &run) { return std::to_string(run.wells); });
     }},
    {"rate", [](const allele_of_subject &r) { return shortest_decimal(r.allele.rate); }},
    {"rate_likelihood_lower",
     [](const allele_of_subject &r) {
         return from_allele_likelihood(r, [](const allele_likelihood &a) {
             return end_cell(a.rate.likelihood_interval.lower);
         });
     }},
    {"rate_likelihood_upper",
     [](const allele_of_subject &r) {
         return from_allele_likelihood(r, [](const allele_likelihood &a) {
             return end_cell(a.rate.likelihood_interval.upper);
         });
     }},
    {"gof_deviance",
     [](const allele_of_subject &r) {
         return from_allele_likelihood(r, [](const allele_likelihood &a) {
             return a.gof.testable ? shortest_decimal(a.gof.deviance) : "NA";
         });
     }},
    {"gof_df",
     [](const allele_of_subject &r) {
         return from_allele_likelihood(r, [](const allele_likelihood &a) {
             return std::to_string(a.gof.testable ? a.gof.df : 0);
         });
     }},
    {"gof_p",
     [](const allele_of_subject &r) {
         return from_allele_likelihood(r, [](const allele_likelihood &a) {
             return a.gof.testable ? shortest_decimal(a.gof.p) : "NA";
         });
     }},
    {"level",
     [](const allele_of_subject &r) {
         return from_allele_likelihood(r, [&](const allele_likelihood &) {
             return shortest_decimal(r.subject.likelihood->level);
         });
     }},
};

template <typename Row, std::size_t N>
void add_names(std::vector<std::string> &header, const column<Row> (&columns)[N]) {
    for (const column<Row> &c : columns) {
        header.emplace_back(c.name);
    }
}

template <typename Row, std::size_t N>
std::vector<std::string> cells(const Row &row, const column<Row> (&columns)[N]) {
    std::vector<std::string> out;
    out.reserve(N);
    for (const column<Row> &c : columns) {
        out.push_back(c.cell(row));
    }
    return out;
}

std::vector<std::string> subject_row(const subject_result &result) {
    return cells(result, SUBJECT_COLUMNS);
}

std::vector<std::string> allele_row(const subject_result &result, const allele_result &allele) {
    std::vector<std::string> row = cells(allele_of_subject{result, allele}, ALLELE_COLUMNS);
    const std::vector<std::string> spectrum =
        spectrum_allele_cells(result, allele.size, allele.progenitor);
    row.insert(row.end(), spectrum.begin(), spectrum.end());
    return row;
}

} // namespace

std::string shortest_decimal(double value) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

std::string shortest_decimal(const std::optional<double> &value) {
    return value ? shortest_decimal(*value) : "NA";
}

void write_delimited_row(std::string &out, const std::vector<std::string> &fields, char separator) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) {
            out += separator;
        }
        out += separator == '\t' ? escape_tsv(fields[i]) : quote_csv(fields[i]);
    }
    out += '\n';
}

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

std::string format_delimited_head(char separator, bool per_allele, bool checks) {
    std::vector<std::string> header;
    if (per_allele) {
        add_names(header, ALLELE_COLUMNS);
    } else {
        add_names(header, SUBJECT_COLUMNS);
    }
    if (checks && !per_allele) {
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
