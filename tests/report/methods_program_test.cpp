// The report's methods paragraph as the program writes it: the figures of the run (seed,
// replicates, level), the calling's options as applied when peaks were read, the comparison's
// calibration, and a references list that holds every work the paragraph cites and no other; and
// the "what to report" note beside the overview.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "report/report_checks.hpp"
#include "support/run_program.hpp"

namespace mutfreq {
namespace {

// Reads in binary so the text compared is byte for byte what the program wrote. A file that cannot
// be opened gives an empty string rather than an error, and methods_of then finds no section in
// it.
std::string slurp(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The methods section of a report: its paragraphs and its references list.
struct methods_view {
    // Raw HTML from the section's opening tag up to the list: entities stay encoded, so expected
    // texts spell an ampersand as "&amp;".
    std::string paragraphs;
    std::string references;
};

// Each search starts where the previous one matched, so the list and the closing tag belong to the
// methods section. A search from npos fails too, so one missing marker carries through to the end.
methods_view methods_of(const std::string &html) {
    const std::size_t begin = html.find("<section class=\"methods\"");
    const std::size_t list = html.find("<ul class=\"references\">", begin);
    const std::size_t end = html.find("</section>", list);
    if (begin == std::string::npos || list == std::string::npos || end == std::string::npos) {
        return {};
    }
    return {html.substr(begin, list - begin), html.substr(list, end - list)};
}

// Every citation "(Name 1988; Name & Name 1934)" of the paragraphs has its entry "Name ... (1988)"
// in the list, and every entry is cited.
void expect_references_match(const methods_view &m) {
    // Captures the first author and the year; a second author is matched but dropped, so "Venzon
    // &amp; Moolgavkar 1988" becomes "Venzon 1988". The hyphen keeps "Barndorff-Nielsen" whole.
    // Parentheses are not required, so a capitalised word directly before a number such as 1988
    // counts as a citation.
    const std::regex cited(R"(([A-Z][A-Za-z-]+)(?: &amp; [A-Z][A-Za-z]+)? ((?:19|20)\d\d))");
    // A set, so a work cited several times counts once and the order of citation does not matter.
    std::set<std::string> works;
    for (auto it = std::sregex_iterator(m.paragraphs.begin(), m.paragraphs.end(), cited);
         it != std::sregex_iterator(); ++it) {
        works.insert((*it)[1].str() + " " + (*it)[2].str());
    }
    // The surname must follow the item tag at once and be followed by a space; the year is the
    // first one in parentheses. Excluding "<" keeps a match inside one item, so an entry with
    // markup before its year is not collected.
    const std::regex entry(R"(<li>([A-Z][A-Za-z-]+) [^<]*?\(((?:19|20)\d\d)\))");
    std::set<std::string> listed;
    for (auto it = std::sregex_iterator(m.references.begin(), m.references.end(), entry);
         it != std::sregex_iterator(); ++it) {
        listed.insert((*it)[1].str() + " " + (*it)[2].str());
    }
    // Two empty sets would compare equal, so a paragraph in which no citation was recognised has
    // to fail here.
    EXPECT_FALSE(works.empty());
    EXPECT_EQ(works, listed);
}

struct methods_case {
    const char *name;
    std::vector<std::string> arguments; // after "analyse -q --report FILE"
    std::vector<std::string> said;      // in the methods paragraph
    std::vector<std::string> unsaid;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in messages
// instead of the struct's raw bytes.
void PrintTo(const methods_case &c, std::ostream *out) {
    *out << c.name;
}

class MethodsParagraph : public testing::TestWithParam<methods_case> {};

TEST_P(MethodsParagraph, NamesTheFiguresAndOptionsOfTheRun) {
    const methods_case &c = GetParam();
    const test::scratch_directory dir;
    const auto page = dir.path() / "r.html";
    std::vector<std::string> arguments = {"analyse", "-q", "--report", page.string()};
    for (const std::string &argument : c.arguments) {
        // A leading "@" marks a file of the examples: "@subjects.csv" becomes EXAMPLES_DIR +
        // "/subjects.csv".
        arguments.push_back(argument.starts_with("@")
                                ? std::string(EXAMPLES_DIR) + "/" + argument.substr(1)
                                : argument);
    }
    const test::program_run run = test::run_mutfreq_args(arguments);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const std::string html = slurp(page);
    const methods_view m = methods_of(html);
    // Stops here on a missing section: in an empty string every unsaid text would count as rightly
    // absent.
    ASSERT_FALSE(m.paragraphs.empty());
    for (const std::string &text : c.said) {
        EXPECT_NE(m.paragraphs.find(text), std::string::npos) << text << "\n" << m.paragraphs;
    }
    for (const std::string &text : c.unsaid) {
        EXPECT_EQ(m.paragraphs.find(text), std::string::npos) << text << "\n" << m.paragraphs;
    }
    expect_references_match(m);
    // The note on what to report stands in the overview, before the first subject's section.
    const std::size_t note = html.find("What to report.");
    // A missing note gives npos, the largest std::size_t, so both comparisons fail for it as well
    // as for a note placed too late.
    EXPECT_LT(note, html.find("<section class=\"subject\""));
    EXPECT_LT(note, html.find("<section class=\"methods\""));
}

// A peak-table run of the examples: sheet, export, marker.
std::vector<std::string> peaks(std::vector<std::string> options) {
    // The 50 replicates set here are the "50 parametric-bootstrap replicates" that a case below
    // looks for.
    std::vector<std::string> arguments = {"--samples", "@peaks_sheet.csv", "--marker",
                                          "D5S1",      "--replicates",     "50"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.push_back("@peaks_export.txt");
    return arguments;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, MethodsParagraph,
    testing::Values(
        methods_case{"defaults",
                     {"@subjects.csv"},
                     {"mutfreq 1.", "1000 parametric-bootstrap replicates (seed 12345; Efron",
                      "95% profile-likelihood intervals", "95% intervals estimate ± z·SE",
                      "single-hit Poisson model", "maximum likelihood",
                      "mutant alleles' share of the total rate", "p-value below 0.01"},
                     {"Alleles were called", "blank wells", "compared"}},
        methods_case{"seed, replicates and level",
                     {"--seed", "-77", "--replicates", "200", "--level", "0.9", "@subjects.csv"},
                     {"200 parametric-bootstrap replicates (seed -77;",
                      "90% profile-likelihood intervals", "90% intervals estimate ± z·SE"},
                     {"seed 12345", "95%"}},
        methods_case{"repeat ladder with its defaults",
                     peaks({"--repeat-unit", "4"}),
                     {"from the sizing software's peak tables", "Peaks below 50 RFU",
                      "whole repeats of 4 bp", "tolerance ± 1 bp", "stutter range", "at most 0.5.",
                      "type 7, Hyndman &amp; Fan 1996)", "off the repeat ladder were not",
                      "blank wells", "(Fisher 1935; Zelen 1971)"},
                     {"clustering", "trace files"}},
        methods_case{"repeat ladder, every threshold given",
                     peaks({"--repeat-unit", "4", "--tolerance", "0.8", "--min-height", "120",
                            "--max-stutter-ratio", "0.3", "--min-relative-height", "0.2",
                            "--keep-off-ladder", "--dye", "B", "--level", "0.99"}),
                     {"(dye B)", "tolerance ± 0.8 bp", "Peaks below 120 RFU", "at most 0.3.",
                      "Peaks below 20% of the tallest", "off the repeat ladder were kept",
                      "99% profile-likelihood intervals", "50 parametric-bootstrap replicates"},
                     {"Peaks below 50 RFU", "at most 0.5."}},
        methods_case{"clustering",
                     peaks({"--bin-width", "1.5"}),
                     {"clustering with a bin width of 1.5 bp", "Peaks below 50 RFU"},
                     {"stutter", "repeat ladder", "Hyndman"}}),
    [](const testing::TestParamInfo<methods_case> &info) {
        // Test names may hold only letters, digits and underscores, so "seed, replicates and
        // level" becomes "seed__replicates_and_level". Case names that differ only in replaced
        // characters would collide.
        std::string name;
        for (const char ch : std::string(info.param.name)) {
            // The cast matters because std::isalnum is undefined for a negative char value other
            // than EOF.
            name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        }
        return name;
    });

// compare's report adds a paragraph on the comparison: the tests, the calibration with its draws
// and seed (or the chi-square reference without it), and the ratio's and difference's intervals.
TEST(MethodsParagraph, ComparisonNamesItsTestsAndCalibration) {
    struct row {
        std::vector<std::string> options;
        std::vector<std::string> said;
        std::string unsaid;
    };
    // The rows exclude each other's wording. With B = 99 the smallest p-value is 1/(99 + 1) =
    // 0.01, the figure the first row expects; with 0 simulations the chi-square reference must
    // appear and the word "calibrated" must not.
    const std::vector<row> rows = {
        {{"--simulations", "99", "--seed", "5"},
         {"calibrated by 99 parametric-bootstrap data sets", "(seed 5; Davison &amp; Hinkley 1997)",
          "(Besag &amp; Clifford 1989)", "1/(B + 1) = 0.01"},
         "referred to χ²"},
        {{"--simulations", "0", "--level", "0.9"},
         {"referred to χ² with k − 1 degrees of freedom", "90% profile-likelihood intervals over"},
         "calibrated"},
    };
    for (const row &r : rows) {
        const test::scratch_directory dir;
        const auto page = dir.path() / "r.html";
        std::vector<std::string> arguments = {"compare", "--report", page.string(), "--subjects",
                                              "S01,S02"};
        arguments.insert(arguments.end(), r.options.begin(), r.options.end());
        arguments.push_back(std::string(EXAMPLES_DIR) + "/subjects.csv");
        const test::program_run run = test::run_mutfreq_args(arguments);
        ASSERT_EQ(run.exit_code, 0) << run.err;
        const methods_view m = methods_of(slurp(page));
        for (const std::string &text :
             {std::string("Holm's step-down method (Holm 1979)"),
              std::string("signed root (Barndorff-Nielsen &amp; Cox 1994)"),
              std::string("(Venzon &amp; Moolgavkar 1988; Cox &amp; Hinkley 1974)")}) {
            EXPECT_NE(m.paragraphs.find(text), std::string::npos) << text;
        }
        for (const std::string &text : r.said) {
            EXPECT_NE(m.paragraphs.find(text), std::string::npos) << text << "\n" << m.paragraphs;
        }
        EXPECT_EQ(m.paragraphs.find(r.unsaid), std::string::npos) << r.unsaid;
        // Checked for each row because the citations change with the options: a work cited only
        // for the calibration must leave the list when the simulations are off.
        expect_references_match(m);
    }
}

} // namespace
} // namespace mutfreq
