// The writers of `mutfreq plan`: a plan report as one text in the chosen format.
//
// text: labelled sections for a reader (the design and truth, the closed-form figures, the
// simulated figures, the search), numbers to 6 significant digits.
// tsv / csv: a header line and one line of fixed, documented columns (PLAN_COLUMNS, the table view
// plan_table, rendered by output/delimited_table.hpp); a list is one
// field with its items separated by ';' (per run), and the expected seen wells are alleles
// separated by ';' with their runs separated by '/'. A figure not asked for is NA, and so is a
// quantile of no values (no experiment gave an interval).
// json: one object; the member names are a stable interface for scripts; a figure not asked for,
// or a quantile of no values, is null.
// Numbers in TSV, CSV and JSON are the shortest decimal that reads back to the same double. No
// text of the input reaches the output, so no field needs quoting or escaping.
#pragma once

#include <string>
#include <vector>

#include "output/format.hpp"
#include "plan/plan.hpp"
#include "results/result_table.hpp"

namespace mutfreq {

// A figure of a plan in six significant digits (%.6g), as the plans' text formats write them.
std::string plan_number(double value);

// A simulated proportion with its Monte Carlo error: "0.953 (MC SE 0.0047)".
std::string with_mc_error(const plan::proportion &p);

// The median and 90% range of simulated figures, or `when_none` where none was made.
std::string spread_text(const plan::quantiles &q, const char *when_none);

// A labelled line of the plans' text formats: the label in a column 46 wide, then the value.
void plan_line(std::string &out, const std::string &label, const std::string &value);

// The texts of items, separated by `separator`.
template <typename T, typename F>
std::string joined(const std::vector<T> &items, char separator, F text_of) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) {
            text += separator;
        }
        text += text_of(items[i]);
    }
    return text;
}

extern const std::vector<std::string> PLAN_COLUMNS;

// The plan's table view: one row of PLAN_COLUMNS, which TSV and CSV render cell for cell.
result_table plan_table(const plan::plan_report &report);

std::string format_plan_text(const plan::plan_report &report);
// format: tsv or csv.
std::string format_plan_delimited(const plan::plan_report &report, output_format format);
std::string format_plan_json(const plan::plan_report &report);

} // namespace mutfreq
