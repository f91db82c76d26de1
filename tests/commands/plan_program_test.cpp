// Whole-program runs of `mutfreq plan`: the formats against each other, the design from a table
// file against the same runs given on the command line, threads, the output file, a search, and
// the errors with their exit codes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/capture.hpp"
#include "support/run_program.hpp"

namespace mutfreq::test {
namespace {

using json = nlohmann::json;

// A plan small enough to run in a moment: the 2 x 48 design, few simulations and replicates.
const std::vector<std::string> SMALL_PLAN = {
    "plan",         "--run",      "0.5:48",        "--run",
    "1:48",         "--fraction", "0.02",          "--progenitor-rate",
    "0.6",          "0.6",        "--simulations", "60",
    "--replicates", "50",         "--compare-to",  "0.005",
    "--quiet"};

// The first list is taken by value, so the shared constants stay unchanged from test to test. The
// additions go at the end, which suits SMALL_PLAN because it closes with a flag: after an option
// that takes several values, such as the progenitor rates, a bare value would be read as one more
// of them.
std::vector<std::string> with(std::vector<std::string> arguments,
                              const std::vector<std::string> &more) {
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
}

// A number field against a JSON number: the same double (both are the shortest round trip).
void expect_same(const std::string &field, const json &value, const std::string &column) {
    // A figure that does not exist is null in JSON and NA in the table. It has to be handled
    // first, since converting the text NA to a number throws.
    if (value.is_null()) {
        EXPECT_EQ(field, "NA") << column;
    } else {
        EXPECT_EQ(std::stod(field), value.get<double>()) << column << " " << field;
    }
}

// Ties a temporary directory to a scope: it is made on construction and removed with all its files
// on destruction, also when a fatal assertion leaves the test early. Keep it as one local variable
// that outlives each run using its paths.
struct scratch_directory {
    std::string path;
    scratch_directory() {
        // mkdtemp replaces the six X in place, so this has to be a writable array and not a
        // pointer to a literal.
        char name[] = "/tmp/mutfreq_plan_XXXXXX";
        path = mkdtemp(name);
    }
    // The directory usually holds files by now, so removing it takes a recursive delete.
    ~scratch_directory() { std::system(("rm -rf '" + path + "'").c_str()); }
    std::string file(const std::string &name) const { return path + "/" + name; }
    // Reads the bytes as they are, so the result can be compared with a program's output. A file
    // that does not exist gives an empty string.
    std::string read(const std::string &name) const {
        std::ifstream in(file(name), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

// Traced for the mutant: r = 1.2 x 0.02 / 0.98 = 0.0244898, where 1.2 is the sum of the two
// progenitor rates. Run 1 then has 48 (1 - exp(-0.0244898)) = 1.16123 seen wells. The 144 is 2 x
// 48 x (0.5 + 1), so P(no mutant) = exp(-3.52653) = 0.0294068. Saturation comes almost wholly from
// the progenitors in run 2: each is seen in a well with p = 0.698806, and twice p^48 is about
// 6.76e-08.
TEST(PlanProgram, TextOfASmallPlan) {
    const program_run run = run_mutfreq_args(SMALL_PLAN);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.err, "");
    // The exact figures as computed apart: mutant rate r = 1.2 f / (1 - f), seen wells
    // 48 (1 - exp(-2 r ge)), P(no mutant) = exp(-144 r); P(saturated) = 1 - prod (1 - p^48).
    const std::string expected = R"(Design: 2 runs
  run 1: ge 0.5, 48 wells
  run 2: ge 1, 48 wells
Truth: mutant fraction 0.02 shared by 1 mutant; heterozygous (rates in copies per doubled ge)

Exact (single-hit model)
  allele  kind        rate       seen run 1  seen run 2
  100     progenitor  0.6        21.657      33.5427
  101     progenitor  0.6        21.657      33.5427
  102     mutant      0.0244898  1.16123     2.29437
  (seen: expected number of wells in which the allele is seen)
  P(no mutant seen in any well)                 0.0294068
  P(an allele seen in every well of a run)      6.76304e-08
)";
    // Only the exact part is compared word for word, because it follows from formulas. The
    // simulated part after it is checked by its labels, which repeat the options given and show
    // the defaults for seed, level and alpha.
    EXPECT_EQ(run.out.substr(0, expected.size()), expected);
    for (const char *label :
         {"Simulated: 60 experiments, seed 12345, level 0.95\n", "  likelihood interval coverage",
          "  classic interval coverage (50 replicates)", "  classic interval width",
          "  power against fraction 0.005 at alpha 0.05"}) {
        EXPECT_NE(run.out.find(label), std::string::npos) << label;
    }
}

TEST(PlanProgram, FormatsThreadsAndDesignFileAgree) {
    const program_run json_run = run_mutfreq_args(with(SMALL_PLAN, {"--format", "json"}));
    ASSERT_EQ(json_run.exit_code, 0) << json_run.err;
    const json plan = json::parse(json_run.out);
    EXPECT_EQ(plan["simulations"], 60);
    EXPECT_EQ(plan["runs"][1]["wells"], 48);
    EXPECT_EQ(plan["simulated"]["classic_interval"]["replicates"], 50);
    // No target was asked for, so there was no search; the member is still present, as null.
    EXPECT_TRUE(plan["search"].is_null());

    const program_run tsv = run_mutfreq_args(with(SMALL_PLAN, {"--format", "tsv"}));
    const program_run csv = run_mutfreq_args(with(SMALL_PLAN, {"--format", "csv"}));
    ASSERT_EQ(tsv.exit_code, 0) << tsv.err;
    ASSERT_EQ(csv.exit_code, 0) << csv.err;
    std::string commas = tsv.out;
    std::replace(commas.begin(), commas.end(), '\t', ',');
    EXPECT_EQ(csv.out, commas); // no field holds a comma or a tab of its own
    const std::vector<std::string> lines = test::lines_of(tsv.out);
    // A plan is one record, so the table is a header and a single row however many runs the design
    // has.
    ASSERT_EQ(lines.size(), 2u);
    const std::vector<std::string> header = test::fields_of(lines[0], '\t');
    const std::vector<std::string> row = test::fields_of(lines[1], '\t');
    ASSERT_EQ(header.size(), row.size());
    // Looks up a cell by its column name, so the order of the columns is free. An unknown name
    // gives a word that is neither a number nor NA, which makes the comparison fail instead of
    // reading past the end of the row.
    const auto field = [&](const std::string &name) {
        const auto at = std::find(header.begin(), header.end(), name);
        return at == header.end() ? std::string("missing") : row[at - header.begin()];
    };
    const json &sim = plan["simulated"];
    expect_same(field("p_no_mutant_seen"), plan["exact"]["no_mutant_seen"], "p_no_mutant_seen");
    expect_same(field("sim_no_mutant_seen"), sim["no_mutant_seen"]["value"], "sim_no_mutant_seen");
    expect_same(field("estimate_median"), sim["estimate"]["median"], "estimate_median");
    expect_same(field("width_low"), sim["likelihood_interval"]["width"]["low"], "width_low");
    expect_same(field("likelihood_coverage"), sim["likelihood_interval"]["coverage"]["value"],
                "likelihood_coverage");
    expect_same(field("classic_coverage"), sim["classic_interval"]["coverage"]["value"],
                "classic_coverage");
    expect_same(field("classic_width_median"), sim["classic_interval"]["width"]["median"],
                "classic_width_median");
    expect_same(field("power"), sim["power"]["value"], "power");
    expect_same(field("power_null_se"), sim["power"]["null_draws_mc_se"], "power_null_se");
    // The power's SE holds the binomial error of the experiments and the null draws' share.
    const double power = sim["power"]["value"].get<double>();
    // With power 0.5 and 60 experiments the binomial part alone is sqrt(0.25 / 60), about 0.065,
    // and the reported error may only be larger. The tiny allowance is for rounding when the null
    // draws add nothing.
    EXPECT_GE(sim["power"]["mc_se"].get<double>(), std::sqrt(power * (1 - power) / 60) - 1e-15);
    // The two runs share one cell, joined by a semicolon, which is what lets the comma-separated
    // form go without quotes.
    EXPECT_EQ(field("wells"), "48;48");
    EXPECT_EQ(field("target"), "NA");

    // The same experiments on one thread, and the same runs read from a table file (its counts
    // ignored) or from standard input.
    const program_run one_thread =
        run_mutfreq_args(with(SMALL_PLAN, {"--format", "json", "--threads", "1"}));
    // Equality of the whole output also means that the number of threads is not reported in it.
    EXPECT_EQ(one_thread.out, json_run.out);
    scratch_directory scratch;
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the program opens it. The subject other is there to be skipped: its run at ge 2 with
    // 10 wells would change the design if --subject were ignored. The two rows of mouse 7 repeat
    // the runs of SMALL_PLAN, and its two progenitors match the two rates.
    std::ofstream(scratch.file("design.csv")) << "subject,progenitors,ge,wells,100,101\n"
                                                 "other,100/101,2,10,3,4\n"
                                                 "mouse 7,100/101,0.5,48,20,20\n"
                                                 "mouse 7,100/101,1,48,30,31\n";
    const std::vector<std::string> from_file = {"plan",
                                                "--design",
                                                scratch.file("design.csv"),
                                                "--subject",
                                                "mouse 7",
                                                "--fraction",
                                                "0.02",
                                                "--progenitor-rate",
                                                "0.6",
                                                "0.6",
                                                "--simulations",
                                                "60",
                                                "--replicates",
                                                "50",
                                                "--compare-to",
                                                "0.005",
                                                "--quiet",
                                                "--format",
                                                "json"};
    const program_run designed = run_mutfreq_args(from_file);
    EXPECT_EQ(designed.exit_code, 0) << designed.err;
    EXPECT_EQ(designed.out, json_run.out);
    std::vector<std::string> from_stdin = from_file;
    // Position 2 is the value of --design, so arguments put in front of it would shift this. The
    // dash makes the program take the same table from standard input.
    from_stdin[2] = "-";
    std::ifstream design_text(scratch.file("design.csv"));
    std::ostringstream design_input;
    design_input << design_text.rdbuf();
    EXPECT_EQ(run_mutfreq_args(from_stdin, design_input.str()).out, json_run.out);
}

TEST(PlanProgram, OutputFileIsWrittenWholeOrLeftAlone) {
    scratch_directory scratch;
    // A single progenitor rate makes the subject homozygous, the word looked for in the text
    // below. Few simulations and no classic interval keep the repeated runs short.
    const std::vector<std::string> quick = {
        "plan",    "--run",         "1:20", "--fraction",       "0.05", "--progenitor-rate", "0.5",
        "--quiet", "--simulations", "20",   "--likelihood-only"};
    const program_run written = run_mutfreq_args(with(quick, {"-o", scratch.file("plan.txt")}));
    EXPECT_EQ(written.exit_code, 0) << written.err;
    EXPECT_EQ(written.out, "");
    // The file must hold exactly what the same command prints without -o. This relies on the
    // default seed giving the same draws in both runs.
    EXPECT_EQ(scratch.read("plan.txt"), run_mutfreq_args(quick).out);
    EXPECT_NE(scratch.read("plan.txt").find("homozygous"), std::string::npos);

    // A refused plan leaves the file as it was.
    const program_run refused =
        run_mutfreq_args(with(quick, {"--target-width", "1e-9", "-o", scratch.file("plan.txt")}));
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_EQ(scratch.read("plan.txt"), run_mutfreq_args(quick).out);

    const program_run no_directory =
        run_mutfreq_args(with(quick, {"-o", scratch.file("missing/plan.txt")}));
    EXPECT_EQ(no_directory.exit_code, 1);
    EXPECT_NE(no_directory.err.find("cannot write"), std::string::npos);
}

TEST(PlanProgram, SearchReportsTheDesignItFound) {
    // The search's own statistical check (the design found meets the target with another seed,
    // one well fewer does not) is in tests/plan; here the program reports the design found, and
    // a plan of that design with the same seed gives the figure the search stopped at.
    const std::vector<std::string> truth = {
        "--fraction",        "0.02",    "--progenitor-rate", "0.6", "0.6", "--simulations", "200",
        "--likelihood-only", "--quiet", "--format",          "json"};
    const program_run search = run_mutfreq_args(
        with({"plan", "--run", "0.5:48", "--run", "1:48", "--target-width", "0.03"}, truth));
    ASSERT_EQ(search.exit_code, 0) << search.err;
    const json found = json::parse(search.out);
    const int wells = found["search"]["wells"];
    // More than 48 means that the starting design missed the target, so the search really had to
    // move. The same number is then expected for both runs, which shows that they grow together.
    EXPECT_GT(wells, 48);
    EXPECT_EQ(found["runs"][0]["wells"], wells);
    EXPECT_EQ(found["runs"][1]["wells"], wells);
    EXPECT_LE(found["search"]["figure"].get<double>(), 0.03);
    // The figure the search stopped at is the median width of the simulation reported with it, not
    // a separate estimate, so the two must be the same number.
    EXPECT_EQ(found["simulated"]["likelihood_interval"]["width"]["median"],
              found["search"]["figure"]);

    const std::string w = std::to_string(wells);
    const program_run again =
        run_mutfreq_args(with({"plan", "--run", "0.5:" + w, "--run", "1:" + w}, truth));
    ASSERT_EQ(again.exit_code, 0) << again.err;
    // The whole simulated part is compared, so the last step of the search must have used the same
    // draws as a plain plan of that design.
    EXPECT_EQ(json::parse(again.out)["simulated"], found["simulated"]);
}

TEST(PlanProgram, ErrorsAndExitCodes) {
    const program_run help = run_mutfreq_args({"plan", "--help"});
    EXPECT_EQ(help.exit_code, 0);
    // Help is a successful run: it goes to stdout with exit code 0 and opens with the examples.
    EXPECT_EQ(help.out.rfind("Examples:\n  mutfreq plan ", 0), 0u);

    const std::vector<std::string> truth = {"--fraction",    "0.01", "--progenitor-rate", "0.6",
                                            "--simulations", "10",   "--likelihood-only"};
    struct refusal {
        std::vector<std::string> arguments;
        int exit_code;
        const char *message; // a part of the message on stderr
    };
    // Code 2 is for arguments that are wrong by themselves, 1 for a well-formed plan that cannot
    // be carried out. The latter are a design file that does not exist, a width of 1e-9, and power
    // 0.8 against 0.01: that is the true fraction itself, so there is no difference to detect and
    // no number of wells helps. Where truth is appended, it supplies valid values for the rest, so
    // that the case's own arguments are what is refused.
    const std::vector<refusal> cases = {
        {{"plan", "--fraction", "0.01", "--progenitor-rate", "0.6"}, 2, "needs the design"},
        {{"plan", "--run", "1:48", "--progenitor-rate", "0.6"}, 2, "--fraction"},
        {with({"plan", "--run", "1x48"}, truth), 2, "not GE:WELLS"},
        {with({"plan", "--run", "1:48", "--design", "x.csv"}, truth), 2, "excludes"},
        {with({"plan", "--run", "1:48", "--target-width", "0.1", "--power", "0.8"}, truth), 2,
         "excludes"},
        {with({"plan", "--run", "1:48", "--format", "xml"}, truth), 2, "--format"},
        {with({"plan", "--run", "1:48", "--level", "1"}, truth), 2, "--level"},
        {with({"plan", "--run", "1:48", "--power", "0.8"}, truth), 2, "--compare-to"},
        {with({"plan", "--run", "1:48", "--power", "0.8", "--compare-to", "0.01"}, truth), 1,
         "--compare-to"},
        {{"plan", "--run", "1:48", "--fraction", "1", "--progenitor-rate", "0.6"}, 2, "fraction"},
        {{"plan", "--run", "0:48", "--fraction", "0.01", "--progenitor-rate", "0.6"}, 2, "ge"},
        {{"plan", "--run", "1:48", "--fraction", "0.01", "--progenitor-rate", "0.6", "0.6", "0.6"},
         2,
         "progenitor-rate"},
        {with({"plan", "--design", "/nonexistent/design.csv"}, truth), 1, "design.csv"},
        {with({"plan", "--run", "1:48", "--target-width", "1e-9"}, truth), 1, "target"},
        // No value stands for "not given": -1 is refused like any other value out of range.
        {with({"plan", "--run", "1:48", "--target-width", "-1"}, truth), 2, "--target-width"},
        {with({"plan", "--run", "1:48", "--power", "-1", "--compare-to", "0.02"}, truth), 2,
         "--power"},
        {with({"plan", "--run", "1:48", "--compare-to", "-1"}, truth), 2, "--compare-to"},
        {with({"plan", "--run", "1:48", "--level", "1e-10"}, truth), 2, "--level"},
    };
    for (const refusal &c : cases) {
        const program_run run = run_mutfreq_args(c.arguments);
        // The cases have no names, so the command line itself is put together to identify the one
        // that failed.
        std::string shown;
        for (const std::string &a : c.arguments) {
            shown += a + " ";
        }
        EXPECT_EQ(run.exit_code, c.exit_code) << shown << "\n" << run.err;
        // A refusal must leave stdout empty, so a script reading the output never takes part of a
        // plan for a result.
        EXPECT_EQ(run.out, "") << shown;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << shown << "\n" << run.err;
    }
}

} // namespace
} // namespace mutfreq::test
