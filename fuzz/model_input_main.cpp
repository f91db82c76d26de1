// Fuzz driver of the cohort model's inputs: the first line of standard input is a formula, the
// rest a covariates table. Parses the formula, reads the table and builds the design over every
// row (with a --group-by and a --reference drawn from the table's own header), printing the
// problems on standard error (exit code 1) or the design's size (exit code 0), and aborts (a crash
// for the fuzzer) if a result breaks a promise the readers make to the command: problems of one
// line each, no design with a problem, and otherwise a design of one finite row per subject, as
// wide as its column names, every term's columns among them and every subject in a group. Memory
// and undefined-behaviour faults are the sanitizers' to find.
//
//   build/fuzz-afl/model_input_fuzz < FILE
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "model/covariates.hpp"
#include "model/design.hpp"
#include "model/formula.hpp"
#include "tables/table_reader.hpp"

namespace {

void require(bool holds, const char *promise) {
    if (!holds) {
        std::fprintf(stderr, "model_input_fuzz: broken: %s\n", promise);
        std::abort();
    }
}

bool one_line(const std::string &text) {
    return text.find('\n') == std::string::npos && text.find('\r') == std::string::npos;
}

int report(const std::vector<mutfreq::input_problem> &problems, bool print) {
    for (const mutfreq::input_problem &problem : problems) {
        const std::string line = mutfreq::format_problem(problem);
        require(one_line(line), "a problem is one line");
        if (print) {
            std::cerr << line << '\n';
        }
    }
    return 1;
}

void check_design(const mutfreq::built_design &built, std::size_t subjects) {
    const mutfreq::inference::cohort_design &design = built.design;
    require(design.rows.size() == subjects, "a row per subject");
    require(built.columns.size() == design.column_names.size(), "a kind per column");
    for (const std::vector<double> &row : design.rows) {
        require(row.size() == design.column_names.size(), "rows as wide as the names");
        for (double x : row) {
            require(std::isfinite(x), "finite covariates");
        }
    }
    for (const mutfreq::inference::cohort_term &term : design.terms) {
        for (std::size_t column : term.columns) {
            require(column < design.column_names.size(), "a term's columns exist");
        }
    }
    require(design.group.size() == subjects, "a group per subject");
    for (std::size_t group : design.group) {
        require(group < design.groups, "groups in range");
    }
}

int read_one(std::string_view input, bool print) {
    const std::size_t end = input.find('\n');
    const std::string_view formula_text = input.substr(0, end);
    const std::string_view table_text =
        end == std::string_view::npos ? std::string_view() : input.substr(end + 1);

    const mutfreq::formula_parse parsed = mutfreq::parse_formula(formula_text);
    require(parsed.formula.has_value() != !parsed.error.empty(), "a formula or an error");
    require(one_line(parsed.error), "a formula's error is one line");
    const mutfreq::covariate_reading reading =
        mutfreq::read_covariates_text("<stdin>", table_text, 0);
    if (!reading.problems.empty()) {
        return report(reading.problems, print);
    }
    if (!parsed.formula) {
        if (print) {
            std::cerr << parsed.error << '\n';
        }
        return 1;
    }
    const mutfreq::covariate_table &table = reading.table;
    std::vector<std::size_t> rows(table.rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rows[i] = i;
    }
    // Without settings, and with the last column as the groups and the first level it holds as a
    // reference of the column before it: the settings' paths too.
    std::vector<mutfreq::design_settings> tries(1);
    if (table.columns.size() >= 3 && !table.rows.empty()) {
        mutfreq::design_settings settings;
        settings.group_by = table.columns.back();
        const std::size_t referenced = table.columns.size() - 2;
        settings.references.emplace_back(table.columns[referenced],
                                         table.rows[0].cells[referenced].value);
        tries.push_back(settings);
    }
    int code = 0;
    for (std::size_t t = 0; t < tries.size(); ++t) {
        const mutfreq::built_design built =
            mutfreq::build_design(table, *parsed.formula, rows, tries[t]);
        if (!built.problems.empty()) {
            if (t == 0) {
                code = report(built.problems, print);
            }
            continue;
        }
        check_design(built, rows.size());
        if (print && t == 0) {
            std::cerr << rows.size() << " subjects, " << built.design.column_names.size()
                      << " columns\n";
        }
    }
    return code;
}

} // namespace

#include "persistent_main.hpp"
