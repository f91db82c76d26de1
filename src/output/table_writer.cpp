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
//
// The columns and cells are those of the result tables (analysis/result_tables.hpp): these
// formats render the "subjects" and "alleles" tables cell for cell.
#include "analysis/result_tables.hpp"
#include "output/writers.hpp"

namespace mutfreq {
namespace {

std::vector<std::string> texts(const std::vector<result_cell> &cells) {
    std::vector<std::string> out;
    out.reserve(cells.size());
    for (const result_cell &cell : cells) {
        out.push_back(cell_text(cell));
    }
    return out;
}

} // namespace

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

std::string format_delimited_head(char separator, bool per_allele, bool checks) {
    std::string out;
    write_delimited_row(out, per_allele ? allele_table_columns() : subject_table_columns(checks),
                        separator);
    return out;
}

std::string format_delimited_part(const subject_result &result, char separator, bool per_allele,
                                  bool checks) {
    std::string out;
    if (per_allele) {
        for (const std::vector<result_cell> &row : allele_table_rows(result)) {
            write_delimited_row(out, texts(row), separator);
        }
    } else {
        write_delimited_row(out, texts(subject_table_row(result, checks)), separator);
    }
    return out;
}

std::string format_delimited(const std::vector<subject_result> &results, char separator,
                             bool per_allele) {
    // Subject rows of counts called from peak tables end with the per-well checks' columns.
    const bool checks = !per_allele && any_well_checks(results);
    std::string out = format_delimited_head(separator, per_allele, checks);
    for (const subject_result &result : results) {
        out += format_delimited_part(result, separator, per_allele, checks);
    }
    return out;
}

} // namespace mutfreq
