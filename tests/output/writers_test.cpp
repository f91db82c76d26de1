/*
 * Checks the text that format_delimited, format_json, format_text and format_classic make of
 * hand-built results, mostly against strings written out in full. The figures in sample and
 * sample_with_spectrum are set by hand, so one changed there has to be changed in the TSV, CSV,
 * JSON and text expectations too. tsv_fields and csv_records read the tables back without the
 * program's own reader, so the round-trip test can compare a name with what it was before escaping
 * or quoting.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "output/writers.hpp"
#include "support/capture.hpp"

namespace mutfreq::test {
namespace {

// Two runs, a mutant and a progenitor, numbers exact in binary so their shortest decimals are
// known; the d0 interval lacks its upper end and the second allele its rate.
subject_result sample(const std::string &name) {
    subject_result result;
    result.subject = name;
    result.seed = 7;
    result.replicates = 200;
    // A run's numbers are written as ge, wells and estimated ge. The totals stored further down
    // have to agree with them: 96 + 48 = 144 wells, and 0.75 * 96 + 1.5 * 48 = 72 + 72 = 144 for
    // ge_screened.
    result.runs = {{0.75, 96, 1.5}, {1.5, 48, 3}};
    // One count per run, in the order of runs: 88 was seen in 3 of 96 wells and in 0 of 48, which
    // makes the 3 mutant observations below.
    result.alleles = {{88, false, {3, 0}, 0.125, std::nullopt},
                      {94, true, {40, 30}, std::nullopt, std::nullopt}};
    result.dropped_alleles = {90};
    result.total_rate = {2, 0.25, interval::of(1.5, 2.5)};
    // The missing upper end comes out as NA in the tables and the text and as null in JSON, while
    // the known lower end is still written.
    result.d0 = {0.5, 0.0625, interval{interval_end::of(0.375), interval_end::unknown()}};
    result.mutant_fraction = {0.0625, 0.0625, 0.015625, interval::of(0.03125, 0.09375),
                              interval::of(0.03125, 0.09375)};
    // A finding keeps its cause and the figure's name apart; the writers' output has the sentence
    // made of both. Two findings show how a list is joined: by "; " in a table cell, as an array
    // in JSON, on a line each in the text.
    result.findings = {finding{finding_kind::warning,
                               finding_cause::not_finite,
                               0,
                               "the first figure",
                               "",
                               "",
                               {},
                               {}},
                       finding{finding_kind::warning,
                               finding_cause::not_finite,
                               0,
                               "the second figure",
                               "",
                               "",
                               {},
                               {}}};
    result.progenitors = {94};
    result.total_wells = 144;
    result.ge_screened = 144;
    result.mutant_observations = 3;
    return result;
}

// The sample with a spectrum at 2 bp per repeat and a stutter window of -1 repeats: one lineage
// (94), mutant 88 a 3-repeat contraction; a share without an estimate, a part without an interval,
// an end the likelihood does not bound.
subject_result sample_with_spectrum(const std::string &name) {
    subject_result result = sample(name);
    inference::spectrum_results s;
    s.settings.repeat_unit = 2;
    s.settings.stutter = inference::stutter_window{-1, -1};
    const interval low = interval::of(0.03125, 0.125);
    inference::lineage_spectrum l;
    l.progenitor = 94;
    l.fraction = {0.0625, low};
    l.expansion_fraction = {0.0, interval::of(0, 0.25)};
    l.contraction_fraction = {0.0625, low};
    l.expansion_share = {std::nullopt, interval::of(0, 1)};
    // These are -3 repeats times the fraction and its interval: -3 * 0.0625 = -0.1875. The minus
    // sign swaps the ends, so -3 * 0.125 = -0.375 is the lower one.
    l.mean_change = {-0.1875, interval::of(-0.375, -0.09375)};
    l.expansion_change = {0.0, std::nullopt};
    l.contraction_change = l.mean_change;
    l.largest_contraction = inference::largest_change{-3, 88};
    s.lineages = {l};
    s.expansion_fraction = {0.0, interval::of(0, 0.25)};
    // An infinite end differs from an unknown one in the tables, Inf against NA, but both become
    // null in JSON, which has no infinity.
    s.contraction_fraction = {0.0625, interval::of(0.03125, INFINITY)};
    inference::spectrum_allele a;
    a.size = 88;
    // An index into s.lineages, not a size: the outputs show the progenitor of that lineage, 94,
    // in its place.
    a.lineage = 0;
    // 88 - 94 = -6 bp, which at 2 bp per repeat is -3 repeats.
    a.change_bp = -6;
    a.change_repeats = -3;
    a.direction = inference::change_direction::contraction;
    a.rate = {0.125, interval::of(0.0625, 0.25)};
    // Allele 94 gets no entry of its own, yet its CSV row is still expected to hold lineage 94,
    // changes of 0 and the direction progenitor.
    s.alleles = {a};
    result.spectrum = s;
    return result;
}

// Splits a TSV line and undoes its escapes.
std::vector<std::string> tsv_fields(const std::string &line) {
    // Starting with one empty field makes the count one more than the number of tabs, so empty
    // cells at the end of a line are counted too.
    std::vector<std::string> fields(1);
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\t') {
            fields.emplace_back();
        } else if (line[i] == '\\' && i + 1 < line.size()) {
            // Stepping past the escaped character keeps it from being read again: backslash,
            // backslash, t gives a backslash and a plain t, not a tab. A character other than t, n
            // or r stands for itself, which covers the escaped backslash.
            const char next = line[++i];
            fields.back() += next == 't' ? '\t' : next == 'n' ? '\n' : next == 'r' ? '\r' : next;
        } else {
            fields.back() += line[i];
        }
    }
    return fields;
}

// Reads CSV records as RFC 4180 has them (quoted fields may hold separators and line ends).
std::vector<std::vector<std::string>> csv_records(const std::string &text) {
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // The doubled quote has to be tested before the closing one, or a quote inside a
            // quoted field would end that field early.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                fields.back() += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                fields.back() += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.emplace_back();
        } else if (c == '\n') {
            // A record is kept only at a line end outside quotes, so the record counts in the
            // tests also need the last row to be ended.
            records.push_back(fields);
            fields.assign(1, "");
        } else {
            fields.back() += c;
        }
    }
    return records;
}

TEST(Writers, TsvOneRowPerSubject) {
    // Builds the 24 column names of one lineage: the progenitor, seven figures with a lower and an
    // upper end (7 * 3 = 21) and the two largest changes.
    const auto lineage = [](const std::string &prefix) {
        std::string columns = "\t" + prefix + "progenitor";
        for (const char *figure :
             {"fraction", "expansion_fraction", "contraction_fraction", "expansion_share",
              "mean_change", "expansion_change", "contraction_change"}) {
            columns += "\t" + prefix + figure + "\t" + prefix + figure + "_lower\t" + prefix +
                       figure + "_upper";
        }
        return columns + "\t" + prefix + "largest_expansion\t" + prefix + "largest_contraction";
    };
    const std::string expected =
        "subject\tseed\treplicates\truns\talleles\ttotal_rate\ttotal_rate_se\ttotal_rate_lower\t"
        "total_rate_upper\td0\td0_se\td0_lower\td0_upper\tmutant_fraction\tmutant_fraction_asin\t"
        "mutant_fraction_asin_se\tmutant_fraction_asin_lower\tmutant_fraction_asin_upper\t"
        "estimated_ge\twarnings\tlevel\ttotal_rate_likelihood_lower\ttotal_rate_likelihood_upper\t"
        "d0_likelihood_lower\td0_likelihood_upper\tmutant_fraction_likelihood_estimate\t"
        "mutant_fraction_likelihood_lower\tmutant_fraction_likelihood_upper\t"
        "estimated_ge_likelihood_lower\testimated_ge_likelihood_upper\tunseen_mutant_sizes\t"
        "unseen_rate_likelihood_upper\tmutant_fraction_lower\tmutant_fraction_upper\t"
        "mutant_fraction_likelihood_bound_only\tprogenitors\ttotal_wells\tge_screened\t"
        "mutant_observations"
        // The spectrum's columns, after all the others.
        "\trepeat_unit\tstutter_window\tspectrum_expansion_fraction\t"
        "spectrum_expansion_fraction_lower\tspectrum_expansion_fraction_upper\t"
        "spectrum_contraction_fraction\tspectrum_contraction_fraction_lower\t"
        "spectrum_contraction_fraction_upper" +
        lineage("lineage1_") + lineage("lineage2_") + "\tstutter_sizes\tequidistant_sizes\n";
    // The cells after the name, the same for both subjects. The 12 NA in a row run from level to
    // unseen_rate_likelihood_upper, as sample sets no likelihood figures.
    const std::string cells =
        "\t7\t200\t2\t2\t2\t0.25\t1.5\t2.5\t0.5\t0.0625\t0.375\tNA\t0.0625\t"
        "0.0625\t0.015625\t0.03125\t0.09375\t1.5;3\tthe first figure is not a "
        "finite number; the second figure is not a finite "
        "number\tNA\tNA\tNA\tNA\tNA\tNA\tNA\tNA\tNA\tNA\tNA\tNA"
        "\t0.03125\t0.09375\tNA\t94\t144\t144\t3";
    std::string no_spectrum;
    // 2 cells for the unit and window, 6 for the two overall fractions with their ends, 24 for
    // each of two lineages and 2 for the closing lists: 58.
    for (int k = 0; k < 2 + 6 + 2 * 24 + 2; ++k) {
        no_spectrum += "\tNA";
    }
    // One lineage: the second is NA; 88 is no stutter, and none is equidistant.
    const std::string spectrum = "\t2\t-1:-1\t0\t0\t0.25\t0.0625\t0.03125\tInf"
                                 "\t94\t0.0625\t0.03125\t0.125\t0\t0\t0.25\t0.0625\t0.03125\t0.125"
                                 "\tNA\t0\t1\t-0.1875\t-0.375\t-0.09375\t0\tNA\tNA"
                                 "\t-0.1875\t-0.375\t-0.09375\tNA\t-3" +
                                 no_spectrum.substr(0, 24 * 3) + "\t\t";
    EXPECT_EQ(format_delimited({sample("s1"), sample_with_spectrum("s2")}, '\t', false),
              expected + "s1" + cells + no_spectrum + "\n" + "s2" + cells + spectrum + "\n");
}

TEST(Writers, CsvOneRowPerAllele) {
    // The rate_likelihood columns stay NA for s2 although its spectrum gives 88 a rate interval;
    // that one is expected in the JSON spectrum object instead. Lists in a cell are joined by
    // semicolons, so they need no quotes between commas.
    const std::string expected = "subject,seed,replicates,allele,progenitor,seen,wells,rate,"
                                 "rate_likelihood_lower,rate_likelihood_upper,gof_deviance,gof_df,"
                                 "gof_p,level,lineage,change_bp,change_repeats,direction,stutter\n"
                                 "s1,7,200,88,no,3;0,96;48,0.125,NA,NA,NA,NA,NA,NA,NA,NA,NA,NA,NA\n"
                                 "s1,7,200,94,yes,40;30,96;48,NA,NA,NA,NA,NA,NA,NA,NA,NA,NA,NA,NA\n"
                                 "s2,7,200,88,no,3;0,96;48,0.125,NA,NA,NA,NA,NA,NA,94,-6,-3,"
                                 "contraction,no\n"
                                 "s2,7,200,94,yes,40;30,96;48,NA,NA,NA,NA,NA,NA,NA,94,0,0,"
                                 "progenitor,no\n";
    EXPECT_EQ(format_delimited({sample("s1"), sample_with_spectrum("s2")}, ',', true), expected);
}

TEST(Writers, JsonNamesAndNulls) {
    // Parsing before comparing leaves key order and spacing free and lets 3 equal 3.0, so these
    // checks fix names, nesting and values rather than layout.
    const nlohmann::json parsed = nlohmann::json::parse(format_json({sample("s1"), sample("s2")}));
    ASSERT_TRUE(parsed.is_array());
    ASSERT_EQ(parsed.size(), 2u);
    const nlohmann::json &s = parsed[0];
    EXPECT_EQ(s["subject"], "s1");
    EXPECT_EQ(s["seed"], 7);
    EXPECT_EQ(s["replicates"], 200);
    EXPECT_EQ(s["runs"], nlohmann::json::parse(R"([{"ge":0.75,"wells":96,"estimated_ge":1.5},
                                                   {"ge":1.5,"wells":48,"estimated_ge":3}])"));
    EXPECT_EQ(s["alleles"],
              nlohmann::json::parse(R"([{"size":88,"progenitor":false,"seen":[3,0],"rate":0.125},
                                        {"size":94,"progenitor":true,"seen":[40,30],"rate":null}])"));
    EXPECT_EQ(s["dropped_alleles"], nlohmann::json::parse("[90]"));
    EXPECT_EQ(s["total_rate"],
              nlohmann::json::parse(
                  R"({"estimate":2,"bootstrap_se":0.25,"bootstrap_interval":[1.5,2.5]})"));
    EXPECT_EQ(s["d0"],
              nlohmann::json::parse(
                  R"({"estimate":0.5,"bootstrap_se":0.0625,"bootstrap_interval":[0.375,null]})"));
    EXPECT_EQ(
        s["mutant_fraction"],
        nlohmann::json::parse(R"({"estimate":0.0625,"asin":0.0625,"asin_bootstrap_se":0.015625,
                                        "asin_bootstrap_interval":[0.03125,0.09375],
                                        "bootstrap_interval":[0.03125,0.09375]})"));
    EXPECT_EQ(s["progenitors"], nlohmann::json::parse("[94]"));
    EXPECT_EQ(s["total_wells"], 144);
    EXPECT_EQ(s["ge_screened"], 144);
    EXPECT_EQ(s["mutant_observations"], 3);
    EXPECT_EQ(
        s["warnings"],
        nlohmann::json::parse(
            R"(["the first figure is not a finite number","the second figure is not a finite number"])"));
    EXPECT_EQ(parsed[1]["subject"], "s2");
    EXPECT_EQ(format_json({}), "[\n]\n");
    // Without a spectrum the key is left out altogether, rather than being null.
    EXPECT_FALSE(s.contains("spectrum"));

    // The spectrum's names; null for an estimate that does not exist, a figure without an
    // interval, an end the likelihood does not bound and a largest change not seen.
    const nlohmann::json spectrum =
        nlohmann::json::parse(format_json({sample_with_spectrum("s")}))[0]["spectrum"];
    EXPECT_EQ(spectrum, nlohmann::json::parse(R"({
        "repeat_unit": 2, "stutter_window": [-1, -1],
        "expansion_fraction": {"estimate": 0, "likelihood_interval": [0, 0.25]},
        "contraction_fraction": {"estimate": 0.0625, "likelihood_interval": [0.03125, null]},
        "lineages": [{"progenitor": 94,
            "fraction": {"estimate": 0.0625, "likelihood_interval": [0.03125, 0.125]},
            "expansion_fraction": {"estimate": 0, "likelihood_interval": [0, 0.25]},
            "contraction_fraction": {"estimate": 0.0625, "likelihood_interval": [0.03125, 0.125]},
            "expansion_share": {"estimate": null, "likelihood_interval": [0, 1]},
            "mean_change": {"estimate": -0.1875, "likelihood_interval": [-0.375, -0.09375]},
            "expansion_change": {"estimate": 0, "likelihood_interval": null},
            "contraction_change": {"estimate": -0.1875, "likelihood_interval": [-0.375, -0.09375]},
            "largest_expansion": {"estimate": null, "size": null, "likelihood_interval": null},
            "largest_contraction": {"estimate": -3, "size": 88, "likelihood_interval": null}}],
        "alleles": [{"size": 88, "lineage": 94, "change_bp": -6, "change_repeats": -3,
                     "direction": "contraction", "stutter": false, "rate": 0.125,
                     "rate_likelihood_interval": [0.0625, 0.25]}],
        "notes": []})"));
}

TEST(Writers, TextBlock) {
    // Labels are padded to 17 characters ("subject" and 10 spaces), which substr(17) in the
    // round-trip test relies on. In the indented tables a column is as wide as its longest cell
    // plus two spaces, and the last column has no padding.
    const std::string expected =
        "subject          s1\n"
        "seed             7\n"
        "replicates       200\n"
        "design           2 runs, 144 wells, 2 alleles kept, dropped as "
        "never seen: 90\n"
        "screened         ge 144, 3 mutant observations, progenitor 94\n"
        "  run  ge    wells  estimated ge\n"
        "  1    0.75  96     1.5\n"
        "  2    1.5   48     3\n"
        "  allele  kind        seen per run  rate\n"
        "  88      mutant      3 0           0.125\n"
        "  94      progenitor  40 30         NA\n"
        "1/d0             2  (bootstrap SE 0.25; 95% interval 1.5 to 2.5)\n"
        "d0               0.5  (bootstrap SE 0.0625; 95% interval 0.375 "
        "to NA)\n"
        "mutant fraction  0.0625  (bootstrap 95% interval 0.03125 to 0.09375)\n"
        "  arcsine scale  0.0625  (bootstrap SE 0.015625; 95% interval "
        "0.03125 to 0.09375)\n"
        "warning          the first figure is not a finite number\n"
        "warning          the second figure is not a finite number\n";
    EXPECT_EQ(format_text({sample("s1")}), expected);
    // Blocks are joined by one blank line, with none after the last.
    EXPECT_EQ(format_text({sample("a"), sample("b")}),
              format_text({sample("a")}) + "\n" + format_text({sample("b")}));
}

// A name holding every character that could break a line, a field or a string comes back whole
// from each format.
TEST(Writers, AwkwardNamesRoundTrip) {
    // The name with a backslash before a plain t catches a writer that escapes tabs but not
    // backslashes: its output would be read back as a tab.
    const std::vector<std::string> names = {"a,b",      "say \"hi\"",    "tab\there", "line\nend",
                                            "cr\r\nlf", "back\\slash",   "\"",        ",",
                                            "",         "t\\tnot a tab", "ünïcode"};
    for (const std::string &name : names) {
        // The plain second subject shows that nothing in the first name spills into the rows after
        // it.
        const std::vector<subject_result> results = {sample(name), sample("next")};

        const std::vector<std::string> tsv = lines_of(format_delimited(results, '\t', false));
        ASSERT_EQ(tsv.size(), 3u) << name;
        EXPECT_EQ(tsv_fields(tsv[1])[0], name);
        EXPECT_EQ(tsv_fields(tsv[1]).size(), tsv_fields(tsv[0]).size()) << name;
        EXPECT_EQ(tsv_fields(tsv[2])[0], "next");

        for (const bool per_allele : {false, true}) {
            // Split by csv_records and not by lines, because a quoted name may itself hold line
            // ends. Per allele there are a header and 2 * 2 rows, so 5 records; per subject 1 + 2
            // = 3.
            const auto csv = csv_records(format_delimited(results, ',', per_allele));
            ASSERT_EQ(csv.size(), per_allele ? 5u : 3u) << name;
            EXPECT_EQ(csv[1][0], name);
            EXPECT_EQ(csv[1].size(), csv[0].size()) << name;
            EXPECT_EQ(csv.back()[0], "next");
        }

        const nlohmann::json json = nlohmann::json::parse(format_json(results));
        EXPECT_EQ(json[0]["subject"], name);

        // The text format shows the name on its one line, escaped as in TSV.
        const std::vector<std::string> text = lines_of(format_text(results));
        // Comparing the whole vector, not just its first field, also fails if a tab in the name
        // was left unescaped.
        EXPECT_EQ(tsv_fields(text[0].substr(17)), std::vector<std::string>{name});
        EXPECT_EQ(text[1], "seed             7") << name;
    }
}

TEST(Writers, BytesThatAreNotUtf8BecomeReplacementCharactersInJson) {
    // The literal is split before b because a hex escape takes in the hex digits that follow, and
    // b is one. The parser rejects invalid UTF-8, so the byte ff has to be replaced in the written
    // text already; it becomes one U+FFFD, the bytes ef bf bd.
    const nlohmann::json json = nlohmann::json::parse(format_json({sample("a\xff"
                                                                          "b")}));
    EXPECT_EQ(json[0]["subject"], "a\xef\xbf\xbd"
                                  "b");
}

// One subject's block is the classic report alone; several are named, each before its block.
TEST(Writers, ClassicIsTheReportsOneAfterAnother) {
    subject_result first = sample("a");
    subject_result second = sample("b b");
    // The report is ready-made text with its own line end, and format_classic puts no blank line
    // between subjects, unlike format_text.
    first.classic_report = "one\n";
    second.classic_report = "two\n";
    EXPECT_EQ(format_classic({first}), "one\n");
    EXPECT_EQ(format_classic({first, second}), "subject a\none\nsubject b b\ntwo\n");
}

} // namespace
} // namespace mutfreq::test
