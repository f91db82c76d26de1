/*
 * Turns a fitted cohort model into a string, as JSON, tab- or comma-delimited cells, or aligned
 * plain text. format_model picks the form, and each form walks the coefficients of the main fit
 * and, where present, of the two-stage fit. The forms share the same helpers: one finds the test
 * of the term a column belongs to, others choose how a coefficient reads on the figure's scale and
 * carry its estimate and interval there. All of this rests on one alignment, that coefficient j of
 * either fit belongs to column j of the design. The fit and the design must be present, since they
 * are dereferenced without a check.
 */
#include "output/model_writers.hpp"

#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>

#include "output/writers.hpp"

namespace mutfreq {
namespace {

using json = nlohmann::ordered_json;
using inference::cohort_coefficient;
using inference::cohort_test;

// The format must take exactly one double. Output is cut at 63 characters, which the short %g
// formats used here do not reach.
std::string printed(const char *format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Cells for machine reading: NaN and the infinities get fixed words first, so shortest_decimal is
// handed finite values only.
std::string number(double value) {
    if (std::isnan(value)) {
        return "NA";
    }
    if (std::isinf(value)) {
        return value > 0 ? "Inf" : "-Inf";
    }
    return shortest_decimal(value);
}

// An unknown end must be caught before extended() is read. An unbounded one passes through as an
// infinity and prints as Inf or -Inf, so the delimited table keeps the two cases apart.
std::string end_cell(const interval_end &end) {
    if (end.is_unknown()) {
        return "NA";
    }
    return number(end.extended());
}

// JSON has no literal for NaN or infinity, so both become null.
json json_number(double value) {
    return std::isfinite(value) ? json(value) : json(nullptr);
}

// A two-element array, lower end first. An end that is not a number becomes null, whether it is
// unknown or unbounded.
json json_interval(const interval &range) {
    const auto end = [](const interval_end &e) {
        return e.is_number() ? json(e.extended()) : json(nullptr);
    };
    return json::array({end(range.lower), end(range.upper)});
}

// What a coefficient reads as on the figure's scale, and the map from the link scale to it.
struct scale_reading {
    std::string name; // "fraction", "odds_ratio", "difference", "slope"
    double per = 1;   // the step of the covariates it is read per
    // Called without a null check, so whoever builds a reading must set it, as reading_of and
    // row_reading do.
    double (*map)(double link, double per) = nullptr;
};

// Takes the step only to fit the signature of scale_reading::map; an intercept is a level of the
// link, not a change per unit. A link of 0 gives 0.5.
double fraction_of(double link, double) {
    return inverse_logit(link);
}
// The step multiplies the link before the exponential, so a slope of 0.1 read per 10 gives exp(1),
// about 2.72, which is the per-unit odds ratio raised to the tenth power.
double odds_ratio_of(double link, double per) {
    return std::exp(link * per);
}
double scaled_of(double link, double per) {
    return link * per;
}

// Chooses the reading from the column's kind and the link. Intercepts are read as values, the
// other kinds as contrasts: odds ratios under the logit link, differences or slopes under the
// identity link.
scale_reading reading_of(const design_column &column, bool logit) {
    switch (column.kind) {
    case column_kind::intercept:
    case column_kind::level_intercept:
        return logit ? scale_reading{"fraction", 1, fraction_of}
                     : scale_reading{"mean_change", 1, scaled_of};
    case column_kind::level:
        return logit ? scale_reading{"odds_ratio", 1, odds_ratio_of}
                     : scale_reading{"difference", 1, scaled_of};
    // Both kinds leave the switch for the shared return below, the only one that uses the column's
    // own step.
    case column_kind::numeric:
    case column_kind::interaction:
        break;
    }
    return logit ? scale_reading{"odds_ratio", column.step, odds_ratio_of}
                 : scale_reading{"slope", column.step, scaled_of};
}

// Maps one end of an interval; `upper` says which side it is on. Lower ends stay lower only while
// the map is increasing, which for the odds ratio and the scaled readings needs a positive step.
interval_end mapped_end(const interval_end &end, const scale_reading &reading, bool upper) {
    if (end.is_unknown()) {
        return end;
    }
    if (end.is_number()) {
        return interval_end::of(reading.map(end.extended(), reading.per));
    }
    // An unbounded end maps to the scale's own edge: 0 or 1 for a fraction, 0 or infinity for an
    // odds ratio, +-infinity on the link scale.
    const double edge = reading.map(end.extended(), reading.per);
    // A finite edge becomes an ordinary number: a lower end unbounded on the logit link turns into
    // an odds ratio of exp(-infinity) = 0 and prints as 0, while the upper one stays unbounded.
    return std::isinf(edge)
               ? (upper ? interval_end::unbounded_above() : interval_end::unbounded_below())
               : interval_end::of(edge);
}

interval mapped(const interval &range, const scale_reading &reading) {
    return {mapped_end(range.lower, reading, false), mapped_end(range.upper, reading, true)};
}

// The test of the term a column belongs to; nullptr for the intercept.
const cohort_test *test_of_column(const inference::cohort_design &design,
                                  const std::vector<cohort_test> &tests, std::size_t column) {
    // Goes from column to term by index, then from term to test by name. The result points into
    // `tests`, so that vector must outlive it, and columns of the same term get the same pointer,
    // which coefficient_tables relies on.
    for (const inference::cohort_term &term : design.terms) {
        for (const std::size_t c : term.columns) {
            if (c != column) {
                continue;
            }
            for (const cohort_test &test : tests) {
                if (test.term == term.name) {
                    return &test;
                }
            }
        }
    }
    // Also reached when the column's term has no test of that name.
    return nullptr;
}

// The test of sigma sits in the same list as those of the terms, told apart only by its name, and
// belongs to no design column, so test_of_column cannot be used to find it.
const cohort_test *sigma_test(const std::vector<cohort_test> &tests) {
    for (const cohort_test &test : tests) {
        if (test.term == "sigma") {
            return &test;
        }
    }
    return nullptr;
}

// One row of the coefficient table: a coefficient of one of the fits, or sigma (coefficient
// null).
struct coefficient_row {
    const char *method;
    // A row owns nothing: this reference and the pointers beside it look into the results, which
    // must outlive the row.
    const model_results &results;
    const cohort_coefficient *coefficient;
    // Index into the design's columns. It is a placeholder 0 in the sigma row, where row_reading
    // checks `coefficient` first and does not read it.
    std::size_t column;
    const cohort_test *test;
};

// Sigma has no design column to take a reading from, so it gets a fixed one with step 1.
scale_reading row_reading(const coefficient_row &r) {
    return r.coefficient ? reading_of(r.results.design->columns[r.column], r.results.logit)
                         : scale_reading{"sigma", 1, scaled_of};
}

// The columns of the delimited table, header and cells from this one list.
struct coefficient_column {
    const char *name;
    // A plain function pointer, so the lambdas below cannot capture and must return exactly
    // std::string. Those whose body yields a character pointer therefore spell out the return
    // type.
    std::string (*cell)(const coefficient_row &);
};

// The order of entries is the order of columns in the output, so moving one changes the layout for
// whoever reads the table by position.
const coefficient_column COLUMNS[] = {
    {"method", [](const coefficient_row &r) -> std::string { return r.method; }},
    {"term",
     [](const coefficient_row &r) -> std::string {
         return r.coefficient ? r.coefficient->name : "sigma";
     }},
    {"estimate",
     [](const coefficient_row &r) {
         return number(r.coefficient ? r.coefficient->estimate : r.results.fit->sigma);
     }},
    {"lower",
     [](const coefficient_row &r) {
         return end_cell(r.coefficient ? r.coefficient->likelihood_interval.lower
                                       : r.results.fit->sigma_interval.lower);
     }},
    {"upper",
     [](const coefficient_row &r) {
         return end_cell(r.coefficient ? r.coefficient->likelihood_interval.upper
                                       : r.results.fit->sigma_interval.upper);
     }},
    {"tested_term",
     [](const coefficient_row &r) -> std::string { return r.test ? r.test->term : "NA"; }},
    {"statistic",
     [](const coefficient_row &r) { return r.test ? number(r.test->lr_statistic) : "NA"; }},
    {"df", [](const coefficient_row &r) { return r.test ? std::to_string(r.test->df) : "NA"; }},
    {"p", [](const coefficient_row &r) { return r.test ? number(r.test->p) : "NA"; }},
    {"p_method",
     [](const coefficient_row &r) -> std::string { return r.test ? r.test->p_method : "NA"; }},
    {"p_mc_error",
     [](const coefficient_row &r) {
         // NA covers both a row without a test and a test that carries no such error.
         return r.test && r.test->p_mc_error ? number(*r.test->p_mc_error) : "NA";
     }},
    {"scale", [](const coefficient_row &r) { return row_reading(r).name; }},
    {"per", [](const coefficient_row &r) { return number(row_reading(r).per); }},
    {"scale_estimate",
     [](const coefficient_row &r) {
         // Sigma is not mapped: its scale columns repeat the values of its estimate, lower and
         // upper columns.
         const scale_reading reading = row_reading(r);
         return r.coefficient ? number(reading.map(r.coefficient->estimate, reading.per))
                              : number(r.results.fit->sigma);
     }},
    {"scale_lower",
     [](const coefficient_row &r) {
         // The whole interval is mapped and one end taken, so that mapped() tells mapped_end which
         // side each end is on.
         return r.coefficient
                    ? end_cell(mapped(r.coefficient->likelihood_interval, row_reading(r)).lower)
                    : end_cell(r.results.fit->sigma_interval.lower);
     }},
    {"scale_upper",
     [](const coefficient_row &r) {
         return r.coefficient
                    ? end_cell(mapped(r.coefficient->likelihood_interval, row_reading(r)).upper)
                    : end_cell(r.results.fit->sigma_interval.upper);
     }},
};

// Rows come in a fixed order: the model's coefficients, sigma if there is a random intercept, then
// the two-stage coefficients. The method cell tells the two fits apart, as the same term names can
// appear in both.
std::vector<coefficient_row> rows_of(const model_results &results) {
    std::vector<coefficient_row> rows;
    const inference::cohort_fit &fit = *results.fit;
    for (std::size_t j = 0; j < fit.coefficients.size(); ++j) {
        // j serves both as the coefficient's index and as the design column used for its reading
        // and its test.
        rows.push_back({"model", results, &fit.coefficients[j], j,
                        test_of_column(results.design->design, fit.tests, j)});
    }
    if (results.design->design.random_intercept) {
        rows.push_back({"model", results, nullptr, 0, sigma_test(fit.tests)});
    }
    if (results.two_stage) {
        for (std::size_t j = 0; j < results.two_stage->coefficients.size(); ++j) {
            // The two-stage coefficients are looked up in the same design, so they must follow its
            // column order too, but their tests come from their own list.
            rows.push_back({"two-stage", results, &results.two_stage->coefficients[j], j,
                            test_of_column(results.design->design, results.two_stage->tests, j)});
        }
    }
    return rows;
}

std::string delimited(const model_results &results, char separator) {
    std::string out;
    std::vector<std::string> header;
    for (const coefficient_column &column : COLUMNS) {
        header.push_back(column.name);
    }
    write_delimited_row(out, header, separator);
    for (const coefficient_row &row : rows_of(results)) {
        std::vector<std::string> cells;
        for (const coefficient_column &column : COLUMNS) {
            cells.push_back(column.cell(row));
        }
        write_delimited_row(out, cells, separator);
    }
    return out;
}

json json_test(const cohort_test &test) {
    json out = json::object();
    out["term"] = test.term;
    out["lr_statistic"] = json_number(test.lr_statistic);
    out["df"] = test.df;
    out["p"] = json_number(test.p);
    out["p_method"] = test.p_method;
    out["p_mc_error"] = test.p_mc_error ? json_number(*test.p_mc_error) : json(nullptr);
    return out;
}

// `statistic` is the key the test statistic is written under, since both fits keep it in the field
// lr_statistic. A term with several columns repeats its test on each of its coefficients, and
// tested_term shows that they share it.
json json_coefficients(const model_results &results,
                       const std::vector<cohort_coefficient> &coefficients,
                       const std::vector<cohort_test> &tests, const char *statistic) {
    json list = json::array();
    for (std::size_t j = 0; j < coefficients.size(); ++j) {
        const cohort_coefficient &c = coefficients[j];
        const cohort_test *test = test_of_column(results.design->design, tests, j);
        const scale_reading reading = reading_of(results.design->columns[j], results.logit);
        json out = json::object();
        out["term"] = c.name;
        out["estimate"] = json_number(c.estimate);
        out["likelihood_interval"] = json_interval(c.likelihood_interval);
        out[statistic] = test ? json_number(test->lr_statistic) : json(nullptr);
        out["df"] = test ? json(test->df) : json(nullptr);
        out["p"] = test ? json_number(test->p) : json(nullptr);
        out["tested_term"] = test ? json(test->term) : json(nullptr);
        json scale = json::object();
        scale["name"] = reading.name;
        scale["per"] = json_number(reading.per);
        scale["estimate"] = json_number(reading.map(c.estimate, reading.per));
        scale["interval"] = json_interval(mapped(c.likelihood_interval, reading));
        out["scale"] = scale;
        list.push_back(out);
    }
    return list;
}

std::string json_text(const model_results &results) {
    const inference::cohort_fit &fit = *results.fit;
    const built_design &design = *results.design;
    // ordered_json keeps keys in the order they are first assigned, so the order of these
    // statements is the order in the output.
    json out = json::object();
    out["formula"] = results.formula;
    out["figure"] = results.figure;
    out["link"] = results.logit ? "logit" : "identity";
    out["level"] = json_number(results.level);
    out["coefficients"] = json_coefficients(results, fit.coefficients, fit.tests, "lr_statistic");
    json tests = json::array();
    for (const cohort_test &test : fit.tests) {
        // The sigma test is reported inside the sigma object below, not among the terms' tests.
        if (test.term != "sigma") {
            tests.push_back(json_test(test));
        }
    }
    out["tests"] = tests;
    if (design.design.random_intercept) {
        json sigma = json::object();
        sigma["estimate"] = json_number(fit.sigma);
        sigma["likelihood_interval"] = json_interval(fit.sigma_interval);
        const cohort_test *test = sigma_test(fit.tests);
        sigma["lr_statistic"] = test ? json_number(test->lr_statistic) : json(nullptr);
        sigma["p"] = test ? json_number(test->p) : json(nullptr);
        sigma["p_method"] = test ? json(test->p_method) : json(nullptr);
        out["sigma"] = sigma;
    } else {
        // The key is kept as null without a random intercept, unlike two_stage, which is absent
        // when there is no such fit.
        out["sigma"] = nullptr;
    }
    out["log_likelihood"] = json_number(fit.log_likelihood);
    out["quadrature_nodes"] = fit.quadrature_nodes;
    out["subjects_used"] = results.subjects.size();
    out["groups_used"] = design.design.groups;
    json subjects = json::array();
    for (std::size_t i = 0; i < results.subjects.size(); ++i) {
        json s = json::object();
        s["subject"] = results.subjects[i].name;
        s["group"] = results.subjects[i].group;
        s["own_estimate"] = json_number(results.subjects[i].own_estimate);
        // Fitted values are matched to subjects by position. If the fit holds fewer subjects than
        // the results, the remainder get null instead of a read past the end.
        s["fitted"] = i < fit.subjects.size() ? json_number(fit.subjects[i].fitted) : json(nullptr);
        s["conditional_mode"] =
            i < fit.subjects.size() ? json_number(fit.subjects[i].conditional_mode) : json(nullptr);
        subjects.push_back(s);
    }
    out["subjects"] = subjects;
    json left_out = json::array();
    for (const model_left_out &left : results.left_out) {
        left_out.push_back(json{{"subject", left.name}, {"reason", left.reason}});
    }
    out["left_out"] = left_out;
    out["warnings"] = fit.warnings;
    if (results.two_stage) {
        const inference::two_stage_fit &two = *results.two_stage;
        json stage = json::object();
        stage["coefficients"] =
            json_coefficients(results, two.coefficients, two.tests, "statistic");
        json stage_tests = json::array();
        for (const cohort_test &test : two.tests) {
            json t = json_test(test);
            // Renames the key for the two-stage fit. Since the new key is added after the old one
            // is erased, it comes last in the object.
            t.erase("lr_statistic");
            t["statistic"] = json_number(test.lr_statistic);
            stage_tests.push_back(t);
        }
        stage["tests"] = stage_tests;
        stage["subjects_used"] = two.subjects_used;
        stage["subjects_dropped"] = two.subjects_dropped;
        stage["residual_sd"] = json_number(two.residual_sd);
        out["two_stage"] = stage;
    }
    // An indent of -1 puts everything on one line. The replace handler matters for names from
    // input: with the default handler, invalid UTF-8 would make dump throw, while here the bad
    // bytes become the replacement character.
    return out.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

// Text figures: 6 significant digits, p-values 4; an unbounded end "unbounded".
std::string figure(double value) {
    // NaN and infinities are handled before printf, whose spelling of them can differ between
    // platforms, for instance in the sign of a NaN.
    if (std::isnan(value)) {
        return "NA";
    }
    if (std::isinf(value)) {
        return value > 0 ? "Inf" : "-Inf";
    }
    return printed("%.6g", value);
}
// The word carries no sign; its place in interval_text tells the side, as in "unbounded to 2.5".
std::string end_text(const interval_end &end) {
    if (end.is_unknown()) {
        return "NA";
    }
    return end.is_unbounded() ? std::string("unbounded") : figure(end.extended());
}
std::string interval_text(const interval &range) {
    return end_text(range.lower) + " to " + end_text(range.upper);
}
// A p of 0.0123 with an error of 0.0011 reads "0.0123 +- 0.0011"; without an error only the first
// number is printed.
std::string p_text(const cohort_test &test) {
    std::string text = printed("%.4g", test.p);
    if (test.p_mc_error) {
        text += " +- " + printed("%.2g", *test.p_mc_error);
    }
    return text;
}

// Matches on the names set in reading_of, so a name changed there must be changed here as well, or
// it falls through to the last return and reads as a "change".
std::string reading_words(const scale_reading &reading, const design_column &column) {
    // A step of 1 is left unsaid; a step of 10 gives "odds ratio per 10".
    const std::string per = reading.per == 1 ? "" : " per " + figure(reading.per);
    const bool own_level = column.kind == column_kind::level_intercept;
    if (reading.name == "fraction") {
        return own_level ? "fraction at this level" : "fraction at the reference";
    }
    if (reading.name == "odds_ratio") {
        return column.kind == column_kind::interaction ? "ratio of odds ratios" + per
               : column.kind == column_kind::level     ? "odds ratio to the reference"
                                                       : "odds ratio" + per;
    }
    if (reading.name == "mean_change") {
        return own_level ? "mean change at this level" : "mean change at the reference";
    }
    return reading.name == "difference" ? "difference to the reference" : "change" + per;
}

// Writes up to two tables for one fit: the link-scale coefficients with their tests, then the same
// coefficients on the figure's scale. The caller names the statistic and the interval, which
// differ between the fits.
void coefficient_tables(std::string &out, const model_results &results,
                        const std::vector<cohort_coefficient> &coefficients,
                        const std::vector<cohort_test> &tests, const char *statistic,
                        const char *interval_name) {
    const std::string level = printed("%g%%", 100 * results.level);
    std::vector<std::vector<std::string>> table{
        {"term", "estimate", level + " " + interval_name, statistic, "df", "p"}};
    for (std::size_t j = 0; j < coefficients.size(); ++j) {
        const cohort_test *test = test_of_column(results.design->design, tests, j);
        // A term's test is printed once, on its first row. If columns 1 to 3 form one term, row 1
        // has a different test from row 0 and prints it, while rows 2 and 3 find the same pointer
        // one row up and stay blank. This needs the columns of a term to be adjacent.
        const bool first_of_term =
            test && (j == 0 || test_of_column(results.design->design, tests, j - 1) != test);
        table.push_back({coefficients[j].name, figure(coefficients[j].estimate),
                         interval_text(coefficients[j].likelihood_interval),
                         first_of_term ? figure(test->lr_statistic) : "",
                         first_of_term ? std::to_string(test->df) : "",
                         first_of_term ? p_text(*test) : ""});
    }
    aligned_table(out, table);
    std::vector<std::vector<std::string>> scale{
        {"term", "read as", "estimate", level + " interval"}};
    for (std::size_t j = 0; j < coefficients.size(); ++j) {
        const scale_reading reading = reading_of(results.design->columns[j], results.logit);
        // Under the identity link with step 1 the mapped value equals the link value, so the row
        // would only repeat the first table.
        if (!results.logit && reading.per == 1) {
            continue;
        }
        scale.push_back({coefficients[j].name, reading_words(reading, results.design->columns[j]),
                         figure(reading.map(coefficients[j].estimate, reading.per)),
                         interval_text(mapped(coefficients[j].likelihood_interval, reading))});
    }
    // The header row is always there, so a size of 1 means that every coefficient was skipped and
    // the table is left out.
    if (scale.size() > 1) {
        out += results.logit ? "on the fraction's scale:\n" : "per step:\n";
        aligned_table(out, scale);
    }
}

std::string text(const model_results &results) {
    const inference::cohort_fit &fit = *results.fit;
    const built_design &design = *results.design;
    std::string out;
    // Values start at column 18: "formula" has 7 characters and gets 10 spaces. A label of 17 or
    // more gets a single space, so the two cannot run together.
    const auto line = [&](const std::string &label, const std::string &value) {
        out += label + std::string(label.size() < 17 ? 17 - label.size() : 1, ' ') + value + "\n";
    };
    line("cohort model",
         results.figure_words + ", " + (results.logit ? "logit link" : "identity link"));
    line("formula", results.formula);
    std::string used = std::to_string(results.subjects.size()) + " subjects in " +
                       std::to_string(design.design.groups) + " groups";
    // Only the names are listed here; the JSON form also gives each subject's reason.
    if (!results.left_out.empty()) {
        used += "; left out " + std::to_string(results.left_out.size()) + ":";
        for (const model_left_out &left : results.left_out) {
            used += " " + left.name;
        }
    }
    line("used", used);
    line("log-likelihood", figure(fit.log_likelihood));
    if (design.design.random_intercept) {
        line("quadrature", std::to_string(fit.quadrature_nodes) +
                               " nodes of adaptive Gauss-Hermite quadrature per group");
    }
    out += "\ncoefficients on the link scale, profile-likelihood intervals, likelihood-ratio "
           "tests of each term:\n";
    coefficient_tables(out, results, fit.coefficients, fit.tests, "LR", "interval");
    // Sigma is no design column, so coefficient_tables does not cover it and it gets a line of its
    // own.
    if (design.design.random_intercept) {
        const cohort_test *test = sigma_test(fit.tests);
        std::string sigma = figure(fit.sigma) + " (" + printed("%g%%", 100 * results.level) +
                            " interval " + interval_text(fit.sigma_interval) + ")";
        if (test) {
            sigma += ", LR " + figure(test->lr_statistic) + ", p = " + p_text(*test) + " (" +
                     test->p_method + ")";
        }
        out += "\n";
        line("sigma", sigma);
    }
    for (const std::string &warning : fit.warnings) {
        out += "warning: " + warning + "\n";
    }
    if (results.two_stage) {
        const inference::two_stage_fit &two = *results.two_stage;
        out += "\ntwo-stage fit for contrast: least squares on the subjects' own link-scale "
               "estimates, " +
               std::to_string(two.subjects_used) + " subjects used, " +
               std::to_string(two.subjects_dropped) +
               " dropped (no finite estimate: no mutant seen), residual SD " +
               figure(two.residual_sd) + ":\n";
        // The values come from the same lr_statistic field as in the main fit, but here they are
        // headed F, and the intervals are headed as t intervals.
        coefficient_tables(out, results, two.coefficients, two.tests, "F", "t interval");
    }
    out += "\nsubjects (link scale):\n";
    std::vector<std::vector<std::string>> table{
        {"subject", "group", "own estimate", "fitted", "conditional mode"}};
    for (std::size_t i = 0; i < results.subjects.size(); ++i) {
        table.push_back(
            {results.subjects[i].name, results.subjects[i].group,
             figure(results.subjects[i].own_estimate),
             i < fit.subjects.size() ? figure(fit.subjects[i].fitted) : "NA",
             i < fit.subjects.size() ? figure(fit.subjects[i].conditional_mode) : "NA"});
    }
    aligned_table(out, table);
    return out;
}

} // namespace

// The two branches keep the argument of the exponential at or below zero, so it cannot overflow.
// At x = 1000 the second form would give infinity over infinity, a NaN, where the first gives 1.
// Infinite links give exactly 1 and 0, which mapped_end relies on for unbounded ends, and a NaN
// stays NaN.
double inverse_logit(double x) {
    if (x >= 0) {
        return 1 / (1 + std::exp(-x));
    }
    const double e = std::exp(x);
    return e / (1 + e);
}

std::string format_model(const model_results &results, output_format format) {
    switch (format) {
    case output_format::json:
        return json_text(results);
    case output_format::tsv:
        return delimited(results, '\t');
    case output_format::csv:
        return delimited(results, ',');
    // Text is also the fallback: classic, or a value outside the enum, leaves the switch and gets
    // the plain text form.
    case output_format::text:
    case output_format::classic: // not offered by model
        break;
    }
    return text(results);
}

} // namespace mutfreq
