// The one wording of findings: each cause's sentence from its data, byte for byte the sentences
// the writers have always printed (scripts match them), none with the ';' that joins a subject's
// warnings in one TSV cell; and the cells of the table view as the delimited formats write them.
#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <string>
#include <vector>

#include "results/finding.hpp"
#include "results/result_table.hpp"

namespace mutfreq::test {
namespace {

finding make(finding_cause cause, std::vector<double> numbers = {},
             std::vector<std::string> names = {}) {
    finding f;
    f.cause = cause;
    f.allele = 98;
    f.figure = "the bootstrap SE of d0";
    f.run = "R1, ge 0.75";
    f.text = "the solve did not converge";
    f.numbers = std::move(numbers);
    f.names = std::move(names);
    return f;
}

struct wording_case {
    finding f;
    const char *text;
};

class FindingWording : public testing::TestWithParam<wording_case> {};

TEST_P(FindingWording, IsTheSentenceOfItsCause) {
    const std::string text = finding_text(GetParam().f);
    EXPECT_EQ(text, GetParam().text);
    EXPECT_EQ(text.find(';'), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Causes, FindingWording,
    testing::Values(
        wording_case{make(finding_cause::not_finite),
                     "the bootstrap SE of d0 is not a finite number"},
        wording_case{make(finding_cause::saturated_allele),
                     "allele 98 was seen in every well of every run: its rate has no finite "
                     "estimate, and 1/d0, d0, the estimated ge and the mutant fraction are not "
                     "given"},
        wording_case{make(finding_cause::near_saturation, {3, 288, 0.0512}),
                     "allele 98 is missing from only 3 of 288 wells: the chance that a bootstrap "
                     "replicate sees it in every well is about 5%, and such replicates inflate "
                     "the bootstrap SE and intervals"},
        wording_case{make(finding_cause::d0_no_upper_end, {0.8}),
                     "the 80% interval of 1/d0 reaches 0 or below, so the interval of d0 has no "
                     "upper end"},
        wording_case{make(finding_cause::spectrum_failed),
                     "the mutation spectrum could not be computed: the solve did not converge"},
        wording_case{make(finding_cause::likelihood), "the solve did not converge"},
        wording_case{make(finding_cause::positive_blanks, {2, 8, 0.25, 0.0319, 0.651, 0.95},
                          {"a", "b", "c", "d", "e", "f"}),
                     "2 of 8 blank wells showed an allele (a, b, c, d, e, ...): contamination "
                     "rate 0.25 per blank well, 95% exact interval 0.0319 to 0.651"},
        wording_case{make(finding_cause::paired_progenitors, {9, 2.5, 0.00001}),
                     "run R1, ge 0.75: both progenitors in 9 wells where independent single hits "
                     "give 2.5 (Fisher's exact test, p < 0.0001): clumped DNA or "
                     "cross-contamination between wells?"},
        wording_case{make(finding_cause::crowded_mutants, {4, 0.5, 0.012}),
                     "run R1, ge 0.75: a mutant with more than one other allele in 4 wells where "
                     "0.5 are expected (p 0.012)"},
        wording_case{make(finding_cause::crowded_wells, {3}, {"A1", "B2"}),
                     "2 wells hold more than 3 alleles (A1, B2)"}));

// Every cause has a sentence without ';' (whatever its data) and a name of its own for the
// warnings table.
TEST(FindingCauses, EachHasASentenceAndADistinctName) {
    std::set<std::string> names;
    for (int c = 0; c <= static_cast<int>(finding_cause::crowded_wells); ++c) {
        const auto cause = static_cast<finding_cause>(c);
        const finding f = make(cause, {1, 2, 3, 4, 5, 0.95}, {"x"});
        EXPECT_FALSE(finding_text(f).empty()) << cause_name(cause);
        EXPECT_EQ(finding_text(f).find(';'), std::string::npos) << cause_name(cause);
        EXPECT_TRUE(names.insert(cause_name(cause)).second) << cause_name(cause);
    }
}

TEST(ResultCell, TextAsTheDelimitedFormatsWriteIt) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        result_cell cell;
        const char *text;
    } cases[] = {
        {result_cell::na(), "NA"},
        {result_cell::of(std::optional<double>()), "NA"},
        {result_cell::of(0.1), "0.1"},
        {result_cell::of(1.0 / 3), "0.3333333333333333"},
        {result_cell::of_integer(-7), "-7"},
        {result_cell::of_text("a b"), "a b"},
        {result_cell::of_bool(true), "yes"},
        {result_cell::of_bool(false), "no"},
        {result_cell::of_end(interval_end::of(2.5)), "2.5"},
        {result_cell::of_end(interval_end::unbounded_above()), "Inf"},
        {result_cell::of_end(interval_end::of(-inf)), "-Inf"},
        {result_cell::of_end(interval_end::unknown()), "NA"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(cell_text(c.cell), c.text);
    }
    EXPECT_TRUE(result_cell::of_end(interval_end::unknown()).is_na());
}

} // namespace
} // namespace mutfreq::test
