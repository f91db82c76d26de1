// The result tables against the JSON writer, which renders the same typed result by a different
// path: every figure the two share must agree exactly (the JSON's shortest decimals read back to
// the same doubles), at a level other than 0.95 and with a saturated subject whose warnings come
// from both analyses.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "analysis/analyse_subjects.hpp"
#include "analysis/result_tables.hpp"
#include "analysis/subject_figures.hpp"
#include "output/report_adapter.hpp"
#include "output/writers.hpp"
#include "tables/table_reader.hpp"

namespace mutfreq::test {
namespace {

using nlohmann::json;

// The example's subject, and one whose progenitor 94 was seen in every well of every run.
const char *const INPUT = "subject,progenitors,ge,wells,88,94,98\n"
                          "example,94/98,0.75,120,3,66,88\n"
                          "example,94/98,0.75,120,5,60,55\n"
                          "example,94/98,0.75,88,3,63,88\n"
                          "saturated,94/98,1.5,48,2,48,30\n"
                          "saturated,94/98,1.5,48,1,48,33\n";

// Given to the analysis and expected back from the intervals below, so an interval made at some
// other level would show.
constexpr double LEVEL = 0.8;

// The same input as analysed() reads, in the same order, so element i here belongs to result i
// there.
std::vector<data_set> subjects_of_input() {
    return read_table_text("<test>", INPUT, read_options{','}).subjects;
}

// Runs the whole analysis on INPUT. Each test calls this once and compares views of that one
// result, so no check depends on two runs giving the same bootstrap figures.
std::vector<subject_result> analysed() {
    const table_input input = read_table_text("<test>", INPUT, read_options{','});
    EXPECT_TRUE(input.problems.empty());
    analysis_settings settings;
    settings.seed = 12345;
    settings.replicates = 200;
    settings.threads = 2;
    settings.classic_report = false;
    settings.level = LEVEL;
    const analysis_outcome outcome = analyse_subjects(input.subjects, settings, {});
    // An ASSERT cannot stand in a function that returns a value, so a failure is recorded and the
    // results, whatever they hold, still go to the test.
    EXPECT_FALSE(outcome.failure.has_value());
    return outcome.results;
}

// A cell and the JSON value of the same figure: NA and an end nothing bounds are null.
void expect_same(const result_cell &cell, const json &value, const std::string &where) {
    SCOPED_TRACE(where);
    // The cell's kind decides which JSON type is accepted, so a right value of the wrong type
    // fails too. An ASSERT here leaves only this helper, and the caller goes on with its next
    // figure.
    switch (cell.kind) {
    case result_cell::type::na:
        EXPECT_TRUE(value.is_null()) << value;
        break;
    case result_cell::type::end:
        // JSON has no infinity, so an unbounded end must be null there; a finite end falls through
        // and is compared as a number.
        if (std::isinf(cell.number)) {
            EXPECT_TRUE(value.is_null()) << value;
            break;
        }
        [[fallthrough]];
    case result_cell::type::number:
        ASSERT_TRUE(value.is_number()) << value;
        EXPECT_EQ(cell.number, value.get<double>());
        break;
    case result_cell::type::integer:
        // The value must be written as an integer: 120 passes, while 120.0 would parse as a
        // floating-point value and fail.
        ASSERT_TRUE(value.is_number_integer()) << value;
        EXPECT_EQ(cell.integer, value.get<std::int64_t>());
        break;
    case result_cell::type::boolean:
        // Comparing as json values checks the type as well: neither null nor 0 equals false.
        EXPECT_EQ(json(cell.boolean), value);
        break;
    case result_cell::type::text:
        EXPECT_EQ(json(cell.text), value);
        break;
    }
}

// Looks a column up by its header, so the figure lists below can be in any order. An unknown name
// records a failure and gives 0, which lets the remaining figures still be compared.
std::size_t column_of(const result_table &table, const std::string &name) {
    for (std::size_t c = 0; c < table.columns.size(); ++c) {
        if (table.columns[c] == name) {
            return c;
        }
    }
    ADD_FAILURE() << table.name << " has no column " << name;
    return 0;
}

// Columns of a table and the JSON pointer of the same figure within the row's JSON object.
struct shared_figure {
    const char *column;
    const char *pointer;
};

// The last part of an interval's pointer, 0 or 1, is its lower or upper end. Lineages are counted
// from 1 in the column names and from 0 in the JSON, so lineage2_mean_change_lower is found under
// lineages/1, end 0.
const shared_figure SUBJECT_FIGURES[] = {
    {"subject", "/subject"},
    {"seed", "/seed"},
    {"replicates", "/replicates"},
    {"total_rate", "/total_rate/estimate"},
    {"total_rate_se", "/total_rate/bootstrap_se"},
    {"total_rate_lower", "/total_rate/bootstrap_interval/0"},
    {"total_rate_upper", "/total_rate/bootstrap_interval/1"},
    {"total_rate_likelihood_lower", "/total_rate/likelihood_interval/0"},
    {"total_rate_likelihood_upper", "/total_rate/likelihood_interval/1"},
    {"d0", "/d0/estimate"},
    {"d0_se", "/d0/bootstrap_se"},
    {"d0_lower", "/d0/bootstrap_interval/0"},
    {"d0_upper", "/d0/bootstrap_interval/1"},
    {"d0_likelihood_lower", "/d0/likelihood_interval/0"},
    {"d0_likelihood_upper", "/d0/likelihood_interval/1"},
    {"mutant_fraction", "/mutant_fraction/estimate"},
    {"mutant_fraction_asin", "/mutant_fraction/asin"},
    {"mutant_fraction_asin_se", "/mutant_fraction/asin_bootstrap_se"},
    {"mutant_fraction_asin_lower", "/mutant_fraction/asin_bootstrap_interval/0"},
    {"mutant_fraction_asin_upper", "/mutant_fraction/asin_bootstrap_interval/1"},
    {"mutant_fraction_likelihood_estimate", "/mutant_fraction/likelihood_estimate"},
    {"mutant_fraction_likelihood_lower", "/mutant_fraction/likelihood_interval/0"},
    {"mutant_fraction_likelihood_upper", "/mutant_fraction/likelihood_interval/1"},
    {"mutant_fraction_lower", "/mutant_fraction/bootstrap_interval/0"},
    {"mutant_fraction_upper", "/mutant_fraction/bootstrap_interval/1"},
    {"mutant_fraction_likelihood_bound_only", "/mutant_fraction/likelihood_bound_only"},
    {"level", "/level"},
    {"unseen_rate_likelihood_upper", "/unseen_mutants/rate_likelihood_interval/1"},
    {"total_wells", "/total_wells"},
    {"ge_screened", "/ge_screened"},
    {"mutant_observations", "/mutant_observations"},
    {"spectrum_expansion_fraction", "/spectrum/expansion_fraction/estimate"},
    {"spectrum_contraction_fraction_upper", "/spectrum/contraction_fraction/likelihood_interval/1"},
    {"lineage1_fraction", "/spectrum/lineages/0/fraction/estimate"},
    {"lineage2_mean_change_lower", "/spectrum/lineages/1/mean_change/likelihood_interval/0"},
};

// Pointers start at one element of a subject's alleles array, where the allele's own number is
// called size.
const shared_figure ALLELE_FIGURES[] = {
    {"allele", "/size"},
    {"progenitor", "/progenitor"},
    {"rate", "/rate"},
    {"rate_likelihood_lower", "/rate_likelihood_interval/0"},
    {"rate_likelihood_upper", "/rate_likelihood_interval/1"},
    {"gof_deviance", "/gof/deviance"},
    {"gof_df", "/gof/df"},
    {"gof_p", "/gof/p"},
};

// A run's object has its likelihood interval at the top level, not under a figure's name as in a
// subject's totals.
const shared_figure RUN_FIGURES[] = {
    {"ge", "/ge"},
    {"wells", "/wells"},
    {"estimated_ge", "/estimated_ge"},
    {"estimated_ge_likelihood_lower", "/likelihood_interval/0"},
    {"estimated_ge_likelihood_upper", "/likelihood_interval/1"},
};

const shared_figure LINEAGE_FIGURES[] = {
    {"progenitor", "/progenitor"},
    {"fraction", "/fraction/estimate"},
    {"fraction_lower", "/fraction/likelihood_interval/0"},
    {"expansion_share_upper", "/expansion_share/likelihood_interval/1"},
    {"mean_change", "/mean_change/estimate"},
    {"largest_expansion", "/largest_expansion/estimate"},
};

// Gives null for a path the object does not have, where a plain at would throw. An absent member
// and an explicit null are thus the same to expect_same: an NA cell accepts both, a number cell
// neither.
json at(const json &object, const std::string &pointer) {
    const json::json_pointer p(pointer);
    return object.contains(p) ? object.at(p) : json();
}

void expect_rows_match(const result_table &table, const std::vector<json> &objects,
                       std::span<const shared_figure> figures) {
    // Rows and objects are paired by position, so the counts must agree before either is indexed.
    ASSERT_EQ(table.rows.size(), objects.size()) << table.name;
    for (std::size_t r = 0; r < objects.size(); ++r) {
        ASSERT_EQ(table.rows[r].size(), table.columns.size());
        for (const shared_figure &f : figures) {
            expect_same(table.rows[r][column_of(table, f.column)], at(objects[r], f.pointer),
                        table.name + " row " + std::to_string(r) + " " + f.column);
        }
    }
}

TEST(ResultTables, AgreeWithTheJsonOnEveryFigure) {
    const std::vector<subject_result> results = analysed();
    const json subjects = json::parse(format_json(results));
    const std::vector<result_table> tables = analyse_tables(results);
    ASSERT_EQ(tables.size(), 5u);

    // The JSON nests alleles, runs and lineages within each subject while the tables are flat, so
    // the arrays are joined in subject order: the 3 runs of the first subject and the 2 of the
    // second make 5 rows.
    std::vector<json> alleles, runs, lineages;
    for (const json &subject : subjects) {
        alleles.insert(alleles.end(), subject["alleles"].begin(), subject["alleles"].end());
        runs.insert(runs.end(), subject["runs"].begin(), subject["runs"].end());
        const json &l = subject["spectrum"]["lineages"];
        lineages.insert(lineages.end(), l.begin(), l.end());
    }
    expect_rows_match(*find_table(tables, "subjects"),
                      std::vector<json>(subjects.begin(), subjects.end()), SUBJECT_FIGURES);
    expect_rows_match(*find_table(tables, "alleles"), alleles, ALLELE_FIGURES);
    expect_rows_match(*find_table(tables, "runs"), runs, RUN_FIGURES);
    expect_rows_match(*find_table(tables, "spectrum"), lineages, LINEAGE_FIGURES);

    // The warnings table holds each subject's warnings and then its spectrum's notes, in the
    // JSON's order and words.
    const result_table &warnings = *find_table(tables, "warnings");
    std::vector<std::string> from_table, from_json;
    for (const auto &row : warnings.rows) {
        // Cells 0, 1 and 3 are the subject, the kind (warning or note) and the words; cell 2, the
        // cause, has no counterpart in these JSON strings.
        from_table.push_back(row[0].text + ": " + row[1].text + ": " + row[3].text);
    }
    for (const json &subject : subjects) {
        const std::string name = subject["subject"].get<std::string>();
        // Warnings come before notes within each subject, as in the table; comparing the whole
        // vectors checks order and number as well as words.
        for (const json &w : subject["warnings"]) {
            from_json.push_back(name + ": warning: " + w.get<std::string>());
        }
        for (const json &n : subject["spectrum"]["notes"]) {
            from_json.push_back(name + ": note: " + n.get<std::string>());
        }
    }
    EXPECT_EQ(from_table, from_json);
}

// The saturated progenitor is one cause seen by both analyses: the likelihood's warning stays and
// the bootstrap summary's is dropped by its cause; the bound-only fraction and the unbounded ends
// reach the cells as such.
TEST(ResultTables, SaturatedSubjectHasOneWarningPerCause) {
    const std::vector<subject_result> results = analysed();
    // The second subject of INPUT, with 94 seen in 48 of 48 wells in both runs.
    const subject_result &saturated = results.at(1);
    int likelihood_saturated = 0;
    for (const finding &f : saturated.findings) {
        EXPECT_NE(f.cause, finding_cause::saturated_allele) << finding_text(f);
        if (f.cause == finding_cause::likelihood_saturated && f.allele == 94) {
            ++likelihood_saturated;
        }
    }
    // One finding for the allele, not one for each of its two saturated runs.
    EXPECT_EQ(likelihood_saturated, 1);

    const std::vector<result_table> tables = analyse_tables(results);
    const result_table &subjects = *find_table(tables, "subjects");
    const std::vector<result_cell> &row = subjects.rows.at(1);
    // With no empty well for 94 there is no finite estimate, so the cell is NA, while the
    // interval's upper end is known to be unbounded and prints as Inf, not as NA.
    EXPECT_TRUE(row[column_of(subjects, "total_rate")].is_na());
    const result_cell &upper = row[column_of(subjects, "total_rate_likelihood_upper")];
    EXPECT_EQ(upper.kind, result_cell::type::end);
    EXPECT_EQ(cell_text(upper), "Inf");
    const result_cell &bound = row[column_of(subjects, "mutant_fraction_likelihood_bound_only")];
    EXPECT_EQ(bound.kind, result_cell::type::boolean);
    EXPECT_TRUE(bound.boolean);
    const result_table &warnings = *find_table(tables, "warnings");
    // Cell 2 is the cause as text: the one dropped from the findings must not come back in the
    // rendered table.
    for (const auto &w : warnings.rows) {
        EXPECT_NE(w[2].text, "saturated_allele");
    }
}

// The TSV writer is the subjects and alleles tables rendered: the same header, one line per row.
TEST(ResultTables, DelimitedFormatsAreTheTablesRendered) {
    const std::vector<subject_result> results = analysed();
    const std::vector<result_table> tables = analyse_tables(results);
    for (const bool per_allele : {false, true}) {
        const result_table &table = *find_table(tables, per_allele ? "alleles" : "subjects");
        std::string expected;
        // The expected text is built with write_delimited_row, so the test pins which cells appear
        // and in what order rather than how a row is escaped.
        write_delimited_row(expected, table.columns, '\t');
        for (const auto &row : table.rows) {
            std::vector<std::string> texts;
            for (const result_cell &cell : row) {
                texts.push_back(cell_text(cell));
            }
            write_delimited_row(expected, texts, '\t');
        }
        EXPECT_EQ(format_delimited(results, '\t', per_allele), expected);
    }
}

// Every declared per-subject figure reaches every view from the one list: its JSON member, its
// text line, its TSV columns and its row of the report's summary table, each with the figure's
// own values.
TEST(SubjectFields, EveryViewRendersEachDeclaredFigure) {
    const std::vector<subject_result> results = analysed();
    const std::vector<data_set> data = subjects_of_input();
    const json subjects = json::parse(format_json(results));
    const std::string text = format_text(results);
    const std::vector<std::string> columns = subject_table_columns(false);
    for (std::size_t i = 0; i < results.size(); ++i) {
        const report_subject reported =
            make_report_subject(data[i], &results[i], *results[i].likelihood);
        // The report's figures are read by the index of subject_fields below, so the two lists
        // must match in count and order.
        ASSERT_EQ(reported.figures.size(), subject_fields().size());
        for (std::size_t k = 0; k < subject_fields().size(); ++k) {
            const subject_field &field = subject_fields()[k];
            SCOPED_TRACE(std::string(field.name) + ", subject " + std::to_string(i));
            const figure f = read(field, results[i]);
            const json &member = subjects[i][field.name];
            // These cells are made from the figure itself, not taken from a table, so the JSON is
            // checked directly against the analysis result.
            expect_same(result_cell::of(f.estimate), member["estimate"], "estimate");
            expect_same(result_cell::of(f.bootstrap_se), member["bootstrap_se"], "se");
            const figure_interval *likelihood = f.by(interval_method::likelihood);
            ASSERT_NE(likelihood, nullptr);
            EXPECT_EQ(likelihood->level, LEVEL);
            expect_same(result_cell::of_end(likelihood->range.upper),
                        member["likelihood_interval"][1], "likelihood upper");
            // The newline before and the space after make this match a whole label at the start of
            // a line, not part of a longer word. The text covers both subjects at once, so one
            // such line satisfies the check for either.
            std::string line_start = "\n";
            line_start += field.text_label;
            line_start += ' ';
            EXPECT_NE(text.find(line_start), std::string::npos);
            EXPECT_NE(std::find(columns.begin(), columns.end(), field.name), columns.end());
            EXPECT_EQ(reported.figures[k].label, field.report_label);
            EXPECT_EQ(reported.figures[k].likelihood, likelihood->range);
            // Unlike the likelihood interval, the bootstrap one may be absent, and is then not
            // compared.
            if (const figure_interval *bootstrap = f.by(interval_method::bootstrap)) {
                EXPECT_EQ(bootstrap->level, LEVEL);
                EXPECT_EQ(reported.figures[k].bootstrap, bootstrap->range);
            }
        }
    }
}

} // namespace
} // namespace mutfreq::test
