// Whole-program round trips: each command is run once per format on one input, every format is
// read back with a parser of its own (nlohmann-json, an RFC 4180 CSV reader, a TSV reader, the
// cells of the HTML report's tables, the text's labelled lines), and every figure is compared with
// the JSON's to the precision the format prints it at. The analysis runs at the level 0.8, so that
// a figure or a heading stuck at 95% shows. A column one format has and the JSON lacks (or the
// reverse) is left out of the comparison, so that new columns do not break it; the columns the
// comparison relies on are required.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/analyse_subjects.hpp"
#include "analysis/result_tables.hpp"
#include "commands/command_options.hpp"
#include "output/writers.hpp"
#include "support/run_program.hpp"
#include "support/table_text.hpp"
#include "tables/table_reader.hpp"

namespace mutfreq::test {
namespace {

using nlohmann::json;

const std::string EXAMPLES = EXAMPLES_DIR;

// The report and the text print numbers to a few significant digits (the report's default is 4,
// the text's 6); a print without a decimal point is exact below that many digits.
constexpr print_precision REPORT_DIGITS{false, 4};
constexpr print_precision TEXT_DIGITS{false, 6};

// A temporary directory that lives as long as the object. Each test holds one as a local, so files
// the program writes there must be read back before the test returns, since the destructor removes
// the directory with everything in it.
struct scratch_directory {
    std::string path;
    scratch_directory() {
        // mkdtemp replaces the six trailing X characters in place and creates the directory, so
        // the name has to be a writable array rather than a string literal, and two tests running
        // at once get different directories.
        char name[] = "/tmp/mutfreq_round_trip_XXXXXX";
        path = mkdtemp(name);
    }
    ~scratch_directory() { std::system(("rm -rf '" + path + "'").c_str()); }
    std::string file(const std::string &name) const { return path + "/" + name; }
    std::string write(const std::string &name, const std::string &text) const {
        // The stream is a temporary that is destroyed at the end of this statement, which flushes
        // and closes the file. The path returned below can therefore be handed straight to a
        // program run, which will see the whole text.
        std::ofstream(file(name), std::ios::binary) << text;
        return file(name);
    }
    std::string read(const std::string &name) const {
        // Binary mode here and in write keeps the bytes as they are, so line ends and the UTF-8
        // marks of the report reach the parsers unchanged.
        std::ifstream in(file(name), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

// Runs the program and returns its standard output. The exit code is checked with EXPECT because
// gtest's ASSERT macros cannot be used in a function that returns a value; a failed run is
// therefore reported with its standard error, and the caller still receives whatever was printed.
std::string run_ok(const std::vector<std::string> &arguments) {
    const program_run run = run_mutfreq_args(arguments);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    return run.out;
}

// The value at a JSON pointer, or null where the path does not exist.
json at(const json &j, const std::string &pointer) {
    const json::json_pointer p(pointer);
    // The contains test comes first because at() throws for a path that does not exist. With it,
    // "/spectrum/lineages/1/progenitor" on a subject with one lineage, or
    // "/d0/bootstrap_interval/0" where the interval is null, gives null, which the comparisons
    // then treat as a missing figure.
    return j.contains(p) ? j.at(p) : json();
}

// The value at `pointer` in each element of an array.
json each(const json &array, const std::string &pointer) {
    // The result has one entry per element, null where the element lacks the path, so that the
    // position in the list still identifies the run or allele it came from.
    json out = json::array();
    for (const json &element : array) {
        out.push_back(at(element, pointer));
    }
    return out;
}

// The upper end of an interval as the delimited formats print it: Inf where the likelihood does
// not bound it (null in JSON beside a lower end).
json upper_end(const json &interval) {
    // Traced by case: [1.42, null] gives "Inf", [0.01, 0.02] gives 0.02, [null, null] gives null
    // because the lower end is missing too, and an interval that is itself null gives null. Only
    // the first case means an unbounded interval; the null results stand for a figure that could
    // not be computed.
    if (interval.is_array() && interval.size() == 2 && interval[1].is_null() &&
        !interval[0].is_null()) {
        return "Inf";
    }
    return interval.is_array() ? interval[1] : json();
}

// The comparison that the other helpers end in. cell_mismatch returns a description of the
// difference, and an empty one counts as agreement, so a failure prints what differed along with
// the place given in `where`.
void expect_cell(const std::string &cell, const json &expected, print_precision precision,
                 const std::string &where, const std::string &separators = ";/") {
    EXPECT_EQ(cell_mismatch(cell, expected, precision, separators), "") << where;
}

// A printed interval such as "[0.0107, 0.02321]", "[1.42, ∞)" or "0.43966 to 0.531473": its
// numbers against the JSON's known ends (an end JSON leaves null is shown without a number).
void expect_interval(const std::string &cell, const json &interval, print_precision precision,
                     const std::string &where) {
    // Only the numbers of the cell are compared, not its brackets or words. For [1.42, null] the
    // JSON side keeps the single end 1.42 and "[1.42, ∞)" must hold exactly one number; for a null
    // interval the cell must hold none.
    const std::vector<std::string> printed = numbers_in(cell);
    std::vector<json> ends;
    if (interval.is_array()) {
        for (const json &end : interval) {
            if (!end.is_null()) {
                ends.push_back(end);
            }
        }
    }
    // The counts must agree before the loop indexes both lists. A failed ASSERT leaves this helper
    // only, not the test that called it, so the remaining cells of the report are still compared.
    ASSERT_EQ(printed.size(), ends.size()) << where << ": '" << cell << "' for " << interval;
    for (std::size_t i = 0; i < ends.size(); ++i) {
        expect_cell(printed[i], ends[i], precision, where);
    }
}

// A printed estimate: its number, or no number where JSON has none.
void expect_estimate(const std::string &cell, const json &value, print_precision precision,
                     const std::string &where) {
    // Only the first number of the cell is taken as the estimate, so anything printed after it
    // does not take part in the comparison. A missing estimate is stricter: the cell may then
    // contain no number at all.
    const std::vector<std::string> printed = numbers_in(cell);
    if (value.is_null()) {
        EXPECT_TRUE(printed.empty()) << where << ": '" << cell << "' for a missing estimate";
        return;
    }
    ASSERT_FALSE(printed.empty()) << where << ": '" << cell << "' for " << value;
    expect_cell(printed[0], value, precision, where);
}

// Puts the separator between the strings and not after the last: "a" and "b" with "; " give "a;
// b". An empty array gives an empty string, which is then the expected text for a subject without
// warnings.
std::string joined(const json &strings, const std::string &separator) {
    std::string out;
    for (const json &s : strings) {
        out += (out.empty() ? "" : separator) + s.get<std::string>();
    }
    return out;
}

// One column of a delimited format and the JSON figure it shows.
struct column_rule {
    std::string column;
    // Receives the whole JSON object that belongs to the row and returns the figure the cell must
    // show, or null where there is none. A function rather than a pointer allows for derived
    // figures, such as the number of runs.
    std::function<json(const json &)> expected;
};

column_rule path(const std::string &column, const std::string &pointer) {
    // The pointer is captured by value because the rule is stored and called long after this
    // function has returned, when a reference to the parameter would no longer be valid.
    return {column, [pointer](const json &j) { return at(j, pointer); }};
}

column_rule upper(const std::string &column, const std::string &interval_pointer) {
    // Like path(), but for the upper end of an interval that may be unbounded. It takes the
    // pointer of the whole interval and not of its second element, since upper_end needs the lower
    // end to tell an unbounded interval from a missing one.
    return {column,
            [interval_pointer](const json &j) { return upper_end(at(j, interval_pointer)); }};
}

// Every row's cells against its JSON object; a rule's column must be in the header.
void expect_rows(const text_rows &rows, const json &objects, const std::vector<column_rule> &rules,
                 const std::string &format) {
    // The header is read from rows[0] below, so an empty table has to stop here. Rows and JSON
    // objects are then paired by position, which is why their numbers must be equal before the
    // loops run.
    ASSERT_FALSE(rows.empty()) << format;
    const std::set<std::string> header(rows[0].begin(), rows[0].end());
    const auto named = named_rows(rows);
    ASSERT_EQ(named.size(), objects.size()) << format;
    // A missing column is reported once here. The loop over the rows below skips cells it cannot
    // find, so the same gap is not reported again for every row.
    for (const column_rule &rule : rules) {
        EXPECT_TRUE(header.count(rule.column)) << format << " lacks " << rule.column;
    }
    for (std::size_t i = 0; i < named.size(); ++i) {
        for (const column_rule &rule : rules) {
            const auto cell = named[i].find(rule.column);
            if (cell != named[i].end()) {
                // The delimited formats are compared at SHORTEST, not at the rounded digits used
                // for the text and the report.
                expect_cell(cell->second, rule.expected(objects[i]), SHORTEST,
                            format + " row " + std::to_string(i + 1) + " " + rule.column);
            }
        }
    }
}

// --- analyse --------------------------------------------------------------------------------

std::vector<column_rule> analyse_columns() {
    // The likelihood intervals' upper ends go through upper(), because a null there beside a known
    // lower end is printed as Inf. The bootstrap intervals' ends go through path(), where null
    // just means a missing figure. Mixing the two would make an unbounded interval look like a
    // missing one.
    std::vector<column_rule> rules = {
        path("subject", "/subject"),
        path("seed", "/seed"),
        path("replicates", "/replicates"),
        {"runs", [](const json &s) { return json(s["runs"].size()); }},
        {"alleles", [](const json &s) { return json(s["alleles"].size()); }},
        path("total_rate", "/total_rate/estimate"),
        path("total_rate_se", "/total_rate/bootstrap_se"),
        path("total_rate_lower", "/total_rate/bootstrap_interval/0"),
        path("total_rate_upper", "/total_rate/bootstrap_interval/1"),
        path("d0", "/d0/estimate"),
        path("d0_se", "/d0/bootstrap_se"),
        path("d0_lower", "/d0/bootstrap_interval/0"),
        path("d0_upper", "/d0/bootstrap_interval/1"),
        path("mutant_fraction", "/mutant_fraction/estimate"),
        path("mutant_fraction_asin", "/mutant_fraction/asin"),
        path("mutant_fraction_asin_se", "/mutant_fraction/asin_bootstrap_se"),
        path("mutant_fraction_asin_lower", "/mutant_fraction/asin_bootstrap_interval/0"),
        path("mutant_fraction_asin_upper", "/mutant_fraction/asin_bootstrap_interval/1"),
        {"estimated_ge", [](const json &s) { return each(s["runs"], "/estimated_ge"); }},
        {"warnings", [](const json &s) { return json(joined(s["warnings"], "; ")); }},
        path("level", "/level"),
        path("total_rate_likelihood_lower", "/total_rate/likelihood_interval/0"),
        upper("total_rate_likelihood_upper", "/total_rate/likelihood_interval"),
        path("d0_likelihood_lower", "/d0/likelihood_interval/0"),
        upper("d0_likelihood_upper", "/d0/likelihood_interval"),
        path("mutant_fraction_likelihood_estimate", "/mutant_fraction/likelihood_estimate"),
        path("mutant_fraction_likelihood_lower", "/mutant_fraction/likelihood_interval/0"),
        upper("mutant_fraction_likelihood_upper", "/mutant_fraction/likelihood_interval"),
        {"estimated_ge_likelihood_lower",
         [](const json &s) { return each(s["runs"], "/likelihood_interval/0"); }},
        {"estimated_ge_likelihood_upper",
         [](const json &s) {
             // Written out as a loop because each() would pass on a plain null for an unbounded
             // interval, while the cell's list shows Inf at that run's position.
             json out = json::array();
             for (const json &run : s["runs"]) {
                 out.push_back(upper_end(run["likelihood_interval"]));
             }
             return out;
         }},
        path("unseen_mutant_sizes", "/unseen_mutants/sizes"),
        upper("unseen_rate_likelihood_upper", "/unseen_mutants/rate_likelihood_interval"),
        path("mutant_fraction_lower", "/mutant_fraction/bootstrap_interval/0"),
        path("mutant_fraction_upper", "/mutant_fraction/bootstrap_interval/1"),
        path("mutant_fraction_likelihood_bound_only", "/mutant_fraction/likelihood_bound_only"),
        path("progenitors", "/progenitors"),
        path("total_wells", "/total_wells"),
        path("ge_screened", "/ge_screened"),
        path("mutant_observations", "/mutant_observations"),
        path("repeat_unit", "/spectrum/repeat_unit"),
    };
    // The measure's name builds both the column and the pointer: "expansion_fraction" yields the
    // column spectrum_expansion_fraction, read from /spectrum/expansion_fraction/estimate, and its
    // _lower and _upper columns, read from the likelihood interval beside it.
    for (const std::string measure : {"expansion_fraction", "contraction_fraction"}) {
        rules.push_back(path("spectrum_" + measure, "/spectrum/" + measure + "/estimate"));
        rules.push_back(path("spectrum_" + measure + "_lower",
                             "/spectrum/" + measure + "/likelihood_interval/0"));
        rules.push_back(upper("spectrum_" + measure + "_upper",
                              "/spectrum/" + measure + "/likelihood_interval"));
    }
    // The two lineages of a heterozygous subject; a homozygous one leaves the second's cells NA,
    // as its JSON has no second lineage.
    for (int n = 1; n <= 2; ++n) {
        // Columns count the lineages from 1 and JSON arrays from 0, so n = 1 pairs the prefix
        // "lineage1_" with "/spectrum/lineages/0/".
        const std::string column = "lineage" + std::to_string(n) + "_";
        const std::string pointer = "/spectrum/lineages/" + std::to_string(n - 1) + "/";
        rules.push_back(path(column + "progenitor", pointer + "progenitor"));
        for (const std::string measure :
             {"fraction", "expansion_fraction", "contraction_fraction", "expansion_share",
              "mean_change", "expansion_change", "contraction_change"}) {
            rules.push_back(path(column + measure, pointer + measure + "/estimate"));
            rules.push_back(
                path(column + measure + "_lower", pointer + measure + "/likelihood_interval/0"));
            rules.push_back(
                upper(column + measure + "_upper", pointer + measure + "/likelihood_interval"));
        }
        // These two are compared by their estimate alone; no interval columns are expected for
        // them.
        for (const std::string measure : {"largest_expansion", "largest_contraction"}) {
            rules.push_back(path(column + measure, pointer + measure + "/estimate"));
        }
    }
    return rules;
}

// The text's labelled lines of one subject, each regex's groups against JSON figures.
struct text_line_rule {
    // Matched against the whole line, so extra or missing text makes the rule fail to match
    // instead of passing in part. Capture group g + 1 is compared with pointer g, which means a
    // group added to the regex needs its pointer at the same place in the list.
    std::regex line;
    std::vector<std::string> pointers; // one per group; "" skips the group
};

void expect_text_subject(const std::string &block, const json &s, const std::string &where) {
    // The order of these rules matters to the checks after the loop: index 0 is the level line, 1
    // and 2 are 1/d0 and d0, and 3 to 5 are the lines about the mutant fraction, which may be
    // absent. A new rule has to be placed with those indices in mind. "/level%" is not a path in
    // the JSON but a marker that figure() below turns into a percentage.
    const std::vector<text_line_rule> rules = {
        {std::regex("^level +(\\S+)% \\(of every interval\\)$"), {"/level%"}},
        {std::regex("^1/d0 +(\\S+)  \\(bootstrap SE (\\S+); (\\S+)% interval (\\S+) to (\\S+)\\)$"),
         {"/total_rate/estimate", "/total_rate/bootstrap_se", "/level%",
          "/total_rate/bootstrap_interval/0", "/total_rate/bootstrap_interval/1"}},
        {std::regex("^d0 +(\\S+)  \\(bootstrap SE (\\S+); (\\S+)% interval (\\S+) to (\\S+)\\)$"),
         {"/d0/estimate", "/d0/bootstrap_se", "/level%", "/d0/bootstrap_interval/0",
          "/d0/bootstrap_interval/1"}},
        {std::regex("^mutant fraction +(\\S+)  \\(bootstrap (\\S+)% interval (\\S+) to (\\S+)\\)$"),
         {"/mutant_fraction/estimate", "/level%", "/mutant_fraction/bootstrap_interval/0",
          "/mutant_fraction/bootstrap_interval/1"}},
        {std::regex("^  arcsine scale +(\\S+)  \\(bootstrap SE (\\S+); (\\S+)% interval (\\S+) to "
                    "(\\S+)\\)$"),
         {"/mutant_fraction/asin", "/mutant_fraction/asin_bootstrap_se", "/level%",
          "/mutant_fraction/asin_bootstrap_interval/0",
          "/mutant_fraction/asin_bootstrap_interval/1"}},
        {std::regex("^  likelihood +(\\S+)  \\((\\S+)% interval (\\S+) to (\\S+)\\)$"),
         {"/mutant_fraction/likelihood_estimate", "/level%",
          "/mutant_fraction/likelihood_interval/0", "/mutant_fraction/likelihood_interval/1"}},
    };
    // The two "  likelihood  L to U" lines follow 1/d0 and d0, in that order.
    const std::vector<std::string> likelihood_after = {"/total_rate", "/d0"};
    // Distinct from the mutant fraction's likelihood line in the rules, which has an estimate and
    // a bracketed interval. This one needs the two ends joined directly by " to ", so no line can
    // match both.
    static const std::regex LIKELIHOOD_ENDS("^  likelihood +(\\S+) to (\\S+)$");
    // The groups are the run's number, its ge, wells, estimate, and the lower and upper likelihood
    // ends. The number is not compared; the runs are paired with the JSON by their order.
    static const std::regex RUN("^  (\\d+) +(\\S+) +(\\d+) +(\\S+) +(\\S+) to (\\S+)$");
    // Group 3 takes a series of whole numbers separated by spaces, however many there are. It is
    // matched lazily, and where it ends is settled by what must follow: a rate and then "lower to
    // upper". This series is captured but not compared with the JSON.
    static const std::regex ALLELE("^  (\\d+) +(mutant|progenitor) +([\\d ]+?)  +(\\S+) +(\\S+) to "
                                   "(\\S+) +deviance (\\S+), (\\d+) df, p (\\S+)$");
    // The text shows the level as a percentage with at most one decimal: 0.8 becomes 800, then 80,
    // and 0.975 becomes 975, then 97.5. Rounding before the division removes the binary error of
    // the product. Other pointers are looked up in the subject as they stand.
    const auto figure = [&](const std::string &pointer) {
        return pointer == "/level%" ? json(std::round(1000 * s["level"].get<double>()) / 10)
                                    : at(s, pointer);
    };
    // The text writes the word "unbounded" where the JSON has null, so that word is checked
    // against null and not passed on as a number. The precision can be overridden for figures
    // printed to fewer digits than the rest.
    const auto expect_end = [&](const std::string &printed, const json &value,
                                const std::string &line, print_precision precision = TEXT_DIGITS) {
        if (printed == "unbounded") {
            EXPECT_TRUE(value.is_null()) << where << ": " << line;
        } else {
            expect_cell(printed, value, precision, where + ": " + line);
        }
    };
    std::istringstream lines(block);
    std::string line;
    std::size_t run = 0;
    std::size_t allele = 0;
    std::size_t likelihood_ends = 0;
    // The indices of the rules that matched at least one line. Lines that match nothing are passed
    // over in silence, so this set is what later shows that an expected line is missing or has
    // changed its wording.
    std::set<std::size_t> matched;
    while (std::getline(lines, line)) {
        std::smatch m;
        for (std::size_t r = 0; r < rules.size(); ++r) {
            if (std::regex_match(line, m, rules[r].line)) {
                matched.insert(r);
                for (std::size_t g = 0; g < rules[r].pointers.size(); ++g) {
                    expect_end(m[g + 1], figure(rules[r].pointers[g]), line);
                }
            }
        }
        // The limit of 2 keeps the index inside likelihood_after. The first such line is compared
        // with the interval of /total_rate and the second with that of /d0, so swapping the two in
        // the output would fail on the figures.
        if (std::regex_match(line, m, LIKELIHOOD_ENDS) && likelihood_ends < 2) {
            const json &ends = at(s, likelihood_after[likelihood_ends++] + "/likelihood_interval");
            expect_end(m[1], ends[0], line);
            expect_end(m[2], ends[1], line);
        } else if (std::regex_match(line, m, RUN) && run < s["runs"].size()) {
            // The next run in JSON order. The condition above stops the index at the number of
            // runs, and the count after the loop detects a table that is too short.
            const json &r = s["runs"][run++];
            expect_end(m[2], r["ge"], line);
            expect_end(m[3], r["wells"], line);
            expect_cell(m[4], r["estimated_ge"], TEXT_DIGITS, where + ": " + line);
            expect_end(m[5], r["likelihood_interval"][0], line);
            expect_end(m[6], r["likelihood_interval"][1], line);
        } else if (std::regex_match(line, m, ALLELE) && allele < s["alleles"].size()) {
            const json &a = s["alleles"][allele++];
            expect_end(m[1], a["size"], line);
            // The word in the text has to agree with the flag in both directions: "mutant" for an
            // allele flagged as a progenitor fails just as the reverse does.
            EXPECT_EQ(m[2] == "progenitor", a["progenitor"].get<bool>()) << where << ": " << line;
            expect_cell(m[4], a["rate"], TEXT_DIGITS, where + ": " + line);
            expect_end(m[5], a["rate_likelihood_interval"][0], line);
            expect_end(m[6], a["rate_likelihood_interval"][1], line);
            // The fit's deviance to 4 significant digits, its p to 3.
            expect_end(m[7], a["gof"]["deviance"], line, {false, 4});
            expect_end(m[8], a["gof"]["df"], line);
            expect_end(m[9], a["gof"]["p"], line, {false, 3});
        }
    }
    // Without these counts a change in the layout of the run or allele lines would leave their
    // regexes without a match, and the test would pass having compared nothing.
    EXPECT_EQ(run, s["runs"].size()) << where;
    EXPECT_EQ(allele, s["alleles"].size()) << where;
    EXPECT_TRUE(matched.count(0)) << where << ": no level line";
    // A subject without an estimate of the total rate is not required to have the summary lines;
    // any that do appear have already been compared in the loop. With an estimate, both plain
    // likelihood lines and every rule from index 1 must have been seen.
    if (!s["total_rate"]["estimate"].is_null()) {
        EXPECT_EQ(likelihood_ends, 2u) << where;
        for (std::size_t r = 1; r < rules.size(); ++r) {
            // The mutant fraction's three lines, rules 3 to 5, are excused when the JSON has no
            // bootstrap interval for the fraction. The lines for 1/d0 and d0 have no such
            // exception.
            EXPECT_TRUE(matched.count(r) ||
                        (r >= 3 && s["mutant_fraction"]["bootstrap_interval"].is_null()))
                << where << ": line " << r << " not found";
        }
    }
}

// One subject's section of the report: the runs, alleles and summary tables.
void expect_report_subject(const std::string &html, std::size_t index, const json &s) {
    const std::string where = "report, subject " + s["subject"].get<std::string>();
    // The report repeats its runs, alleles and summary tables for each subject, so `index`, the
    // subject's position in the JSON array, chooses which of them to read. Subjects in a different
    // order would show up as wrong figures.
    const text_rows runs = html_table(html, "runs", index);
    // One row more than the runs, for the header; this is why row r of the JSON is found at r + 1
    // here and in the other tables.
    ASSERT_EQ(runs.size(), s["runs"].size() + 1) << where;
    for (std::size_t r = 0; r < s["runs"].size(); ++r) {
        const json &run = s["runs"][r];
        const auto &cells = runs[r + 1];
        ASSERT_EQ(cells.size(), 4u) << where;
        expect_cell(cells[1], run["ge"], REPORT_DIGITS, where + " ge");
        expect_cell(cells[2], run["wells"], REPORT_DIGITS, where + " wells");
        expect_estimate(cells[3], run["estimated_ge"], REPORT_DIGITS, where + " estimated ge");
    }

    const text_rows alleles = html_table(html, "alleles", index);
    // At least, not exactly, this many rows: the table may go on after the alleles, and rows
    // beyond them are not compared.
    ASSERT_GE(alleles.size(), s["alleles"].size() + 1) << where;
    for (std::size_t a = 0; a < s["alleles"].size(); ++a) {
        const json &allele = s["alleles"][a];
        const auto &cells = alleles[a + 1];
        const std::string at_allele = where + " allele " + cells[0];
        ASSERT_EQ(cells.size(), 8u) << at_allele;
        expect_cell(cells[0], allele["size"], REPORT_DIGITS, at_allele);
        expect_estimate(cells[3], allele["rate"], REPORT_DIGITS, at_allele + " rate");
        expect_interval(cells[4], allele["rate_likelihood_interval"], REPORT_DIGITS,
                        at_allele + " rate interval");
        // The report prints the deviance to 3 significant digits, fewer than the text's 4. The
        // first number in the cell is the one compared, so other content after it is ignored.
        expect_cell(numbers_in(cells[5]).at(0), allele["gof"]["deviance"], {false, 3},
                    at_allele + " deviance");
        expect_cell(cells[6], allele["gof"]["df"], REPORT_DIGITS, at_allele + " df");
        const double p = allele["gof"]["p"].get<double>();
        const std::string p_text = numbers_in(cells[7]).at(0);
        // rfind with position 0 tests whether the cell starts with "<". Such a cell gives a bound
        // and not a rounded value: "<0.001" for a p of 0.0004 passes because 0.0004 is below
        // 0.001. Any other cell is compared to 2 significant digits.
        if (cells[7].rfind("<", 0) == 0) {
            EXPECT_LT(p, std::stod(p_text)) << at_allele;
        } else {
            expect_cell(p_text, p, {false, 2}, at_allele + " p");
        }
        // The mark of a poor fit is the warning's: p below 0.01.
        EXPECT_EQ(cells[7].find('*') != std::string::npos, p < 0.01) << at_allele << " mark";
    }

    const text_rows summary = html_table(html, "summary", index);
    // The header, the three figures listed below and the row of the arcsine scale make five rows.
    ASSERT_EQ(summary.size(), 5u) << where;
    // The headings must carry the level of this run, 0.8, and not a fixed percentage.
    EXPECT_EQ(summary[0][2], "80% likelihood interval") << where;
    EXPECT_EQ(summary[0][3], "80% bootstrap interval") << where;
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"total rate 1/d0", "/total_rate"}, {"d0", "/d0"}, {"mutant fraction", "/mutant_fraction"}};
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const auto &cells = summary[r + 1];
        const std::string at_row = where + " " + rows[r].first;
        ASSERT_EQ(cells.size(), 4u) << at_row;
        EXPECT_EQ(cells[0], rows[r].first);
        const json figure = at(s, rows[r].second);
        // Row 2 is the mutant fraction. When the JSON marks it as likelihood_bound_only, its
        // estimate and likelihood cells are not compared, while its bootstrap cell still is. The
        // row test comes first so that the flag is looked up in that figure alone.
        if (!(r == 2 && figure["likelihood_bound_only"].get<bool>())) {
            expect_estimate(cells[1], figure["estimate"], REPORT_DIGITS, at_row);
            expect_interval(cells[2], figure["likelihood_interval"], REPORT_DIGITS,
                            at_row + " likelihood");
        }
        std::string bootstrap = cells[3];
        if (r == 2) {
            // The cell may end in a mark, " ‡", and whatever follows it; the cut keeps any number
            // there from being counted as an end of the interval. Without the mark find returns
            // npos and substr keeps the whole cell.
            bootstrap = bootstrap.substr(0, bootstrap.find(" ‡"));
        }
        expect_interval(bootstrap, figure["bootstrap_interval"], REPORT_DIGITS,
                        at_row + " bootstrap");
    }
    const auto &asin = summary[4];
    const json &fraction = s["mutant_fraction"];
    // One cell holds both the value on the arcsine scale and its standard error, in that order.
    // When the JSON has the error there must be exactly two numbers; when it has only the value,
    // at least one.
    const std::vector<std::string> asin_numbers = numbers_in(asin[1]);
    if (!fraction["asin"].is_null()) {
        ASSERT_GE(asin_numbers.size(), 1u) << where;
        expect_cell(asin_numbers[0], fraction["asin"], REPORT_DIGITS, where + " asin");
    }
    if (!fraction["asin_bootstrap_se"].is_null()) {
        ASSERT_EQ(asin_numbers.size(), 2u) << where;
        expect_cell(asin_numbers[1], fraction["asin_bootstrap_se"], REPORT_DIGITS,
                    where + " asin SE");
    }
    expect_interval(asin[3], fraction["asin_bootstrap_interval"], REPORT_DIGITS,
                    where + " asin bootstrap");
}

// The JSON is the reference for all other formats, so it is first compared with the same analysis
// made in this process. The TSV is then checked cell by cell against the typed table, and TSV,
// CSV, text and report against the JSON's figures.
TEST(RoundTrip, AnalyseEveryFormatAndTheReportShowTheJsonFigures) {
    const scratch_directory dir;
    const std::string input = EXAMPLES + "/subjects.csv";
    const std::vector<std::string> common = {"analyse", "-q", "--level", "0.8", "--threads", "2"};
    // Adds the format and any extra options to the shared arguments and puts the input file last.
    // Every call is a run of its own, so the formats agree only if the analysis gives the same
    // figures each time, with two threads as well.
    const auto run_format = [&](const std::string &format, std::vector<std::string> more = {}) {
        std::vector<std::string> arguments = common;
        arguments.insert(arguments.end(), {"--format", format});
        arguments.insert(arguments.end(), more.begin(), more.end());
        arguments.push_back(input);
        return run_ok(arguments);
    };
    // The report is written by the same run that prints the JSON, so those two come from one
    // analysis.
    const json subjects = json::parse(run_format("json", {"--report", dir.file("r.html")}));
    ASSERT_TRUE(subjects.is_array());
    ASSERT_EQ(subjects.size(), 5u);

    // The JSON is the typed result of the same analysis made here, and the TSV its subjects
    // table cell for cell.
    const table_input read = read_table_files({input}, {});
    // These settings have to mirror the command line above. The seed and the number of replicates
    // are the defaults because the command names neither; a different value for either would
    // change the bootstrap figures and break the equality below.
    analysis_settings settings;
    settings.seed = DEFAULT_SEED;
    settings.replicates = DEFAULT_REPLICATES;
    settings.threads = 2;
    settings.classic_report = false;
    settings.level = 0.8;
    const analysis_outcome typed = analyse_subjects(read.subjects, settings, {});
    ASSERT_FALSE(typed.failure.has_value());
    // Both sides are compared as parsed JSON, so the layout of the text and the order of keys do
    // not matter, but every value does.
    EXPECT_EQ(subjects, json::parse(format_json(typed.results)));
    const std::string tsv = run_format("tsv");
    const text_rows tsv_rows = read_tsv(tsv);
    const std::vector<result_table> tables = analyse_tables(typed.results);
    const result_table &table = *find_table(tables, "subjects");
    // The row counts, and inside the loop the cell counts, are asserted before anything is
    // indexed. The header must equal the table's columns in the same order.
    ASSERT_EQ(tsv_rows.size(), table.rows.size() + 1);
    EXPECT_EQ(tsv_rows[0], table.columns);
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        ASSERT_EQ(tsv_rows[r + 1].size(), table.rows[r].size());
        for (std::size_t c = 0; c < table.rows[r].size(); ++c) {
            EXPECT_EQ(tsv_rows[r + 1][c], cell_text(table.rows[r][c]))
                << "row " << r + 1 << ", " << table.columns[c];
        }
    }

    const std::vector<column_rule> rules = analyse_columns();
    expect_rows(tsv_rows, subjects, rules, "tsv");
    expect_rows(read_csv(run_format("csv")), subjects, rules, "csv");

    const std::string text = run_format("text");
    std::vector<std::string> blocks;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // A line that starts with "subject " opens a new block, and the lines up to the next one
        // belong to it. Anything before the first such line is dropped. A line that merely
        // contains the word further on does not split a block.
        if (line.rfind("subject ", 0) == 0) {
            blocks.emplace_back();
        }
        if (!blocks.empty()) {
            // getline removes the line end, so it is put back here; expect_text_subject splits the
            // block into lines again.
            blocks.back() += line + "\n";
        }
    }
    ASSERT_EQ(blocks.size(), subjects.size());
    for (std::size_t i = 0; i < subjects.size(); ++i) {
        expect_text_subject(blocks[i], subjects[i], "text, subject " + std::to_string(i + 1));
    }

    const std::string html = dir.read("r.html");
    // Searches the whole page and not just the tables, so a percentage left at the usual default
    // in a caption or a note is found as well.
    EXPECT_EQ(html.find("95%"), std::string::npos) << "a level of 95% in a report at 80%";
    const text_rows overview = html_table(html, "overview");
    ASSERT_EQ(overview.size(), subjects.size() + 1);
    EXPECT_EQ(overview[0][2], "80% likelihood interval");
    EXPECT_EQ(overview[0][3], "80% bootstrap interval");
    for (std::size_t i = 0; i < subjects.size(); ++i) {
        const json &fraction = subjects[i]["mutant_fraction"];
        const std::string where = "overview row " + std::to_string(i + 1);
        // The same exception as in the summary table: with likelihood_bound_only set, the estimate
        // and likelihood cells are passed over and the bootstrap interval is still compared.
        if (!fraction["likelihood_bound_only"].get<bool>()) {
            expect_estimate(overview[i + 1][1], fraction["estimate"], REPORT_DIGITS, where);
            expect_interval(overview[i + 1][2], fraction["likelihood_interval"], REPORT_DIGITS,
                            where);
        }
        expect_interval(overview[i + 1][3], fraction["bootstrap_interval"], REPORT_DIGITS, where);
        expect_report_subject(html, i, subjects[i]);
    }
}

// --- compare --------------------------------------------------------------------------------

TEST(RoundTrip, CompareEveryFormatAndTheReportShowTheJsonTests) {
    // The JSON again serves as the reference, but the pairs' keys are walked instead of a fixed
    // list of rules, so a figure that gains a column of the same name is compared without a change
    // here.
    const scratch_directory dir;
    const std::vector<std::string> common = {
        "compare", EXAMPLES + "/subjects.csv", "--threads", "2", "--simulations", "99"};
    const auto run_format = [&](const std::string &format, std::vector<std::string> more = {}) {
        std::vector<std::string> arguments = common;
        arguments.insert(arguments.end(), {"--format", format});
        arguments.insert(arguments.end(), more.begin(), more.end());
        return run_ok(arguments);
    };
    const json result = json::parse(run_format("json", {"--report", dir.file("c.html")}));
    const json &pairs = result["pairs"];
    // Five subjects give 5 × 4 / 2 = 10 pairs.
    ASSERT_EQ(pairs.size(), 10u);

    // The pair rows: every column the JSON pair also has, by the same name (columns only one of
    // them has are left out); the overall row: the equality test's figures under the two-sided
    // columns.
    const std::map<std::string, std::string> overall = {
        {"statistic", "statistic"},
        {"df", "df"},
        {"p_two_sided", "p"},
        {"p_two_sided_mc_se", "p_mc_se"},
        {"simulations", "simulations"},
        {"p_chi_square", "p_chi_square"},
        {"p_two_sided_conservative", "p_conservative"}};
    // The columns that must exist. The loop below skips what it does not find, so this list and
    // the count at the end are what keep the test from passing with little or nothing compared.
    const std::vector<std::string> required = {
        "statistic",        "p_two_sided",          "p_two_sided_holm",
        "p_first_greater",  "p_first_greater_holm", "p_first_less",
        "p_first_less_holm"};
    for (const std::string format : {"tsv", "csv"}) {
        const std::string out = run_format(format);
        const text_rows rows = format == "tsv" ? read_tsv(out) : read_csv(out);
        const auto named = named_rows(rows);
        // The first row is the overall test, marked "all", and the pairs follow in the JSON's
        // order, so pair i is found in row i + 1.
        ASSERT_EQ(named.size(), pairs.size() + 1) << format;
        for (const std::string &column : required) {
            EXPECT_TRUE(named[0].count(column)) << format << " lacks " << column;
        }
        EXPECT_EQ(named[0].at("comparison"), "all");
        for (const auto &[column, key] : overall) {
            if (named[0].count(column)) {
                expect_cell(named[0].at(column), result["equality"][key], SHORTEST,
                            format + " all " + column);
            }
        }
        std::size_t compared = 0;
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            const auto &row = named[i + 1];
            EXPECT_EQ(row.at("comparison"), "pair");
            // A figure with an estimate and an interval (JSON {"estimate", "likelihood_interval"})
            // is three columns, NAME, NAME_lower and NAME_upper.
            const auto compare_column = [&](const std::string &column, const json &expected) {
                // Not every JSON key has a column, and such keys are skipped. Only real
                // comparisons raise `compared`.
                const auto cell = row.find(column);
                if (cell != row.end()) {
                    expect_cell(cell->second, expected, SHORTEST,
                                format + " pair " + std::to_string(i + 1) + " " + column);
                    ++compared;
                }
            };
            for (const auto &[key, value] : pairs[i].items()) {
                // An object is taken to be a figure with an estimate and an interval and is spread
                // over three columns: "ratio" becomes ratio, ratio_lower and ratio_upper, the last
                // reading Inf where the interval is unbounded. Every other value is compared under
                // its own key.
                if (value.is_object()) {
                    compare_column(key, at(value, "/estimate"));
                    compare_column(key + "_lower", at(value, "/likelihood_interval/0"));
                    compare_column(key + "_upper", upper_end(at(value, "/likelihood_interval")));
                } else {
                    compare_column(key, value);
                }
            }
        }
        // With 10 pairs and 7 required columns, at least 70 cells must have been compared in each
        // format.
        EXPECT_GE(compared, pairs.size() * required.size()) << format;
    }

    // The text: one line per pair with the statistic and the three p-values, each "= p +- SE
    // (Holm)" or, where no draw was as extreme, the bound "<= p (<= Holm)"; beneath it the ratio
    // and the difference of the two fractions with their likelihood intervals.
    const std::string text = run_format("text");
    // Adds four groups wherever it is inserted: the p-value, its standard error, the bound and
    // Holm's value. "= 0.034 +- 0.018 (0.1)" fills the first, second and fourth; "<= 0.01 (<=
    // 0.1)" fills the third and fourth. Bracketed text after the standard error is accepted but
    // not captured.
    const std::string p_part =
        "(?:= (\\S+) \\+- (\\S+)(?: \\[[^\\]]*\\])?|<= (\\S+)) \\((?:<= )?(\\S+)\\)";
    // Groups 1 and 2 are the subjects and 3 is the statistic. The three p-values take 4 to 7, 8 to
    // 11 and 12 to 15, and the chi-square p is 16. The reading loop below steps through the groups
    // in fours, so a group added to p_part changes all of these numbers.
    const std::regex pair_line("^  (.+) vs (.+): LR (\\S+), two-sided p " + p_part +
                               "; p for .+ > .+ " + p_part + "; p for .+ < .+ " + p_part +
                               "; chi-square two-sided p = (\\S+)$");
    static const std::regex ESTIMATE_LINE(
        "^(no estimate|\\S+) \\((\\S+)% likelihood interval (\\S+) to (\\S+)\\)$");
    // p-values and their Monte Carlo SEs to 2 significant digits, the chi-square p to 4.
    constexpr print_precision P_DIGITS{false, 2};
    std::istringstream lines(text);
    // `pair` is the index of the next pair line to come. The ratio and difference lines beneath a
    // pair therefore belong to pair - 1.
    std::size_t pair = 0;
    std::size_t figures = 0;
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_match(line, m, pair_line)) {
            ASSERT_LT(pair, pairs.size()) << line;
            const json &p = pairs[pair++];
            const std::string where = "text: " + line;
            expect_cell(m[1], p["first"], SHORTEST, where);
            expect_cell(m[2], p["second"], SHORTEST, where);
            expect_cell(m[3], p["statistic"], REPORT_DIGITS, where);
            std::size_t group = 4;
            for (const std::string key : {"p_two_sided", "p_first_greater", "p_first_less"}) {
                // Whether the bound's group took part in the match tells the two forms apart. The
                // bound itself is compared with the JSON's p, the JSON must mark that p as an
                // upper bound in exactly these cases, and a standard error is expected only in the
                // other form.
                const bool bound = m[group + 2].matched;
                expect_cell(bound ? m[group + 2] : m[group], p[key], P_DIGITS, where + " " + key);
                EXPECT_EQ(bound, p[key + "_bound"] == "upper") << where << " " << key;
                if (!bound) {
                    expect_cell(m[group + 1], p[key + "_mc_se"], P_DIGITS, where + " SE");
                }
                expect_cell(m[group + 3], p[key + "_holm"], P_DIGITS, where + " Holm");
                group += 4;
            }
            expect_cell(m[group], p["p_chi_square"], REPORT_DIGITS, where + " chi-square");
            continue;
        }
        for (const std::string figure : {"ratio", "difference"}) {
            // No pair line has been read yet, so there is no pair that this line could belong to,
            // and pair - 1 would wrap around.
            if (pair == 0) {
                break;
            }
            const json &p = pairs[pair - 1];
            // The start of the line is built from the pair's own names and compared as plain text,
            // so characters in a name that have a meaning in a regex do no harm. It also ties the
            // line to the pair above it: a ratio printed under the wrong pair is not counted.
            const std::string head = "    " + figure + " " + p["first"].get<std::string>() +
                                     (figure == "ratio" ? " / " : " - ") +
                                     p["second"].get<std::string>() + " ";
            if (line.rfind(head, 0) != 0) {
                continue;
            }
            const std::string rest = line.substr(head.size());
            ASSERT_TRUE(std::regex_match(rest, m, ESTIMATE_LINE)) << line;
            const json &value = p[figure];
            if (m[1] == "no estimate") {
                EXPECT_TRUE(value["estimate"].is_null()) << line;
            } else {
                expect_cell(m[1], value["estimate"], TEXT_DIGITS, "text: " + line);
            }
            // This command is run without --level, so the percentage is derived from the level the
            // JSON reports, by the same rounding to one decimal as in the analyse test.
            expect_cell(m[2], json(std::round(1000 * result["level"].get<double>()) / 10), SHORTEST,
                        "text: " + line);
            expect_cell(m[3], value["likelihood_interval"][0], TEXT_DIGITS, "text: " + line);
            if (m[4] == "unbounded") {
                EXPECT_TRUE(value["likelihood_interval"][1].is_null()) << line;
            } else {
                expect_cell(m[4], value["likelihood_interval"][1], TEXT_DIGITS, "text: " + line);
            }
            ++figures;
        }
    }
    EXPECT_EQ(pair, pairs.size());
    // One ratio and one difference for each pair, 20 lines in all. A line whose start no longer
    // matches is skipped above and is noticed here.
    EXPECT_EQ(figures, 2 * pairs.size());

    // The report's table of pairs: statistic, two-sided p, the one-sided p in the direction the
    // estimates point, and Holm's adjustment.
    const text_rows table = html_table(dir.read("c.html"), "pairs");
    ASSERT_EQ(table.size(), pairs.size() + 1);
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const json &p = pairs[i];
        const auto &cells = table[i + 1];
        const std::string where = "report pair " + std::to_string(i + 1);
        ASSERT_EQ(cells.size(), 6u) << where;
        EXPECT_EQ(cells[0], p["first"].get<std::string>()) << where;
        EXPECT_EQ(cells[1], p["second"].get<std::string>()) << where;
        expect_cell(cells[2], p["statistic"], REPORT_DIGITS, where + " statistic");
        const auto expect_p = [&](const std::string &cell, const json &value,
                                  const std::string &what) {
            // Reads a p-value as the report prints it: a cell starting with "<" is a bound the
            // JSON's value must lie below, and any other cell is the value to 2 significant
            // digits.
            const std::string number = numbers_in(cell).at(0);
            if (cell.rfind("<", 0) == 0) {
                EXPECT_LT(value.get<double>(), std::stod(number)) << where << " " << what;
            } else {
                expect_cell(number, value, {false, 2}, where + " " + what);
            }
        };
        expect_p(cells[3], p["p_two_sided"], "two-sided");
        // The one-sided cell says which direction it shows. That must be the direction with the
        // smaller p, and on a tie the first subject being greater. The p compared next is chosen
        // by the printed direction, so the label and the number must belong together.
        const bool greater = cells[4].find("(A > B)") != std::string::npos;
        EXPECT_EQ(greater, p["p_first_greater"].get<double>() <= p["p_first_less"].get<double>())
            << where;
        expect_p(cells[4], p[greater ? "p_first_greater" : "p_first_less"], "one-sided");
        expect_p(cells[5], p["p_two_sided_holm"], "Holm");
    }
}

// --- plan -----------------------------------------------------------------------------------

TEST(RoundTrip, PlanEveryFormatShowsTheJsonFigures) {
    // The target width makes the command search for a number of wells, so the plan has a search
    // section for the comparisons to read.
    const std::vector<std::string> common = {
        "plan",          "--run", "0.5:48",     "--run", "1:48",           "--progenitor-rate",
        "0.6",           "0.6",   "--fraction", "0.02",  "--target-width", "0.03",
        "--simulations", "200",   "--threads",  "2",     "--level",        "0.8"};
    const auto run_format = [&](const std::string &format) {
        std::vector<std::string> arguments = common;
        arguments.insert(arguments.end(), {"--format", format});
        return run_ok(arguments);
    };
    const json plan = json::parse(run_format("json"));
    // Many of the rules below point into /search. If the section were missing, those pointers
    // would give null and the failures would be spread over many cells, so the test stops here
    // instead.
    ASSERT_TRUE(plan["search"].is_object());

    // A figure the plan does not contain is not left out: its pointer gives null, the column must
    // still be in the header, and its cell is compared as a missing figure.
    const std::vector<column_rule> rules = {
        path("seed", "/seed"),
        path("simulations", "/simulations"),
        path("level", "/level"),
        {"runs", [](const json &p) { return json(p["runs"].size()); }},
        {"ge", [](const json &p) { return each(p["runs"], "/ge"); }},
        {"wells", [](const json &p) { return each(p["runs"], "/wells"); }},
        path("progenitor_rates", "/truth/progenitor_rates"),
        path("fraction", "/truth/fraction"),
        path("mutants", "/truth/mutants"),
        path("target", "/search/target"),
        path("target_value", "/search/value"),
        path("wells_found", "/search/wells"),
        {"expected_seen",
         [](const json &p) { return each(p["exact"]["alleles"], "/expected_seen"); }},
        path("p_no_mutant_seen", "/exact/no_mutant_seen"),
        path("p_saturated_run", "/exact/saturated_run"),
        path("sim_no_mutant_seen", "/simulated/no_mutant_seen/value"),
        path("sim_no_mutant_seen_se", "/simulated/no_mutant_seen/mc_se"),
        path("estimate_median", "/simulated/estimate/median"),
        path("estimate_low", "/simulated/estimate/low"),
        path("estimate_high", "/simulated/estimate/high"),
        path("estimate_missing", "/simulated/estimate/missing"),
        path("width_median", "/simulated/likelihood_interval/width/median"),
        path("width_low", "/simulated/likelihood_interval/width/low"),
        path("width_high", "/simulated/likelihood_interval/width/high"),
        path("likelihood_coverage", "/simulated/likelihood_interval/coverage/value"),
        path("likelihood_coverage_se", "/simulated/likelihood_interval/coverage/mc_se"),
        path("likelihood_failures", "/simulated/likelihood_interval/failures"),
        path("classic_replicates", "/simulated/classic_interval/replicates"),
        path("classic_coverage", "/simulated/classic_interval/coverage/value"),
        path("classic_coverage_se", "/simulated/classic_interval/coverage/mc_se"),
        path("classic_width_median", "/simulated/classic_interval/width/median"),
        path("classic_failures", "/simulated/classic_interval/failures"),
        path("compare_to", "/simulated/power/compare_to"),
        path("alpha", "/simulated/power/alpha"),
        path("power", "/simulated/power/value"),
        path("power_se", "/simulated/power/mc_se"),
        path("search_figure", "/search/figure"),
        path("search_figure_se", "/search/figure_se"),
        path("search_below_wells", "/search/below/wells"),
        path("search_below_figure", "/search/below/figure"),
        path("search_below_figure_se", "/search/below/standard_error"),
        path("power_null_se", "/simulated/power/null_draws_mc_se"),
        path("wells_found_se", "/search/wells_se"),
    };
    // expect_rows pairs rows with the elements of an array, and a plan is a single object shown as
    // one row, so it is wrapped in an array of one.
    const json one = json::array({plan});
    expect_rows(read_tsv(run_format("tsv")), one, rules, "tsv");
    expect_rows(read_csv(run_format("csv")), one, rules, "csv");

    // The text's labelled lines.
    const std::vector<text_line_rule> lines_rules = {
        {std::regex("^  found: (\\d+) wells in the largest run .*$"), {"/search/wells"}},
        {std::regex("^  uncertainty: median width (\\S+) \\(MC SE (\\S+)\\) at (\\d+), (\\S+) "
                    "\\(MC SE (\\S+)\\) one step below, at (\\d+);.*$"),
         {"/search/figure", "/search/figure_se", "/search/wells", "/search/below/figure",
          "/search/below/standard_error", "/search/below/wells"}},
        {std::regex("^  P\\(no mutant seen in any well\\) +(\\S+)$"), {"/exact/no_mutant_seen"}},
        {std::regex("^  P\\(an allele seen in every well of a run\\) +(\\S+)$"),
         {"/exact/saturated_run"}},
        {std::regex("^Simulated: (\\d+) experiments, seed (\\d+), level (\\S+)$"),
         {"/simulations", "/seed", "/level"}},
        {std::regex("^  no mutant seen +(\\S+) \\(MC SE (\\S+)\\)$"),
         {"/simulated/no_mutant_seen/value", "/simulated/no_mutant_seen/mc_se"}},
        {std::regex("^  mutant fraction estimate +median (\\S+), 90% range (\\S+) to (\\S+)$"),
         {"/simulated/estimate/median", "/simulated/estimate/low", "/simulated/estimate/high"}},
        {std::regex("^  likelihood interval width +median (\\S+), 90% range (\\S+) to (\\S+)$"),
         {"/simulated/likelihood_interval/width/median", "/simulated/likelihood_interval/width/low",
          "/simulated/likelihood_interval/width/high"}},
        {std::regex("^  likelihood interval coverage +(\\S+) \\(MC SE (\\S+)\\)$"),
         {"/simulated/likelihood_interval/coverage/value",
          "/simulated/likelihood_interval/coverage/mc_se"}},
        {std::regex(
             "^  classic interval coverage \\((\\d+) replicates\\) +(\\S+) \\(MC SE (\\S+)\\)$"),
         {"/simulated/classic_interval/replicates", "/simulated/classic_interval/coverage/value",
          "/simulated/classic_interval/coverage/mc_se"}},
        {std::regex("^  classic interval width +median (\\S+), .*$"),
         {"/simulated/classic_interval/width/median"}},
    };
    std::istringstream lines(run_format("text"));
    std::set<std::size_t> matched;
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        for (std::size_t r = 0; r < lines_rules.size(); ++r) {
            if (std::regex_match(line, m, lines_rules[r].line)) {
                matched.insert(r);
                for (std::size_t g = 0; g < lines_rules[r].pointers.size(); ++g) {
                    expect_cell(m[g + 1], at(plan, lines_rules[r].pointers[g]), TEXT_DIGITS,
                                "text: " + line);
                }
            }
        }
    }
    // Every rule must have matched some line. Since the set holds indices, a rule that matches
    // twice counts once and cannot make up for one that never matched.
    EXPECT_EQ(matched.size(), lines_rules.size());
}

// --- count ----------------------------------------------------------------------------------

// A plate of two runs with a blank well, where peaks at exactly --min-height (50 RFU) are kept and
// one just below it is dropped; --min-relative-height 0 leaves the height threshold alone.
const std::string SHEET = "sample,subject,run,ge,progenitors\n"
                          "w1,S,R1,0.5,100/100\n"
                          "w2,S,R1,0.5,100/100\n"
                          "w3,S,R1,0.5,100/100\n"
                          "w4,S,R1,0.5,100/100\n"
                          "b1,S,R1,0,100/100\n"
                          "v1,S,R2,1,100/100\n"
                          "v2,S,R2,1,100/100\n";
// Binned to whole sizes, run R1 has allele 100 in w1, w2 and w3 (100.1, 100.0 and 99.9) and allele
// 110 in w1 and w4, while the 49.99 peak at 120.2 is dropped. Run R2 has 100 in v1 and v2 and 110
// in v2. The blank b1 has no peaks.
const std::string PEAKS = "sample,size,height\n"
                          "w1,100.1,1000\n"
                          "w1,110.0,50\n"
                          "w2,100.0,800\n"
                          "w2,120.2,49.99\n"
                          "w3,99.9,900\n"
                          "w4,110.1,400\n"
                          "v1,100.0,700\n"
                          "v2,100.2,650\n"
                          "v2,110.0,50\n";

// Checks the count table twice: against counts written out by hand for this fixture, and against
// counts rebuilt here from the per-well file. The first finds a wrong call, the second a table
// that disagrees with the calls it was made from.
TEST(RoundTrip, CountTableEqualsTheTalliesOfItsWellsAndKeepsPeaksAtTheMinimumHeight) {
    const scratch_directory dir;
    const std::string sheet = dir.write("sheet.csv", SHEET);
    const std::string peaks = dir.write("peaks.csv", PEAKS);
    const std::vector<std::string> common = {"count",
                                             "-q",
                                             "--samples",
                                             sheet,
                                             "--bin-width",
                                             "1",
                                             "--min-height",
                                             "50",
                                             "--min-relative-height",
                                             "0"};
    const auto run_format = [&](const std::string &format, std::vector<std::string> more = {}) {
        std::vector<std::string> arguments = common;
        arguments.insert(arguments.end(), {"--format", format});
        arguments.insert(arguments.end(), more.begin(), more.end());
        arguments.push_back(peaks);
        return run_ok(arguments);
    };
    // The CSV table and the per-well file come from the same run; the TSV table below comes from a
    // second one and is held to the same tallies.
    const std::string csv = run_format("csv", {"--wells-out", dir.file("wells.csv")});
    const auto wells = named_rows(read_csv(dir.read("wells.csv")));

    // The tallies of --wells-out: per subject and run (in order of appearance) the non-blank wells
    // and, per allele, the wells in which it was called.
    struct tally {
        std::string subject;
        std::string ge;
        // Sets of sample names, here and for each allele below, so that a well counts once however
        // many rows of the per-well file name it.
        std::set<std::string> wells;
        std::map<std::string, std::set<std::string>> seen;
    };
    std::vector<tally> tallies;
    // Maps a subject and run to the position of its tally. The vector keeps the order in which the
    // runs first appear, which a map on its own would replace by the order of the keys, and the
    // rows of the count table are compared in that order.
    std::map<std::string, std::size_t> index_of;
    for (const auto &row : wells) {
        const std::string key = row.at("subject") + "\t" + row.at("run");
        if (!index_of.count(key)) {
            index_of[key] = tallies.size();
            // Done before the test for a blank, so a run gets its tally from its first row
            // whatever that row is. The ge is taken from that same row and not updated later.
            tallies.push_back({row.at("subject"), row.at("ge"), {}, {}});
        }
        tally &t = tallies[index_of[key]];
        // A blank adds neither to the wells nor to the alleles. Run R1 has five samples in the
        // sheet, and its expected number of wells is 4.
        if (row.at("blank") == "yes") {
            continue;
        }
        t.wells.insert(row.at("sample"));
        const std::string &call = row.at("call");
        // Rows with any other call still count the well, through the insert above, but add no
        // allele. A well with no allele called is therefore part of the total.
        if (call == "progenitor" || call == "mutant") {
            t.seen[row.at("allele")].insert(row.at("sample"));
        }
    }

    // What the fixture holds: allele 110 at exactly 50 RFU in w1 and v2 (kept), 120 below it.
    const std::vector<std::map<std::string, std::string>> truth = {
        {{"subject", "S"}, {"ge", "0.5"}, {"wells", "4"}, {"100", "3"}, {"110", "2"}},
        {{"subject", "S"}, {"ge", "1"}, {"wells", "2"}, {"100", "2"}, {"110", "1"}}};
    for (const std::string format : {"csv", "tsv"}) {
        const auto table =
            format == "csv" ? named_rows(read_csv(csv)) : named_rows(read_tsv(run_format("tsv")));
        ASSERT_EQ(table.size(), tallies.size()) << format;
        ASSERT_EQ(table.size(), truth.size()) << format;
        for (std::size_t r = 0; r < table.size(); ++r) {
            const std::string where = format + " row " + std::to_string(r + 1);
            // Whole rows are compared as maps, so a column that should not be there, such as one
            // for the dropped allele 120, fails as surely as a wrong count. The lambda is called
            // on the spot to add the progenitors, which are the same in both rows.
            EXPECT_EQ(table[r], [&] {
                auto expected = truth[r];
                expected["progenitors"] = "100/100";
                return expected;
            }()) << where;
            const tally &t = tallies[r];
            EXPECT_EQ(table[r].at("subject"), t.subject) << where;
            EXPECT_EQ(table[r].at("ge"), t.ge) << where;
            EXPECT_EQ(table[r].at("wells"), std::to_string(t.wells.size())) << where;
            for (const auto &[column, cell] : table[r]) {
                // Every column other than these four is taken to be an allele, named by its size.
                // A new descriptive column in the table would have to be added to this list, or it
                // would be checked as a count.
                if (column == "subject" || column == "progenitors" || column == "ge" ||
                    column == "wells") {
                    continue;
                }
                const auto seen = t.seen.find(column);
                // An allele has a column in every row of the table, so a run in which it was never
                // called must show 0; the tally simply has no entry for it.
                EXPECT_EQ(cell, std::to_string(seen == t.seen.end() ? 0 : seen->second.size()))
                    << where << " allele " << column;
            }
        }
    }
}

} // namespace
} // namespace mutfreq::test
