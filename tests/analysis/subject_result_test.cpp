/*
 * Checks how a data set and the classic bootstrap analysis of it become a subject_result with
 * estimates, standard errors, intervals, dropped alleles and findings. make_case builds the pair,
 * a test may overwrite fields of the record, and summarise hands both to summarise_subject. The
 * record holds constants, so the expected figures follow from it by plain arithmetic. The last
 * test skips that path and fills a result by hand to check attach_likelihood alone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "analysis/subject_result.hpp"

namespace mutfreq::test {
namespace {

// A data set of two runs and three alleles (90 never seen), and the classic analysis the engine
// would give for it after trimming (90 dropped), filled by hand.
struct case_data {
    data_set data;
    classic::bootstrap_analysis record;
};

// Each argument holds one count per run, so its elements must not exceed the wells, 100 and 50.
// The counts go into both the data set and the record, but the rates and standard errors do not
// follow them: other counts still give rates 0.01 and 0.99. The mutant fraction is 0.01 / (0.01 +
// 0.99) = 0.01, stored as its arcsine.
case_data make_case(std::vector<std::int32_t> seen88, std::vector<std::int32_t> seen94) {
    case_data c;
    c.data.subject = "s";
    c.data.allele_size = {88, 90, 94};
    c.data.progenitor = {94, 94};
    c.data.ge = {0.5, 1.0};
    c.data.wells = {100, 50};
    c.data.seen_count = {seen88, {0, 0}, seen94};
    classic::bootstrap_analysis &r = c.record;
    r.allele_size = {88, 94};
    r.seen = {seen88, seen94};
    r.rate = {0.01, 0.99};
    r.total_rate = 1.0;
    r.total_rate_bootstrap_se = 0.1;
    r.fraction_asin = std::asin(0.01);
    r.fraction_asin_bootstrap_se = 0.002;
    return c;
}

subject_result summarise(const case_data &c) {
    return summarise_subject(c.data, c.record, 5, 1000);
}

// Matches only at position 0, so a caller gives the opening words of a warning; other warnings in
// the result do not disturb the answer.
bool has_warning(const subject_result &result, const std::string &start) {
    for (const std::string &warning : finding_texts(result.findings)) {
        if (warning.rfind(start, 0) == 0) {
            return true;
        }
    }
    return false;
}

TEST(SubjectResult, FiguresOfAnOrdinaryAnalysis) {
    const subject_result result = summarise(make_case({2, 1}, {40, 30}));
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(result.findings.empty()) << finding_text(result.findings.front());
    EXPECT_EQ(result.subject, "s");
    EXPECT_EQ(result.seed, 5);
    EXPECT_EQ(result.replicates, 1000);
    ASSERT_EQ(result.runs.size(), 2u);
    EXPECT_EQ(result.runs[1].ge, 1.0);
    EXPECT_EQ(result.runs[1].wells, 50);
    EXPECT_EQ(result.runs[1].estimated_ge, 1.0);
    ASSERT_EQ(result.alleles.size(), 2u);
    EXPECT_FALSE(result.alleles[0].progenitor);
    EXPECT_TRUE(result.alleles[1].progenitor);
    EXPECT_EQ(result.alleles[1].seen, (std::vector<std::int32_t>{40, 30}));
    EXPECT_EQ(result.alleles[0].rate, 0.01);
    EXPECT_EQ(result.dropped_alleles, std::vector<std::int32_t>{90});
    // Half-width of the 95% normal interval: 1.959964 * 0.1 = 0.196, which puts 1/d0 between about
    // 0.804 and 1.196.
    const double h = 1.959964 * 0.1;
    EXPECT_EQ(result.total_rate.estimate, 1.0);
    EXPECT_EQ(result.total_rate.bootstrap_interval->lower.extended(), 1.0 - h);
    EXPECT_EQ(result.total_rate.bootstrap_interval->upper.extended(), 1.0 + h);
    EXPECT_EQ(result.d0.estimate, 1.0);
    EXPECT_DOUBLE_EQ(*result.d0.bootstrap_se, 0.1);
    // Taking the reciprocal swaps the ends: the lower end of d0 is 1 / 1.196 = 0.836 and the upper
    // one 1 / 0.804 = 1.244.
    EXPECT_EQ(result.d0.bootstrap_interval->lower.extended(), 1 / (1.0 + h));
    EXPECT_EQ(result.d0.bootstrap_interval->upper.extended(), 1 / (1.0 - h));
    EXPECT_EQ(result.mutant_fraction.estimate, 0.01);
    EXPECT_EQ(result.mutant_fraction.asin, std::asin(0.01));
    EXPECT_EQ(result.mutant_fraction.asin_bootstrap_interval->lower.extended(),
              std::asin(0.01) - 1.959964 * 0.002);
}

TEST(SubjectResult, SaturatedAlleleLeavesEveryFigureOnTheTotalRateEmpty) {
    // 94 fills 100 of 100 and 50 of 50 wells. The record still carries the finite rate 0.99 for
    // it, so the empty figures have to come from comparing counts with wells.
    const subject_result result = summarise(make_case({2, 1}, {100, 50}));
    ASSERT_EQ(result.findings.size(), 1u);
    EXPECT_EQ(result.findings[0].cause, finding_cause::saturated_allele);
    EXPECT_EQ(result.findings[0].allele, 94);
    EXPECT_EQ(finding_text(result.findings[0]),
              "allele 94 was seen in every well of every run: its rate has no finite estimate, "
              "and 1/d0, d0, the estimated ge and the mutant fraction are not given");
    EXPECT_EQ(result.alleles[0].rate, 0.01);
    EXPECT_FALSE(result.alleles[1].rate);
    EXPECT_FALSE(result.total_rate.estimate);
    EXPECT_FALSE(result.total_rate.bootstrap_interval);
    EXPECT_FALSE(result.d0.estimate);
    EXPECT_FALSE(result.runs[0].estimated_ge);
    EXPECT_FALSE(result.mutant_fraction.estimate);
    EXPECT_FALSE(result.mutant_fraction.asin_bootstrap_interval);
}

TEST(SubjectResult, WarningsOfDoubtfulFigures) {
    {
        // Seen in every well but one: a replicate sees it everywhere with chance
        // (99/100)^100 * 1^50 = 0.366 each, so nearly surely in one of 1000.
        const subject_result result = summarise(make_case({2, 1}, {99, 50}));
        // 150 - 149 = 1 well lacks the allele, and 1 - (1 - 0.366)^1000 rounds to 100%.
        EXPECT_TRUE(has_warning(result, "allele 94 is missing from only 1 of 150 wells: the chance "
                                        "that a bootstrap replicate sees it in every well is about "
                                        "100%"));
    }
    {
        // Missing from 20 wells: (80/100)^100 = 2e-10 per replicate; no warning.
        const subject_result result = summarise(make_case({2, 1}, {80, 50}));
        EXPECT_TRUE(result.findings.empty());
    }
    {
        // The half-width 1.959964 * 0.6 = 1.176 stretches 1/d0 from about -0.176 to 2.176. The
        // upper end still inverts, to 0.46 as the lower end of d0; the negative end gives no
        // usable bound, so the upper end of d0 is unknown.
        case_data c = make_case({2, 1}, {40, 30});
        c.record.total_rate_bootstrap_se = 0.6; // the interval of 1/d0 reaches below 0
        const subject_result result = summarise(c);
        EXPECT_TRUE(has_warning(result, "the 95% interval of 1/d0 reaches 0 or below"));
        EXPECT_TRUE(result.d0.bootstrap_interval->lower.is_number());
        EXPECT_TRUE(result.d0.bootstrap_interval->upper.is_unknown());
    }
    {
        // A zero standard error leads to a warning and no interval, not to an interval of zero
        // width.
        case_data c = make_case({2, 1}, {40, 30});
        c.record.total_rate_bootstrap_se = 0;
        c.record.fraction_asin_bootstrap_se = 0;
        const subject_result result = summarise(c);
        EXPECT_TRUE(has_warning(result, "the bootstrap gives 1/d0 no spread"));
        EXPECT_TRUE(has_warning(result, "the bootstrap gives the mutant fraction no spread"));
        EXPECT_FALSE(result.total_rate.bootstrap_interval);
        EXPECT_FALSE(result.d0.bootstrap_interval);
        EXPECT_FALSE(result.mutant_fraction.asin_bootstrap_interval);
    }
    {
        // Here 88 is dropped as well as 90, so the record's parallel arrays are cut to the one
        // entry for 94. The fraction is then exactly 0, and the tiny SE counts as absent.
        case_data c = make_case({0, 0}, {40, 30});
        c.record.allele_size = {94};
        c.record.seen = {{40, 30}};
        c.record.rate = {1.0};
        c.record.fraction_asin = 0;
        c.record.fraction_asin_bootstrap_se = 3e-17; // a rounding residue
        const subject_result result = summarise(c);
        EXPECT_TRUE(has_warning(result, "no mutant allele was seen"));
        EXPECT_EQ(result.dropped_alleles, (std::vector<std::int32_t>{88, 90}));
        EXPECT_EQ(result.mutant_fraction.estimate, 0.0);
        EXPECT_FALSE(result.mutant_fraction.asin_bootstrap_se);
        EXPECT_FALSE(result.mutant_fraction.asin_bootstrap_interval);
    }
    {
        // Each non-finite input is reported by name and its figure left empty, instead of NaN or
        // infinity being passed on.
        case_data c = make_case({2, 1}, {40, 30});
        c.record.rate[0] = NAN;
        c.record.fraction_asin_bootstrap_se = INFINITY;
        const subject_result result = summarise(c);
        EXPECT_TRUE(has_warning(result, "the rate of allele 88 is not a finite number"));
        EXPECT_TRUE(
            has_warning(result, "the bootstrap SE of the mutant fraction is not a finite number"));
        EXPECT_FALSE(result.alleles[0].rate);
        EXPECT_FALSE(result.mutant_fraction.asin_bootstrap_interval);
    }
    // Every warning can share a TSV or CSV cell with the others.
    for (const std::string &warning :
         finding_texts(summarise(make_case({2, 1}, {99, 50})).findings)) {
        EXPECT_EQ(warning.find(';'), std::string::npos) << warning;
    }
}

// Each kept allele carries its own part of the likelihood analysis, whatever the order the
// analysis lists them in; an allele the analysis does not list carries none.
TEST(SubjectResult, AttachedLikelihoodGoesToEachAlleleByItsSize) {
    subject_result result;
    result.alleles = {{88, false, {1}, 0.1, std::nullopt},
                      {94, true, {5}, 0.5, std::nullopt},
                      {96, true, {0}, 0.0, std::nullopt}};
    inference::likelihood_results likelihood;
    // The sizes are out of order, 100 matches no kept allele and 96 gets no entry, so matching by
    // position would fail. Each interval starts at its own size, 88 to 89 for example, and so
    // shows whose entry arrived.
    for (const std::int32_t size : {94, 100, 88}) {
        inference::allele_likelihood a;
        a.size = size;
        a.rate.likelihood_interval = interval::of(size, size + 1);
        likelihood.alleles.push_back(a);
    }
    attach_likelihood(result, likelihood);
    ASSERT_TRUE(result.likelihood.has_value());
    // The whole analysis is kept, including the entry for 100 that no allele takes.
    EXPECT_EQ(result.likelihood->alleles.size(), 3u);
    for (const allele_result &allele : result.alleles) {
        SCOPED_TRACE(allele.size);
        ASSERT_EQ(allele.likelihood.has_value(), allele.size != 96);
        if (allele.likelihood) {
            EXPECT_EQ(allele.likelihood->size, allele.size);
            EXPECT_EQ(allele.likelihood->rate.likelihood_interval,
                      interval::of(allele.size, allele.size + 1));
        }
    }
}

} // namespace
} // namespace mutfreq::test
