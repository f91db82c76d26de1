// The fixed-effects design of a cohort model: the formula's terms (model/formula.hpp) made into
// the columns of a matrix with one row per subject, from the subjects' covariates
// (model/covariates.hpp).
//
// A column the formula names is numeric when its cells read as numbers (a real as the table
// readers take one, a decimal comma in a semicolon table), else a factor whose levels are its
// texts; factor(NAME) makes any column a factor. A factor is coded by treatment contrasts: its
// reference level (the first in byte order, or the one given) is absorbed by the intercept and
// every other level is a column of indicators, named as R names them (`tissueskin`). As in R
// (Chambers & Hastie 1992, Statistical Models in S, sec. 2.4.1), a factor of a term is coded by
// contrasts where the term without it is in the model (the intercept standing for the empty
// term) and by an indicator of every level where it is not (`~ 0 + tissue`, `~ age:tissue`
// without `tissue`), so that the columns span the same space as the terms. The columns of an
// interaction are the products of its variables' columns, the first variable's varying fastest
// (`age:tissueskin`, `tissueskin:sexM`).
//
// Refused, each with the file and line it stems from: a column the formula, --reference or
// --group-by names that the covariates lack; a missing value (an empty cell, NA) in a column
// used; a value that is not a number in a numeric column (a column most of whose values are
// numbers); a factor with one level; a reference level the factor does not have, or a reference
// for a numeric column; and a design that is not of full rank, naming each column that is a
// linear combination of the ones before it and those columns.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "inference/cohort_model.hpp"
#include "model/covariates.hpp"
#include "model/formula.hpp"
#include "tables/table_reader.hpp"

namespace mutfreq {

struct design_settings {
    std::vector<std::pair<std::string, std::string>> references; // (column, level)
    std::string group_by; // the column naming each subject's group; empty: its own group each
    bool random_intercept = true;
};

// What a column of the design is, for reading its coefficient on the figure's scale.
enum class column_kind {
    intercept,
    numeric,
    level,           // a factor's level against its reference (treatment contrast)
    level_intercept, // a factor's level coded by its indicator where the model has no intercept
    interaction
};

struct design_column {
    column_kind kind = column_kind::numeric;
    // The change of the covariates a coefficient is read per on the fraction's scale ("the odds
    // ratio per 10 years"): a power of ten near the numeric variables' spread, their product in
    // an interaction; 1 for a factor's level.
    double step = 1;
};

struct numeric_covariate {
    std::string name;
    std::size_t column = 0;     // into design.column_names: its main effect's column
    std::vector<double> values; // one per subject
};

struct factor_covariate {
    std::string name;
    std::vector<std::string> levels; // in byte order
    std::size_t reference = 0;       // into levels
};

struct built_design {
    inference::cohort_design design;
    std::vector<design_column> columns;     // beside design.column_names
    std::vector<std::string> group_names;   // the --group-by values, or the subjects' names
    std::vector<numeric_covariate> numeric; // the formula's numeric variables, in its order
    std::vector<factor_covariate> factors;
    std::vector<input_problem> problems; // where not empty the design is not to be used
};

// The design of the subjects whose covariates are table.rows[rows[i]], in that order.
built_design build_design(const covariate_table &table, const model_formula &formula,
                          const std::vector<std::size_t> &rows, const design_settings &settings);

} // namespace mutfreq
