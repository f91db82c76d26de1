// The writers of `mutfreq plan --cohort`: a cohort plan as one text in the chosen format, in the
// style of the plan's own writers (output/plan_writers.hpp).
//
// text: the cohort and its truth, then the simulated figures, numbers to 6 significant digits.
// tsv / csv: a header line and one line of fixed, documented columns (COHORT_PLAN_COLUMNS); a list
// is one field with its items separated by ';' (per run); a quantile of no values is NA.
// json: one object; the member names are a stable interface for scripts; a quantile of no values
// is null.
// Numbers in TSV, CSV and JSON are the shortest decimal that reads back to the same double; the
// covariate's name is the program's own ("x"), so no field needs quoting.
#pragma once

#include <string>
#include <vector>

#include "plan/cohort_power.hpp"

namespace mutfreq {

extern const std::vector<std::string> COHORT_PLAN_COLUMNS;

std::string format_cohort_plan_text(const plan::cohort_plan_report &report);
std::string format_cohort_plan_delimited(const plan::cohort_plan_report &report, char separator);
std::string format_cohort_plan_json(const plan::cohort_plan_report &report);

// The covariate's distribution as --covariate takes it: "normal:MEAN:SD" or "uniform:LOW:HIGH".
std::string covariate_text(const plan::numeric_covariate &covariate);

} // namespace mutfreq
