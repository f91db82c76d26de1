// Whole-program runs of `mutfreq analyse`: the classic format against mode 7 of the classic
// program under the same clock reading, every format against the others, the threads, and the
// errors with their exit codes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/capture.hpp"
#include "support/run_program.hpp"

namespace mutfreq::test {
namespace {

// Fields in order: 3 runs, 3 alleles, sizes 88 94 98, progenitors 94 98, then for each run its ge,
// its wells and one count per allele. The first run reads ge 0.75, 120 wells, counts 3, 66 and 88.
// There is no mode character, so the tests put "7" in front for the classic program, and no line
// end, so a test that joins records must add one.
const std::string EXAMPLE_RECORD =
    "3 3 88 94 98 94 98 0.75 120 3 66 88 0.75 120 5 60 55 0.75 88 3 63 88";

// A valid batch record: 1 to 6 runs, 1 to 6 alleles with distinct sizes, two progenitors among
// them (sometimes one size twice), counts drawn from the model with rates from rare to common.
std::string random_record(std::mt19937 &random) {
    // The generator comes in by reference and every draw below moves it on, so adding, removing or
    // reordering a draw changes the rest of this record and all records made after it.
    std::uniform_int_distribution<int> small(1, 6);
    const int runs = small(random);
    const int alleles = small(random);
    std::vector<int> sizes;
    for (int a = 0; a < alleles; ++a) {
        // Allele a gets 80 + 2a or 81 + 2a: 80 or 81, then 82 or 83, and so on. The ranges never
        // meet, so the sizes are distinct and already ascending.
        sizes.push_back(80 + 2 * a + static_cast<int>(random() % 2));
    }
    std::uniform_int_distribution<int> pick(0, alleles - 1);
    const int first = sizes[pick(random)];
    // A quarter of the draws force one size twice. The independent pick can also land on the first
    // size, and must do so when there is a single allele.
    const int second = random() % 4 == 0 ? first : sizes[pick(random)];
    std::vector<double> rates;
    for (int a = 0; a < alleles; ++a) {
        const int size = sizes[a];
        // Progenitor sizes get common rates from 0.2 to 1.0, the other sizes rare ones below 0.05,
        // so many mutant counts come out as zero or close to it.
        rates.push_back(size == first || size == second
                            ? std::uniform_real_distribution<double>(0.2, 1.0)(random)
                            : std::uniform_real_distribution<double>(0.0, 0.05)(random));
    }
    std::ostringstream record;
    record << runs << ' ' << alleles;
    for (const int size : sizes) {
        record << ' ' << size;
    }
    record << ' ' << first << ' ' << second;
    for (int r = 0; r < runs; ++r) {
        const double ge = std::uniform_real_distribution<double>(0.1, 2.0)(random);
        const int wells = std::uniform_int_distribution<int>(10, 120)(random);
        char ge_text[32];
        // The record carries ge rounded to four significant digits, while the counts below are
        // drawn with the unrounded value. That does no harm to the comparisons, since both
        // programs read the same text.
        std::snprintf(ge_text, sizeof ge_text, "%.4g", ge);
        record << "\n" << ge_text << ' ' << wells;
        for (int a = 0; a < alleles; ++a) {
            // A well shows the allele when it holds at least one molecule of it. With a Poisson
            // mean of rate x 2 x ge that has probability 1 - exp(-mean): rate 0.5 and ge 1 give a
            // mean of 1 and p = 0.632. The binomial draw then stays between 0 and the number of
            // wells.
            const double p = 1 - std::exp(-rates[a] * 2 * ge);
            record << ' ' << std::binomial_distribution<int>(wells, p)(random);
        }
    }
    // The closing line end lets callers join records into one input by plain concatenation.
    return record.str() + "\n";
}

// A file in a fresh directory of its own, removed with it.
struct scratch_directory {
    std::string path;
    scratch_directory() {
        // mkdtemp writes the unique suffix over the six X's in place, so this has to be a writable
        // array and not a pointer to a literal.
        char name[] = "/tmp/mutfreq_analyse_XXXXXX";
        path = mkdtemp(name);
    }
    // Removes the directory with everything in it, including files the program under test wrote
    // there, such as out.tsv. The path is the fixed prefix plus mkdtemp's suffix, so it holds no
    // quote that could end the quoting early.
    ~scratch_directory() { std::system(("rm -rf '" + path + "'").c_str()); }
    std::string write(const std::string &name, const std::string &text) const {
        // The stream is a temporary that dies at the end of this statement, so the text is flushed
        // and the file closed before the returned path reaches the program.
        std::ofstream(path + "/" + name, std::ios::binary) << text;
        return path + "/" + name;
    }
    std::string read(const std::string &name) const {
        // A file that cannot be opened reads as an empty string here, the same as an empty file.
        // Use exists() where the difference matters.
        std::ifstream file(path + "/" + name, std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }
    bool exists(const std::string &name) const {
        return access((path + "/" + name).c_str(), F_OK) == 0;
    }
};

TEST(AnalyseProgram, ClassicFormatIsModeSevenByteForByte) {
    // The fixed seed gives the same records on every run with a given standard library. The
    // distributions are not specified bit for bit, so another library may draw other records, and
    // nothing below relies on particular ones.
    std::mt19937 random(20240611);
    for (int i = 0; i < 20; ++i) {
        const std::string record = random_record(random);
        // One number plays two parts: the clock reading of the classic program and the --seed of
        // analyse. The outputs can agree only if both start their random draws from it in the same
        // way.
        const long reading = static_cast<long>(random() % 2000000);
        const outcome classic = run_mutfreq("7" + record, reading);
        const program_run analysed = run_mutfreq_args(
            {"analyse", "--format", "classic", "--seed", std::to_string(reading), "-q", "-"},
            record);
        // A random record may be one the classic program fails on. Then analyse must fail too,
        // with exit code 1 and nothing on standard output; the wording of its error is left open.
        if (classic.exit_code == 0) {
            EXPECT_EQ(analysed.exit_code, 0) << record << analysed.err;
            EXPECT_EQ(analysed.out, classic.output) << record << "clock " << reading;
            // With -q a successful run leaves standard error empty; the next test, run without it,
            // expects the seed line there.
            EXPECT_EQ(analysed.err, "");
        } else {
            EXPECT_EQ(analysed.exit_code, 1) << record;
            EXPECT_EQ(analysed.out, "") << record;
        }
    }
}

// Every subject is seeded afresh: three records in one input give the three reports mode 7 gives
// for each alone, each after a line naming its record, and the default seed is the clock reading
// 12345.
TEST(AnalyseProgram, EachSubjectSeededAfreshWithTheDefaultSeed) {
    std::mt19937 random(7);
    std::string input;
    std::string expected;
    for (int i = 0; i < 3; ++i) {
        // The middle record is the fixed example, which needs its line end added so that the third
        // record does not run into its last count.
        const std::string record = i == 1 ? EXAMPLE_RECORD + "\n" : random_record(random);
        input += record;
        // Each expected report comes from a classic run of its own with reading 12345. If analyse
        // carried its random state from one subject to the next, the second and third reports
        // would differ from these.
        const outcome classic = run_mutfreq("7" + record, 12345);
        ASSERT_EQ(classic.exit_code, 0) << record;
        // Records without a name are numbered from 1 in input order, so i = 0 is headed "subject
        // record1".
        expected += "subject record" + std::to_string(i + 1) + "\n" + classic.output;
    }
    const program_run analysed = run_mutfreq_args({"analyse", "--format", "classic", "-"}, input);
    EXPECT_EQ(analysed.exit_code, 0);
    EXPECT_EQ(analysed.out, expected);
    EXPECT_EQ(analysed.err, "mutfreq: seed 12345, 1000 bootstrap replicates\n");
}

// The numbers mode 7 prints, rounded as it prints them, from the JSON of the same seed.
TEST(AnalyseProgram, JsonAgreesWithModeSeven) {
    for (const long seed : {0L, 99L, 12345L}) {
        const outcome classic = run_mutfreq("7" + EXAMPLE_RECORD, seed);
        const program_run analysed = run_mutfreq_args(
            {"analyse", "--format", "json", "--seed", std::to_string(seed), "-"}, EXAMPLE_RECORD);
        ASSERT_EQ(analysed.exit_code, 0) << analysed.err;
        // The JSON output is an array with one object per subject. at() throws when there is no
        // first element, which fails the test with a message.
        const nlohmann::json subject = nlohmann::json::parse(analysed.out).at(0);
        // Four decimals, as the classic report prints d0, 1/d0, the ge of the runs and the
        // interval ends. The JSON numbers are not rounded to that, so the rounding has to happen
        // here.
        const auto f4 = [](const nlohmann::json &value) {
            char text[32];
            std::snprintf(text, sizeof text, "%.4f", value.get<double>());
            return std::string(text);
        };
        // Six decimals, used by the classic report only for the arcsine estimate and its standard
        // error.
        const auto f6 = [](const nlohmann::json &value) {
            char text[32];
            std::snprintf(text, sizeof text, "%f", value.get<double>());
            return std::string(text);
        };
        const nlohmann::json &d0 = subject["d0"];
        const nlohmann::json &rate = subject["total_rate"];
        const nlohmann::json &mf = subject["mutant_fraction"];
        // Rebuilds the complete output of mode 7, progress lines included, so that one string
        // comparison covers it. The text, "bootsrap" among it, must match what the classic program
        // prints, character for character.
        std::string report = "generating  set\n.........done\ndoing bootstrap: \n\n";
        report += "d0 = " + f4(d0["estimate"]) + "\n95% CI (" + f4(d0["bootstrap_interval"][0]) +
                  "," + f4(d0["bootstrap_interval"][1]) + ")\n";
        report += "1/d0 = " + f4(rate["estimate"]) + "\n95% CI (" +
                  f4(rate["bootstrap_interval"][0]) + "," + f4(rate["bootstrap_interval"][1]) +
                  ")\n";
        // The example has three runs. The classic report numbers them from 0, unlike the text
        // format, which starts at 1.
        for (int r = 0; r < 3; ++r) {
            report += "estimated ge for run " + std::to_string(r) + " = " +
                      f4(subject["runs"][r]["estimated_ge"]) + "\n";
        }
        report += "******************************\nMutant Frequency\nestimate: " + f6(mf["asin"]) +
                  "\nCI(" + f4(mf["asin_bootstrap_interval"][0]) + "," +
                  f4(mf["asin_bootstrap_interval"][1]) +
                  ")\nbootsrap SE: " + f6(mf["asin_bootstrap_se"]) + "\n";
        EXPECT_EQ(report, classic.output) << "seed " << seed;
        EXPECT_EQ(subject["seed"], seed);
        EXPECT_EQ(subject["replicates"], 1000);
        // The classic report shows only the arcsine of the mutant fraction, so the plain estimate
        // has no printed counterpart and is tied to it here: asin(0.0161594) = 0.0161601 for the
        // example.
        EXPECT_NEAR(std::asin(mf["estimate"].get<double>()), mf["asin"].get<double>(), 1e-15);
    }
}

// The same numbers in every format, whatever the number of threads and the order of the subjects.
TEST(AnalyseProgram, FormatsThreadsAndOrderAgree) {
    std::mt19937 random(99);
    std::vector<std::string> records;
    for (int i = 0; i < 6; ++i) {
        records.push_back(random_record(random));
    }
    std::string forward;
    std::string backward;
    // Builds the same six records in both orders: for i = 0, forward takes records[0] and backward
    // takes records[5].
    for (std::size_t i = 0; i < records.size(); ++i) {
        forward += records[i];
        backward += records[records.size() - 1 - i];
    }
    // Compares the raw text for one and two threads, so the order of the subjects in the output
    // must not depend on which thread finishes first.
    for (const char *format : {"text", "tsv", "csv", "json", "classic"}) {
        const program_run one =
            run_mutfreq_args({"analyse", "--threads", "1", "--format", format, "-q", "-"}, forward);
        const program_run two =
            run_mutfreq_args({"analyse", "--threads", "2", "--format", format, "-q", "-"}, forward);
        EXPECT_EQ(one.exit_code, 0) << format << one.err;
        EXPECT_EQ(one.out, two.out) << format;
    }

    // Runs with the default seed, so two calls differ only in the order of their records. The 300
    // replicates also let the test see that --replicates overrides the default of 1000.
    const auto json_of = [](const std::string &input) {
        return nlohmann::json::parse(
            run_mutfreq_args({"analyse", "--format", "json", "--replicates", "300", "-"}, input)
                .out);
    };
    nlohmann::json ahead = json_of(forward);
    nlohmann::json behind = json_of(backward);
    // Stops before ahead[i] could be read past the end when a subject is absent.
    ASSERT_EQ(ahead.size(), records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        // Only the names (record1, record2, ... in input order) differ.
        nlohmann::json a = ahead[i];
        // Subject i of the forward input is subject 5 - i of the backward one. The two can be
        // equal only if a subject's draws do not depend on its position.
        nlohmann::json b = behind[records.size() - 1 - i];
        a.erase("subject");
        b.erase("subject");
        EXPECT_EQ(a, b) << "subject " << i;
        EXPECT_EQ(ahead[i]["replicates"], 300);
    }

    // TSV and CSV carry the JSON's numbers, to the last bit.
    const program_run tsv =
        run_mutfreq_args({"analyse", "--format", "tsv", "--replicates", "300", "-"}, forward);
    const program_run csv =
        run_mutfreq_args({"analyse", "--format", "csv", "--replicates", "300", "-"}, forward);
    const std::vector<std::string> tsv_lines = lines_of(tsv.out);
    const std::vector<std::string> csv_lines = lines_of(csv.out);
    // One heading line, then one line per subject, which is why subject i is read from line i + 1
    // below.
    ASSERT_EQ(tsv_lines.size(), records.size() + 1);
    for (std::size_t i = 0; i < records.size(); ++i) {
        std::vector<std::string> fields;
        std::istringstream line(tsv_lines[i + 1]);
        // getline yields no last field when a line ends in a tab, so a trailing empty column would
        // not be counted. The check for 19 fields keeps the indices below, up to 15, within range.
        for (std::string field; std::getline(line, field, '\t');) {
            fields.push_back(field);
        }
        ASSERT_GE(fields.size(), 19u);
        const nlohmann::json &s = ahead[i];
        // A null in the JSON must be written as NA. Other values are compared exactly after stod,
        // which holds only if the table prints enough digits to give back the same double.
        const auto same = [](const std::string &field, const nlohmann::json &value) {
            return value.is_null() ? field == "NA" : std::stod(field) == value.get<double>();
        };
        EXPECT_EQ(fields[0], s["subject"]);
        EXPECT_TRUE(same(fields[5], s["total_rate"]["estimate"])) << fields[5];
        EXPECT_TRUE(same(fields[6], s["total_rate"]["bootstrap_se"])) << fields[6];
        EXPECT_TRUE(same(fields[9], s["d0"]["estimate"])) << fields[9];
        EXPECT_TRUE(same(fields[13], s["mutant_fraction"]["estimate"])) << fields[13];
        EXPECT_TRUE(same(fields[15], s["mutant_fraction"]["asin_bootstrap_se"])) << fields[15];
        std::string tsv_as_csv = tsv_lines[i + 1];
        for (char &c : tsv_as_csv) {
            // Turning tabs into commas gives the CSV line only where no field is quoted, hence the
            // comparison is limited to subjects without warnings.
            c = c == '\t' ? ',' : c;
        }
        // No field here needs quoting but the warnings, which hold commas.
        if (s["warnings"].empty()) {
            EXPECT_EQ(csv_lines[i + 1], tsv_as_csv);
        }
    }
}

// The built-in example as a wide table, a long table and a classic record: the same output in
// every format but for the name (the record is named record1).
TEST(AnalyseProgram, ThreeLayoutsGiveTheSameOutput) {
    const std::string examples = EXAMPLES_DIR;
    for (const char *format : {"text", "tsv", "csv", "json", "classic"}) {
        std::vector<std::string> outputs;
        for (const char *file : {"example_wide.csv", "example_long.tsv", "example_classic.txt"}) {
            const program_run run =
                run_mutfreq_args({"analyse", "--format", format, examples + "/" + file});
            EXPECT_EQ(run.exit_code, 0) << file << run.err;
            std::string out = run.out;
            // Both names have seven characters, so the aligned columns of the text format keep
            // their widths. The loop ends because the replacement does not contain the text
            // searched for.
            for (std::size_t at; (at = out.find("record1")) != std::string::npos;) {
                out.replace(at, 7, "example");
            }
            outputs.push_back(out);
        }
        // Without this, three empty outputs would pass as equal.
        EXPECT_NE(outputs[0], "");
        EXPECT_EQ(outputs[0], outputs[1]) << format;
        EXPECT_EQ(outputs[0], outputs[2]) << format;
    }
}

// Names read from a table come back whole from each format. (A name with a control character,
// a tab or a line end among them, is refused where it is read.)
TEST(AnalyseProgram, AwkwardNamesRoundTripThroughTheProgram) {
    // The names cover a comma, double quotes, a semicolon, the TSV escape character, a letter
    // outside ASCII, and repeated and trailing blanks that a reader might trim or merge.
    const std::vector<std::string> names = {"a,b",         "say \"hi\"",  "semi;colon",
                                            "back\\slash", "M\u00fcller", "two  blanks "};
    std::string table = "subject,progenitors,ge,wells,88,94,98\n";
    for (const std::string &name : names) {
        // Holds the opening quote and the name with its inner quotes doubled. The closing quote is
        // added where the string is used, so say "hi" enters the table as "say ""hi""".
        std::string quoted = "\"";
        for (const char c : name) {
            quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
        }
        // Two rows under one name are two runs of one subject, so six names give six subjects from
        // twelve rows.
        table += quoted + "\",94/98,0.75,120,3,66,88\n" + quoted + "\",94/98,0.75,88,3,63,80\n";
    }
    const program_run json = run_mutfreq_args({"analyse", "--format", "json", "-"}, table);
    ASSERT_EQ(json.exit_code, 0) << json.err;
    const nlohmann::json parsed = nlohmann::json::parse(json.out);
    ASSERT_EQ(parsed.size(), names.size());
    const program_run tsv = run_mutfreq_args({"analyse", "--format", "tsv", "-"}, table);
    const std::vector<std::string> tsv_lines = lines_of(tsv.out);
    ASSERT_EQ(tsv_lines.size(), names.size() + 1);
    const program_run csv =
        run_mutfreq_args({"analyse", "--format", "csv", "--alleles", "-"}, table);
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(parsed[i]["subject"], names[i]);
        // The first tab ends the name, because a tab inside a name would have to appear escaped.
        std::string first_field = tsv_lines[i + 1].substr(0, tsv_lines[i + 1].find('\t'));
        std::string unescaped;
        for (std::size_t k = 0; k < first_field.size(); ++k) {
            // Undoes the TSV escapes: a backslash before t, n or r stands for the control
            // character, and before another character for that character itself, so two
            // backslashes become one. The extra ++k steps over the escaped character.
            if (first_field[k] == '\\') {
                const char next = first_field[++k];
                unescaped += next == 't' ? '\t' : next == 'n' ? '\n' : next == 'r' ? '\r' : next;
            } else {
                unescaped += first_field[k];
            }
        }
        EXPECT_EQ(unescaped, names[i]);
        // In the CSV a line starts with the name, quoted as RFC 4180 where it must be.
        std::string quoted = "\"";
        for (const char c : names[i]) {
            quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
        }
        // Only "a,b" and the name with double quotes need quoting. The semicolon, the backslash
        // and the trailing blank must appear bare.
        const bool needs_quotes = names[i].find_first_of(",\"\r\n") != std::string::npos;
        // The line end in front anchors the match to the start of a line, and ",12345," is the
        // default seed in the column after the name. Together they rule out a match on part of a
        // longer name.
        EXPECT_NE(csv.out.find("\n" + (needs_quotes ? quoted + "\"" : names[i]) + ",12345,"),
                  std::string::npos)
            << names[i];
    }
}

TEST(AnalyseProgram, TextOfTheExample) {
    const program_run run = run_mutfreq_args({"analyse", "-"}, EXAMPLE_RECORD);
    // Several figures can be checked by hand. Wells: 120 + 120 + 88 = 328; ge screened: 328 x 0.75
    // = 246; mutant observations: 3 + 5 + 3 = 11. The three rates add up to 1.4073, and 0.75 times
    // that is the estimated ge 1.05548. The mutant fraction is 0.0227412 / 1.4073 = 0.01616;
    // within the lineage of 94 it is 0.0227412 / (0.0227412 + 0.57236) = 0.0382, and times -6
    // repeats that gives the mean change -0.2293.
    const std::string expected =
        "subject          record1\n"
        "seed             12345\n"
        "replicates       1000\n"
        "design           3 runs, 328 wells, 3 alleles kept\n"
        "screened         ge 246, 11 mutant observations, progenitors 94 98\n"
        "level            95% (of every interval)\n"
        "  run  ge    wells  estimated ge  likelihood interval\n"
        "  1    0.75  120    1.05548       0.954159 to 1.16459\n"
        "  2    0.75  120    1.05548       0.954159 to 1.16459\n"
        "  3    0.75  88     1.05548       0.954159 to 1.16459\n"
        "  allele  kind        seen per run  rate       likelihood interval     fit of the "
        "single-hit model\n"
        "  88      mutant      3 5 3         0.0227412  0.0118083 to 0.0389493  deviance 0.5237, "
        "2 df, p 0.77\n"
        "  94      progenitor  66 60 63      0.57236    0.492519 to 0.660946    deviance 10.51, 2 "
        "df, p 0.00522\n"
        "  98      progenitor  88 55 88      0.812202   0.706431 to 0.929381    deviance 93.63, 2 "
        "df, p 4.67e-21\n"
        "1/d0             1.4073  (bootstrap SE 0.0677612; 95% interval 1.27449 to 1.54011)\n"
        "  likelihood     1.27221 to 1.55279\n"
        "d0               0.710579  (bootstrap SE 0.0342142; 95% interval 0.649303 to 0.784626)\n"
        "  likelihood     0.644003 to 0.786033\n"
        "mutant fraction  0.0161594  (bootstrap 95% interval 0.00707187 to 0.0252457)\n"
        "  arcsine scale  0.0161601  (bootstrap SE 0.00463693; 95% interval 0.00707193 to "
        "0.0252484)\n"
        "  likelihood     0.0161594  (95% interval 0.00839843 to 0.0276367)\n"
        "  defined as     sum of the mutant alleles' rates / total rate 1/d0\n"
        "  to report      the likelihood line (it keeps its level with few or no mutant wells; the "
        "bootstrap does not)\n"
        "unseen mutants   pooled rate 0 to 0.00749772\n"
        // The spectrum, in repeats of 1 bp by default: 88 is a 6 bp contraction of 94.
        "spectrum         repeat unit 1 bp; 95% likelihood intervals\n"
        "  mutant  lineage  change (bp)  change (repeats)  direction    rate       interval\n"
        "  88      94       -6           -6                contraction  0.0227412  0.0118083 to "
        "0.0389493\n"
        "  lineage of             94                                  98                   whole "
        "subject\n"
        "  mutant fraction        0.0382141 (0.0199262 to 0.0650247)  0 (0 to 0.00922906)  -\n"
        "  expansion fraction     0 (0 to 0.0125639)                  0 (0 to 0.00922906)  0 (0 to "
        "0.00532467)\n"
        "  contraction fraction   0.0382141 (0.0199262 to 0.0650247)  0 (0 to 0.00922906)  "
        "0.0161594 (0.00839843 to 0.0276367)\n"
        "  expansion share        0 (0 to 0.281465)                   NA (0 to 1)          -\n"
        "  mean change (repeats)  -0.229284 (-0.390148 to -0.119557)  0 (no interval)      -\n"
        "    expansion part       0 (no interval)                     0 (no interval)      -\n"
        "    contraction part     -0.229284 (-0.390148 to -0.119557)  0 (no interval)      -\n"
        "  largest expansion      none seen                           none seen            -\n"
        "  largest contraction    -6 (size 88)                        none seen            -\n"
        "note             mean change: the rate-weighted mean change in repeats of the lineage's "
        "molecules, i.e. the instability index of Lee et al. (2010) with molecule rates in place "
        "of peak heights, over the sizes seen; its expansion and contraction parts add up to it\n"
        "note             unseen mutants: their pooled rate may hold expansions and contractions "
        "of either lineage; it raises the upper ends of the fractions and widens the expansion "
        "share, and does not enter the mean changes (an unseen size has no change)\n"
        "warning          allele 94: the single-hit model fits its runs poorly (deviance 10.5 on 2 "
        "df, p 0.00522): look for a run whose ge was entered wrongly or whose PCR failed\n"
        "warning          allele 98 was seen in every well of run 3: there the data bound its rate "
        "from below only\n"
        "warning          allele 98: the single-hit model fits its runs poorly (deviance 93.6 on 2 "
        "df, p 4.67e-21): look for a run whose ge was entered wrongly or whose PCR failed\n";
    EXPECT_EQ(run.exit_code, 0);
    // Compares the whole report, so column widths and wording count as much as the numbers. The
    // bootstrap interval of 1/d0 is 1.4073 -/+ 1.96 x 0.0677612, and that of d0 holds the
    // reciprocals of its ends in reverse order: 1 / 1.54011 = 0.6493 and 1 / 1.27449 = 0.7846.
    EXPECT_EQ(run.out, expected);
    // No -q is given, yet standard error stays empty: the text report states the seed and the
    // replicates itself.
    EXPECT_EQ(run.err, "");
}

TEST(AnalyseProgram, OutputFileIsWrittenWholeOrLeftAlone) {
    const scratch_directory directory;
    const std::string good = directory.write("good.txt", EXAMPLE_RECORD);
    // A ge so small that the rate search starts beyond its bound: the analysis fails.
    const std::string bad = directory.write(
        "bad.txt", EXAMPLE_RECORD + "\n1 2 88 94 94 94 1e-300 10 1 5\n" + EXAMPLE_RECORD + "\n");

    // out.tsv is a relative name, resolved in the scratch directory passed as the last argument.
    // The file written here is also the old content that the failing runs below must leave
    // untouched.
    const program_run written = run_mutfreq_args(
        {"analyse", "--format", "tsv", "-o", "out.tsv", good}, "", 0, directory.path);
    EXPECT_EQ(written.exit_code, 0) << written.err;
    EXPECT_EQ(written.out, "");
    EXPECT_EQ(directory.read("out.tsv"),
              run_mutfreq_args({"analyse", "--format", "tsv", good}).out);

    // The second of three records fails, with good ones on both sides, so a program that wrote
    // reports as they were finished would already have replaced part of out.tsv. These runs also
    // use the default format, so an overwrite would show against the old TSV.
    for (const char *threads : {"1", "2"}) {
        const program_run failed = run_mutfreq_args(
            {"analyse", "--threads", threads, "-o", "out.tsv", bad}, "", 0, directory.path);
        EXPECT_EQ(failed.exit_code, 1);
        EXPECT_EQ(failed.out, "");
        // Exactly one line of error, with either number of threads, and it names the failing
        // record.
        EXPECT_EQ(lines_of(failed.err).size(), 1u) << failed.err;
        EXPECT_EQ(failed.err.rfind("mutfreq: subject record2: ", 0), 0u) << failed.err;
        EXPECT_EQ(directory.read("out.tsv"),
                  run_mutfreq_args({"analyse", "--format", "tsv", good}).out);
        // Standard output follows the same rule: the report of record1 must not appear when
        // record2 fails, so output has to wait until all subjects are done.
        const program_run to_stdout = run_mutfreq_args({"analyse", "--threads", threads, bad});
        EXPECT_EQ(to_stdout.exit_code, 1);
        EXPECT_EQ(to_stdout.out, "");
        EXPECT_EQ(to_stdout.err, failed.err);
    }
    const program_run not_created =
        run_mutfreq_args({"analyse", "-o", "new.txt", bad}, "", 0, directory.path);
    EXPECT_EQ(not_created.exit_code, 1);
    // When the target did not exist before, a failed run must not leave an empty or partial file
    // under its name.
    EXPECT_FALSE(directory.exists("new.txt"));

    // The input is good here, so the failure can come only from the missing directory of the
    // target. It counts as a run error, exit code 1, not as wrong usage.
    const program_run no_directory =
        run_mutfreq_args({"analyse", "-o", directory.path + "/none/out.txt", good});
    EXPECT_EQ(no_directory.exit_code, 1);
    EXPECT_EQ(
        no_directory.err.rfind("mutfreq: cannot write " + directory.path + "/none/out.txt: ", 0),
        0u)
        << no_directory.err;
}

TEST(AnalyseProgram, ExitCodesOfTheCommandLine) {
    const program_run help = run_mutfreq_args({"--help"});
    EXPECT_EQ(help.exit_code, 0);
    // rfind with position 0 can match only at the start, so this and the similar checks below test
    // a prefix and leave the rest of the text free.
    EXPECT_EQ(help.out.rfind("Examples:\n", 0), 0u);
    EXPECT_EQ(help.err, "");
    const program_run version = run_mutfreq_args({"--version"});
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_EQ(version.out.rfind("mutfreq ", 0), 0u);

    // An unknown option, an unknown command, no input named, a seed that is not a number, and an
    // unknown option after the other spelling of the command.
    const std::vector<std::vector<std::string>> usage = {
        {"--bogus"}, {"foo"}, {"analyse"}, {"analyse", "--seed", "x", "-"}, {"analyze", "-x", "-"}};
    for (const auto &arguments : usage) {
        // A valid record waits on standard input, so exit code 2 has to come from the arguments
        // and not from the data.
        const program_run run = run_mutfreq_args(arguments, EXAMPLE_RECORD);
        EXPECT_EQ(run.exit_code, 2) << arguments[0];
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.rfind("mutfreq: ", 0), 0u) << run.err;
    }

    // The command line is well formed and only the file is absent, hence exit code 1 and not 2.
    // The message starts with the path of the input, not with the program name as the usage errors
    // do.
    const program_run missing = run_mutfreq_args({"analyse", "/nonexistent/counts.csv"});
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err.rfind("/nonexistent/counts.csv:", 0), 0u) << missing.err;
}

} // namespace
} // namespace mutfreq::test
