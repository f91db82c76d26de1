#include "model/design.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include "tables/cell_values.hpp"

namespace mutfreq {
namespace {

// A column whose part outside the span of the columns before it is at most this share of its own
// length is taken as their linear combination: R's `lm` uses the same tolerance for its pivoted
// QR decomposition (qr(tol = 1e-07)), far above the rounding of a sum over a cohort and far below
// the independence of any two covariates that a fit could tell apart.
constexpr double RANK_TOLERANCE = 1e-7;

// A coefficient of the combination that names a column is at least this share of the largest.
constexpr double COMBINATION_TOLERANCE = 1e-6;

// The most columns a design may have. Every coefficient gets a profile-likelihood interval, each
// a sequence of refits of the whole model, so a design of more would run for hours; no cohort of
// small-pool PCR estimates as many. It also bounds the memory of a formula such as a*b of two
// factors of a thousand levels each before any column is made.
constexpr std::size_t MAX_DESIGN_COLUMNS = 200;

// The spelling of a missing value in R's tables, refused as an empty cell is.
constexpr std::string_view MISSING_TEXT = "NA";

std::string cell_text(const text_field &field) {
    return std::string(field.quoted ? std::string_view(field.value) : trim_blanks(field.value));
}

// A real as the table readers take one: a decimal comma in a semicolon-separated table.
number_status read_real(std::string text, char delimiter, double &value) {
    if (delimiter == ';' && text.find('.') == std::string::npos &&
        std::count(text.begin(), text.end(), ',') == 1) {
        text[text.find(',')] = '.';
    }
    return parse_real(text, value);
}

std::string quoted_list(const std::vector<std::string> &names) {
    std::string list;
    for (const std::string &name : names) {
        list += (list.empty() ? "" : ", ") + quote_for_message(name);
    }
    return list;
}

// A power of ten near the spread of `values`: the step a slope reads best per (10 years of age,
// 10 repeats). 1 where the values do not vary.
double round_step(const std::vector<double> &values) {
    double mean = 0;
    for (const double x : values) {
        mean += x;
    }
    mean /= static_cast<double>(values.size());
    double squares = 0;
    for (const double x : values) {
        squares += (x - mean) * (x - mean);
    }
    const double sd =
        values.size() > 1 ? std::sqrt(squares / static_cast<double>(values.size() - 1)) : 0;
    if (!(sd > 0) || !std::isfinite(sd)) {
        return 1;
    }
    return std::pow(10.0, std::round(std::log10(sd)));
}

struct variable_values {
    bool factor = false;
    std::vector<double> numbers;       // numeric: one per subject
    std::vector<std::size_t> level_of; // factor: one per subject, into levels
    std::vector<std::string> levels;   // factor: in byte order
    std::size_t reference = 0;
};

// One column of a term before the product: its name and values.
struct piece {
    std::string name;
    std::vector<double> values;
    double step = 1;
    bool numeric = false;
    bool contrast = false; // a factor's level against its reference
};

// The full-rank check: Gram-Schmidt orthogonalisation, twice over for each column (Björck 1994,
// Numerics of Gram-Schmidt orthogonalization, "twice is enough"), keeping R of X = QR so that a
// column found dependent can be written as the combination of the ones before it.
class rank_check {
public:
    explicit rank_check(std::size_t rows) : rows_(rows) {}

    // Adds a column; where it is a combination of the kept ones, the indices of those with a
    // coefficient in it (empty for a column of zeros) and false.
    bool add(const std::vector<double> &x, std::size_t index,
             std::vector<std::size_t> &combination) {
        const double norm = length(x);
        std::vector<double> residual = x;
        std::vector<double> coefficients(kept_.size(), 0.0);
        for (int pass = 0; pass < 2; ++pass) {
            for (std::size_t k = 0; k < q_.size(); ++k) {
                double dot = 0;
                for (std::size_t i = 0; i < rows_; ++i) {
                    dot += q_[k][i] * residual[i];
                }
                coefficients[k] += dot;
                for (std::size_t i = 0; i < rows_; ++i) {
                    residual[i] -= dot * q_[k][i];
                }
            }
        }
        const double left = length(residual);
        if (norm > 0 && left > RANK_TOLERANCE * norm) {
            for (double &value : residual) {
                value /= left;
            }
            q_.push_back(std::move(residual));
            coefficients.push_back(left);
            r_.push_back(std::move(coefficients));
            kept_.push_back(index);
            return true;
        }
        combination.clear();
        if (norm == 0) {
            return false;
        }
        // x = Q a, Q = X_kept R^-1: the combination c solves R c = a.
        std::vector<double> c(kept_.size(), 0.0);
        for (std::size_t k = kept_.size(); k-- > 0;) {
            double sum = coefficients[k];
            for (std::size_t j = k + 1; j < kept_.size(); ++j) {
                sum -= r_[j][k] * c[j];
            }
            c[k] = sum / r_[k][k];
        }
        double largest = 0;
        for (const double value : c) {
            largest = std::max(largest, std::abs(value));
        }
        for (std::size_t k = 0; k < c.size(); ++k) {
            if (std::abs(c[k]) > COMBINATION_TOLERANCE * largest) {
                combination.push_back(kept_[k]);
            }
        }
        return false;
    }

private:
    static double length(const std::vector<double> &x) {
        double scale = 0;
        for (const double value : x) {
            scale = std::max(scale, std::abs(value));
        }
        if (scale == 0) {
            return 0;
        }
        double sum = 0;
        for (const double value : x) {
            sum += (value / scale) * (value / scale);
        }
        return scale * std::sqrt(sum);
    }

    std::size_t rows_;
    std::vector<std::vector<double>> q_; // orthonormal columns
    std::vector<std::vector<double>> r_; // r_[k][j]: R's column k, rows j <= k
    std::vector<std::size_t> kept_;
};

} // namespace

built_design build_design(const covariate_table &table, const model_formula &formula,
                          const std::vector<std::size_t> &rows, const design_settings &settings) {
    built_design out;
    const std::size_t n = rows.size();
    const auto refuse = [&](std::int64_t line, std::string message) {
        out.problems.push_back(input_problem{table.file, line, std::move(message)});
    };
    const auto subject_of = [&](std::size_t i) {
        return quote_for_message(table.rows[rows[i]].subject);
    };

    std::vector<bool> used(formula.variables.size(), false);
    for (const std::vector<std::size_t> &term : formula.terms) {
        for (const std::size_t v : term) {
            used[v] = true;
        }
    }
    std::vector<std::size_t> column_of(formula.variables.size(), SIZE_MAX);
    for (std::size_t v = 0; v < formula.variables.size(); ++v) {
        if (!used[v]) {
            continue;
        }
        column_of[v] = find_covariate_column(table, formula.variables[v]);
        if (column_of[v] == SIZE_MAX || column_of[v] == table.subject_column) {
            refuse(table.header_line,
                   "the formula names the column " + quote_for_message(formula.variables[v]) +
                       (column_of[v] == SIZE_MAX
                            ? ", which the covariates do not have (their columns: " +
                                  quoted_list(table.columns) + ")"
                            : ", which names the subjects and is no covariate"));
        }
    }
    std::size_t group_column = SIZE_MAX;
    if (!settings.group_by.empty()) {
        group_column = find_covariate_column(table, settings.group_by);
        if (group_column == SIZE_MAX) {
            refuse(table.header_line, "--group-by names the column " +
                                          quote_for_message(settings.group_by) +
                                          ", which the covariates do not have (their columns: " +
                                          quoted_list(table.columns) + ")");
        }
    }
    for (const auto &[column, level] : settings.references) {
        const auto found = std::find(formula.variables.begin(), formula.variables.end(), column);
        if (found == formula.variables.end() ||
            !used[static_cast<std::size_t>(found - formula.variables.begin())]) {
            refuse(table.header_line, "--reference " + column + "=" + level +
                                          ": the formula has no term of the column " +
                                          quote_for_message(column));
        }
    }
    if (!out.problems.empty()) {
        return out;
    }

    // Each variable's values over the subjects, numbers or levels.
    std::vector<variable_values> values(formula.variables.size());
    for (std::size_t v = 0; v < formula.variables.size(); ++v) {
        if (!used[v]) {
            continue;
        }
        const std::string &name = formula.variables[v];
        std::vector<std::string> texts(n);
        std::size_t numbers = 0;
        std::size_t present = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const text_field &cell = table.rows[rows[i]].cells[column_of[v]];
            texts[i] = cell_text(cell);
            if (texts[i].empty() || texts[i] == MISSING_TEXT) {
                refuse(cell.line,
                       "column " + quote_for_message(name) + " has no value for subject " +
                           subject_of(i) + (texts[i].empty() ? "" : " (NA)") +
                           "; every subject fitted needs every covariate of the formula");
                continue;
            }
            ++present;
            double x = 0;
            numbers += read_real(texts[i], table.delimiter, x) == number_status::ok ? 1 : 0;
        }
        variable_values &read = values[v];
        // A column mostly of numbers is numeric, and a cell that is not one is a typing error;
        // a column mostly of text is a factor (a level named "2" among "wild-type" and "mutant"
        // is a level).
        read.factor = formula.as_factor[v] || numbers * 2 <= present;
        if (!read.factor) {
            read.numbers.assign(n, 0.0);
            for (std::size_t i = 0; i < n; ++i) {
                if (texts[i].empty() || texts[i] == MISSING_TEXT) {
                    continue;
                }
                const text_field &cell = table.rows[rows[i]].cells[column_of[v]];
                double x = 0;
                const number_status status = read_real(texts[i], table.delimiter, x);
                if (status != number_status::ok || !std::isfinite(x)) {
                    refuse(cell.line, "column " + quote_for_message(name) + ": " +
                                          quote_for_message(texts[i]) + " (subject " +
                                          subject_of(i) + ") is not a finite number, and " +
                                          std::to_string(numbers) + " of the column's " +
                                          std::to_string(present) +
                                          " values are numbers (write factor(" + name +
                                          ") in the formula to read the column as a factor)");
                    continue;
                }
                read.numbers[i] = x;
            }
            for (const auto &[column, level] : settings.references) {
                if (column == name) {
                    refuse(table.header_line, "--reference " + column + "=" + level +
                                                  ": the column " + quote_for_message(column) +
                                                  " is numeric; only a factor has a reference "
                                                  "level (factor(" +
                                                  column + ") makes it one)");
                }
            }
            continue;
        }
        std::vector<std::string> levels;
        for (std::size_t i = 0; i < n; ++i) {
            if (!texts[i].empty() && texts[i] != MISSING_TEXT) {
                levels.push_back(texts[i]);
            }
        }
        std::sort(levels.begin(), levels.end());
        levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
        read.levels = levels;
        read.level_of.assign(n, 0);
        for (std::size_t i = 0; i < n; ++i) {
            const auto at = std::lower_bound(levels.begin(), levels.end(), texts[i]);
            read.level_of[i] = at != levels.end() && *at == texts[i]
                                   ? static_cast<std::size_t>(at - levels.begin())
                                   : 0;
        }
        if (levels.size() == 1) {
            refuse(table.header_line,
                   "the factor " + quote_for_message(name) + " has one level, " +
                       quote_for_message(levels.front()) + ", among the " + std::to_string(n) +
                       " subjects fitted: a factor needs two levels to contrast");
        }
        for (const auto &[column, level] : settings.references) {
            if (column != name) {
                continue;
            }
            const auto at = std::find(levels.begin(), levels.end(), level);
            if (at == levels.end()) {
                refuse(table.header_line,
                       "--reference " + column + "=" + level + ": the factor " +
                           quote_for_message(column) + " has no level " + quote_for_message(level) +
                           " among the subjects fitted (its levels: " + quoted_list(levels) + ")");
            } else {
                read.reference = static_cast<std::size_t>(at - levels.begin());
            }
        }
    }

    // The groups of the random intercept.
    if (group_column == SIZE_MAX) {
        for (std::size_t i = 0; i < n; ++i) {
            out.design.group.push_back(i);
            out.group_names.push_back(table.rows[rows[i]].subject);
        }
    } else {
        std::map<std::string, std::size_t> index;
        for (std::size_t i = 0; i < n; ++i) {
            const text_field &cell = table.rows[rows[i]].cells[group_column];
            const std::string text = cell_text(cell);
            if (text.empty() || text == MISSING_TEXT) {
                refuse(cell.line, "column " + quote_for_message(settings.group_by) +
                                      " (--group-by) has no value for subject " + subject_of(i));
                continue;
            }
            const auto [at, fresh] = index.emplace(text, out.group_names.size());
            if (fresh) {
                out.group_names.push_back(text);
            }
            out.design.group.push_back(at->second);
        }
    }
    out.design.groups = out.group_names.size();
    out.design.random_intercept = settings.random_intercept;
    if (!out.problems.empty()) {
        return out;
    }

    // How each factor of each term is coded: by contrasts where the term without it is in the
    // model, by every level's indicator where it is not. Without an intercept the first factor
    // coded by indicators stands in for it, so the empty term is in the model from then on (R's
    // `~ 0 + a + b`: every level of a, b by contrasts).
    std::vector<std::vector<bool>> contrasts(formula.terms.size());
    bool empty_term = formula.intercept;
    for (std::size_t t = 0; t < formula.terms.size(); ++t) {
        const std::vector<std::size_t> &term = formula.terms[t];
        bool absorbed = false;
        for (const std::size_t v : term) {
            std::vector<std::size_t> rest;
            for (const std::size_t other : term) {
                if (other != v) {
                    rest.push_back(other);
                }
            }
            const bool in_model = rest.empty()
                                      ? empty_term
                                      : std::find(formula.terms.begin(), formula.terms.end(),
                                                  rest) != formula.terms.end();
            contrasts[t].push_back(in_model);
            absorbed = absorbed || (values[v].factor && rest.empty() && !in_model);
        }
        empty_term = empty_term || absorbed;
    }

    // The number of columns, counted before any is made.
    std::size_t count = formula.intercept ? 1 : 0;
    for (std::size_t t = 0; t < formula.terms.size(); ++t) {
        std::size_t columns = 1;
        for (std::size_t k = 0; k < formula.terms[t].size(); ++k) {
            const std::size_t v = formula.terms[t][k];
            std::size_t pieces = 1;
            if (values[v].factor) {
                pieces = values[v].levels.size() - (contrasts[t][k] ? 1 : 0);
            }
            columns = std::min(columns * std::max<std::size_t>(pieces, 1), MAX_DESIGN_COLUMNS + 1);
        }
        count = std::min(count + columns, MAX_DESIGN_COLUMNS + 1);
    }
    if (count > MAX_DESIGN_COLUMNS) {
        refuse(table.header_line,
               "the formula makes more than " + std::to_string(MAX_DESIGN_COLUMNS) +
                   " columns of the design (a factor of many levels, or an interaction of "
                   "factors?), more coefficients than a cohort model can estimate");
        return out;
    }

    // The columns, term by term.
    out.design.rows.assign(n, {});
    const auto add_column = [&](const std::string &name, const std::vector<double> &x,
                                design_column kind) {
        out.design.column_names.push_back(name);
        out.columns.push_back(kind);
        for (std::size_t i = 0; i < n; ++i) {
            out.design.rows[i].push_back(x[i]);
        }
        return out.design.column_names.size() - 1;
    };
    if (formula.intercept) {
        add_column("(Intercept)", std::vector<double>(n, 1.0), {column_kind::intercept, 1});
    }
    for (std::size_t t = 0; t < formula.terms.size(); ++t) {
        const std::vector<std::size_t> &term = formula.terms[t];
        std::vector<piece> columns{piece{"", std::vector<double>(n, 1.0), 1, true, false}};
        for (std::size_t k = 0; k < term.size(); ++k) {
            const std::size_t v = term[k];
            std::vector<piece> pieces;
            const variable_values &read = values[v];
            const std::string label = variable_label(formula, v);
            if (!read.factor) {
                pieces.push_back(piece{label, read.numbers, round_step(read.numbers), true});
            } else {
                const bool by_contrasts = contrasts[t][k];
                for (std::size_t level = 0; level < read.levels.size(); ++level) {
                    if (by_contrasts && level == read.reference) {
                        continue;
                    }
                    std::vector<double> indicator(n, 0.0);
                    for (std::size_t i = 0; i < n; ++i) {
                        indicator[i] = read.level_of[i] == level ? 1.0 : 0.0;
                    }
                    pieces.push_back(
                        piece{label + read.levels[level], indicator, 1, false, by_contrasts});
                }
            }
            // The columns so far vary fastest, so the term's first variable does.
            std::vector<piece> product;
            for (const piece &next : pieces) {
                for (const piece &before : columns) {
                    piece both{before.name.empty() ? next.name : before.name + ":" + next.name,
                               before.values, before.step * next.step,
                               before.numeric && next.numeric, next.contrast};
                    for (std::size_t i = 0; i < n; ++i) {
                        both.values[i] *= next.values[i];
                    }
                    product.push_back(std::move(both));
                }
            }
            columns = std::move(product);
        }
        inference::cohort_term made{term_label(formula, term), {}};
        for (const piece &column : columns) {
            const column_kind kind = term.size() > 1   ? column_kind::interaction
                                     : column.numeric  ? column_kind::numeric
                                     : column.contrast ? column_kind::level
                                                       : column_kind::level_intercept;
            made.columns.push_back(add_column(column.name, column.values, {kind, column.step}));
        }
        out.design.terms.push_back(std::move(made));
    }

    for (std::size_t v = 0; v < formula.variables.size(); ++v) {
        if (!used[v]) {
            continue;
        }
        const std::string label = variable_label(formula, v);
        if (values[v].factor) {
            out.factors.push_back(factor_covariate{label, values[v].levels, values[v].reference});
            continue;
        }
        const auto main =
            std::find(out.design.column_names.begin(), out.design.column_names.end(), label);
        out.numeric.push_back(numeric_covariate{
            label,
            main == out.design.column_names.end()
                ? SIZE_MAX
                : static_cast<std::size_t>(main - out.design.column_names.begin()),
            values[v].numbers});
    }

    rank_check rank(n);
    for (std::size_t j = 0; j < out.design.column_names.size(); ++j) {
        std::vector<double> x(n);
        for (std::size_t i = 0; i < n; ++i) {
            x[i] = out.design.rows[i][j];
        }
        std::vector<std::size_t> combination;
        if (rank.add(x, j, combination)) {
            continue;
        }
        std::vector<std::string> names;
        for (const std::size_t k : combination) {
            names.push_back(out.design.column_names[k]);
        }
        refuse(table.header_line,
               "the design is not of full rank: its column " +
                   quote_for_message(out.design.column_names[j]) +
                   (combination.empty() ? " is 0 for every subject fitted"
                                        : " is a linear combination of " + quoted_list(names)) +
                   " (a coefficient of it could not be told from theirs)");
    }
    return out;
}

} // namespace mutfreq
