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

// Builds a finding about allele 98 with figure, run and text filled in whatever the cause, so an
// expected sentence shows which of them its cause uses: not_finite quotes the figure,
// paired_progenitors the run and spectrum_failed the text. Only numbers and names differ from case
// to case.
finding make(finding_cause cause, std::vector<double> numbers = {},
             std::vector<std::string> names = {}) {
    // The kind is not set here, so the kind checks in the tests below see what make_finding chose
    // for the cause.
    finding f = make_finding(cause, 98);
    f.figure = "the bootstrap SE of d0";
    f.run = "R1, ge 0.75";
    f.text = "the solve did not converge";
    // The numbers are read by position, with a meaning that depends on the cause: {3, 288, 0.0512}
    // for near_saturation becomes "3 of 288 wells" and "about 5%", while the leading 1 or 0 of
    // likelihood_saturated selects "a progenitor" or "a mutant". Reordering them changes the
    // sentence.
    f.numbers = std::move(numbers);
    f.names = std::move(names);
    return f;
}

// One finding and the exact sentence expected of it.
struct wording_case {
    finding f;
    const char *text;
};

class FindingWording : public testing::TestWithParam<wording_case> {};

// The comparison covers the whole sentence, so a changed word, rounding or punctuation mark fails
// the case.
TEST_P(FindingWording, IsTheSentenceOfItsCause) {
    const std::string text = finding_text(GetParam().f);
    EXPECT_EQ(text, GetParam().text);
    // Notes are exempt because their sentences may hold a semicolon, as the equidistant one does
    // after "belong to no lineage". In a warning it would read as the border between two warnings
    // of the joined cell.
    if (GetParam().f.kind == finding_kind::warning) {
        EXPECT_EQ(text.find(';'), std::string::npos);
    }
}

// Several causes appear more than once to pin the branches of their wording. One saturated run
// gives "run 2" and two give "runs 1, 3"; failed_interval {1, 0, 1} names the lower end and {1, 1,
// 0} both ends; a stutter window without names says no mutant was seen. Limits are pinned too: six
// blank wells are listed as five and an ellipsis, and a p of 0.00001 is written as p < 0.0001. For
// crowded_wells the 3 is the allele limit, while the count of 2 wells comes from the names.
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
        wording_case{make(finding_cause::likelihood_saturated, {1, 1}),
                     "allele 98 (a progenitor) was seen in every well of every run: its rate, "
                     "1/d0 and the estimated ge have lower bounds only, d0 an upper bound only, "
                     "and the mutant fraction is not estimable, only bounded above"},
        wording_case{make(finding_cause::likelihood_saturated, {0, 1}),
                     "allele 98 (a mutant) was seen in every well of every run: its rate, 1/d0 "
                     "and the estimated ge have lower bounds only, d0 an upper bound only, and the "
                     "mutant fraction a lower bound only"},
        wording_case{make(finding_cause::saturated_runs, {1, 3}),
                     "allele 98 was seen in every well of runs 1, 3: there the data bound its rate "
                     "from below only"},
        wording_case{make(finding_cause::saturated_runs, {2}),
                     "allele 98 was seen in every well of run 2: there the data bound its rate "
                     "from below only"},
        wording_case{make(finding_cause::poor_fit, {12.5, 2, 0.00193}),
                     "allele 98: the single-hit model fits its runs poorly (deviance 12.5 on 2 "
                     "df, p 0.00193): look for a run whose ge was entered wrongly or whose PCR "
                     "failed"},
        wording_case{make(finding_cause::ge_disagreement, {2.41, 2}),
                     "the estimated ge of every run is 2.41 times the entered ge, outside the "
                     "factor 2 either way that quantification error explains"},
        wording_case{make(finding_cause::failed_interval, {1, 0, 1}),
                     "the lower end of the likelihood interval of the bootstrap SE of d0 could "
                     "not be computed (its profile likelihood is not a finite number there, or "
                     "its solve did not converge): NA, as are the ends of d0 and the estimated "
                     "ge it gives"},
        wording_case{make(finding_cause::failed_interval, {1, 1, 0}),
                     "both ends of the likelihood interval of the bootstrap SE of d0 could not "
                     "be computed (its profile likelihood is not a finite number there, or its "
                     "solve did not converge): NA"},
        wording_case{make(finding_cause::fractional_change, {4}),
                     "a mutant's change is not a whole number of repeats of 4 bp: mis-sizing or "
                     "an artefact?"},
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
                     "2 wells hold more than 3 alleles (A1, B2)"},
        wording_case{make(finding_cause::stutter_window_note, {-1, 0.5}, {"90", "86"}),
                     "stutter window -1 to 0.5 repeats: sizes 90, 86 set apart as PCR stutter and "
                     "counted in no figure of the spectrum (the mutant fraction counts them); true "
                     "mutations of those changes are excluded with the stutter, so the figures "
                     "the window covers are biased low"},
        wording_case{make(finding_cause::stutter_window_note, {-1, 0}),
                     "stutter window -1 to 0 repeats: no mutant seen in it; true mutations of "
                     "those changes are excluded with the stutter, so the figures the window "
                     "covers are biased low"},
        wording_case{make(finding_cause::equidistant_note, {}, {"96"}),
                     "equidistant: sizes 96 lie midway between the progenitors and belong to no "
                     "lineage; they count among the subject's alleles in neither direction"}));

// Every cause has a sentence (a warning's without ';', whatever its data), the kind its cause
// gives, and a name of its own for the warnings table.
TEST(FindingCauses, EachHasASentenceAndADistinctName) {
    std::set<std::string> names;
    // Causes are visited by casting the integers from 0 up to crowded_wells, so a cause declared
    // after crowded_wells is not covered until this bound moves.
    for (int c = 0; c <= static_cast<int>(finding_cause::crowded_wells); ++c) {
        const auto cause = static_cast<finding_cause>(c);
        // The same data serves every cause: six numbers, as many as the longest case above
        // (positive_blanks) passes, and one name. The sentences need not make sense here, only
        // exist and keep to the semicolon rule.
        const finding f = make(cause, {1, 2, 3, 4, 5, 0.95}, {"x"});
        EXPECT_FALSE(finding_text(f).empty()) << cause_name(cause);
        // The expected kind comes from is_note on the cause and the actual one from the finding,
        // so a cause that the two classify differently fails.
        if (!is_note(cause)) {
            EXPECT_EQ(f.kind, finding_kind::warning);
            EXPECT_EQ(finding_text(f).find(';'), std::string::npos) << cause_name(cause);
        } else {
            EXPECT_EQ(f.kind, finding_kind::note);
        }
        // The second member of insert's result is false when the name is already in the set, which
        // is how a name shared by two causes shows up.
        EXPECT_TRUE(names.insert(cause_name(cause)).second) << cause_name(cause);
    }
}

TEST(ResultCell, TextAsTheDelimitedFormatsWriteIt) {
    const double inf = std::numeric_limits<double>::infinity();
    // Numbers are expected in the shortest form that reads back as the same double: 0.1 stays
    // "0.1" rather than gaining trailing digits, and a third takes sixteen 3s. An empty optional
    // and an unknown interval end both become NA, whereas an unbounded end is written as Inf, so a
    // missing end and an infinite one stay distinct.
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
    // The text alone cannot tell a missing value from a cell holding the letters NA, so the cell's
    // own state is checked as well.
    EXPECT_TRUE(result_cell::of_end(interval_end::unknown()).is_na());
}

} // namespace
} // namespace mutfreq::test
