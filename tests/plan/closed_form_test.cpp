// The closed-form figures of a design against an independent computation in long double: p by
// expm1l, p^n by powl, the product of complements by a sum of log1pl.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "plan/closed_form.hpp"

namespace mutfreq::plan {
namespace {

// Checks the plan's closed-form figures and its input check. The first test sends each case
// through check_plan_input, then compares compute_closed_form with the same figures recomputed
// here by relative error, so tiny probabilities are held as tightly as large ones. The second test
// changes one half of a good input at a time and compares each field of the problem returned. Both
// sides must order alleles alike, progenitors first and then mutants, because rows are matched by
// index.
struct closed_form_case {
    const char *name;
    plan_design design;
    plan_truth truth;
};

// expected_seen is indexed by allele, then run; the other two figures cover the whole experiment.
struct independent_figures {
    std::vector<std::vector<long double>> expected_seen;
    long double no_mutant_seen;
    long double saturated_run;
};

// Needs a fraction below 1 and at least one mutant, as both enter a division; the test runs
// check_plan_input on the case first.
independent_figures independent(const closed_form_case &c) {
    std::vector<long double> rate;
    long double progenitor_total = 0;
    for (const double r : c.truth.progenitor_rate) {
        rate.push_back(r);
        progenitor_total += r;
    }
    const long double f = c.truth.fraction;
    // Solves f = M / (M + P) for the mutant total M, given the progenitor total P. With f = 0.9
    // and P = 0.9 + 0.4 = 1.3, M is 11.7, and 40 mutants get 0.2925 each.
    const long double mutant_total = f / (1 - f) * progenitor_total;
    for (int m = 0; m < c.truth.mutants; ++m) {
        rate.push_back(mutant_total / c.truth.mutants);
    }
    independent_figures out;
    long double log_no_saturation = 0;
    // An empty product is 1, so a fraction of 0, whose mutant rates are 0, leaves this at exactly
    // 1.
    long double none = 1;
    for (std::size_t i = 0; i < rate.size(); ++i) {
        std::vector<long double> row;
        for (std::size_t k = 0; k < c.design.ge.size(); ++k) {
            const long double g = 2.0L * c.design.ge[k];
            // The chance that a well holds at least one copy, 1 - exp(-rate * g). Rate 0.6 at ge
            // 0.5 gives g = 1 and p = 0.4512. In the sparse case a mutant's rate * g is near
            // 1e-10, where subtracting the exponential from 1 would cancel most digits.
            const long double p = -std::expm1l(-rate[i] * g);
            row.push_back(c.design.wells[k] * p);
            // p^wells is the chance that all wells of the run show this allele. Adding the logs of
            // the complements gives the log of the chance that no allele fills any run, and log1pl
            // keeps terms as small as 1e-186, which 1 - p^n would round away.
            log_no_saturation += std::log1pl(-powl(p, c.design.wells[k]));
            // Rows past the progenitors are the mutants; only they decide whether a mutant is
            // seen.
            if (i >= c.truth.progenitor_rate.size()) {
                // P(no copy of this mutant in a well)^wells, run by run.
                none *= powl(expl(-rate[i] * g), c.design.wells[k]);
            }
        }
        out.expected_seen.push_back(row);
    }
    out.no_mutant_seen = none;
    // Turns the log back into the chance of at least one saturated run. For one well and a single
    // progenitor with p = 0.4512, the log is -0.6 and the result is 0.4512 again.
    out.saturated_run = -std::expm1l(log_no_saturation);
    return out;
}

void expect_relative(double got, long double want, double tolerance, const std::string &what) {
    // A relative error against zero would be 0/0, a NaN that fails the comparison even for an
    // exact match. Zero is therefore matched exactly, and negative zero is rejected.
    if (want == 0) {
        EXPECT_TRUE(got == 0 && !std::signbit(got)) << what << ": got " << got;
        return;
    }
    EXPECT_LE(std::fabs((got - want) / want), tolerance)
        << what << ": got " << got << ", want " << static_cast<double>(want);
}

TEST(ClosedForm, EqualsAnIndependentComputation) {
    const std::vector<closed_form_case> cases = {
        {"2x48 rare mutant", {{0.5, 1.0}, {48, 48}}, {{0.6, 0.6}, 0.005, 1}},
        {"2x48 common mutant", {{0.5, 1.0}, {48, 48}}, {{0.6, 0.6}, 0.02, 1}},
        {"example-like", {{0.75, 0.75, 0.75}, {120, 120, 88}}, {{0.57, 0.81}, 0.0155, 1}},
        {"homozygous, two mutants", {{0.3, 0.6, 1.2}, {96, 96, 96}}, {{1.0}, 0.0291, 2}},
        {"five mutants", {{0.5, 1.0, 1.5, 2.0, 2.5}, {96, 96, 96, 96, 96}}, {{0.5, 0.6}, 0.018, 5}},
        // Saturation almost certain: p near 1, p^n near 1.
        {"dense wells", {{20.0, 8.0}, {3, 5}}, {{1.5, 2.5}, 0.3, 1}},
        // Saturation almost impossible: p^n near 1e-186; the mutant almost never seen.
        {"sparse wells", {{0.001, 0.002}, {50, 60}}, {{0.1, 0.2}, 1e-6, 3}},
        {"no mutant at all", {{0.5}, {1}}, {{0.6}, 0.0, 1}},
        {"one well, many mutants", {{2.0}, {1}}, {{0.9, 0.4}, 0.9, 40}},
    };
    for (const closed_form_case &c : cases) {
        ASSERT_FALSE(check_plan_input(c.design, c.truth)) << c.name;
        const closed_form got = compute_closed_form(c.design, c.truth);
        const independent_figures want = independent(c);
        // Stops here on a different row count, since the loop below indexes both tables by the
        // same i.
        ASSERT_EQ(got.expected_seen.size(), want.expected_seen.size()) << c.name;
        for (std::size_t i = 0; i < want.expected_seen.size(); ++i) {
            for (std::size_t k = 0; k < c.design.ge.size(); ++k) {
                expect_relative(got.expected_seen[i][k], want.expected_seen[i][k], 1e-12,
                                std::string(c.name) + " expected seen");
                // Exact on purpose: the expected count must be the plain double product of wells
                // and probability, with no rounding of its own.
                EXPECT_EQ(got.expected_seen[i][k], c.design.wells[k] * got.seen_probability[i][k]);
            }
        }
        expect_relative(got.no_mutant_seen, want.no_mutant_seen, 1e-12,
                        std::string(c.name) + " no mutant seen");
        expect_relative(got.saturated_run, want.saturated_run, 1e-12,
                        std::string(c.name) + " saturated run");
    }
}

TEST(ClosedForm, RefusesWhatCannotBePlanned) {
    const plan_design good_design{{0.5, 1.0}, {48, 48}};
    const plan_truth good_truth{{0.6, 0.6}, 0.01, 1};
    struct refusal {
        plan_design design;
        plan_truth truth;
        // The run is counted from 1, and 0 marks a fault that belongs to no single run. Bounds
        // left out take the defaults of plan_problem.
        plan_problem says;
    };
    using enum plan_value;
    using enum plan_fault;
    // The upper bound for mutants depends on the progenitors: 48 with two, 49 with one, so 50
    // mutants beside one progenitor is just one too many.
    const std::vector<refusal> refusals = {
        {{{}, {}}, good_truth, {runs, missing}},
        {{{0.5}, {48, 48}}, good_truth, {runs, unpaired}},
        {{{0.5, -1.0}, {48, 48}}, good_truth, {ge, not_positive, 2, -1.0}},
        {{{0.5, NAN}, {48, 48}}, good_truth, {ge, not_positive, 2, NAN}},
        {{{0.5, 1.0}, {48, 0}}, good_truth, {wells, out_of_range, 2, 0, 1, MAX_WELLS}},
        {{{0.5, 1.0}, {48, MAX_WELLS + 1}},
         good_truth,
         {wells, out_of_range, 2, MAX_WELLS + 1, 1, MAX_WELLS}},
        {{std::vector<double>(51, 1.0), std::vector<std::int32_t>(51, 4)},
         good_truth,
         {runs, too_many, 0, 51, 1, MAX_RUNS}},
        {good_design, {{}, 0.01, 1}, {progenitor_rate, wrong_count, 0, 0, 1, 2}},
        {good_design, {{0.6, 0.6, 0.6}, 0.01, 1}, {progenitor_rate, wrong_count, 0, 3, 1, 2}},
        {good_design, {{0.6, 0.0}, 0.01, 1}, {progenitor_rate, not_positive, 0, 0.0}},
        {good_design, {{0.6, INFINITY}, 0.01, 1}, {progenitor_rate, not_positive, 0, INFINITY}},
        {good_design, {{0.6, 0.6}, 1.0, 1}, {fraction, out_of_range, 0, 1.0, 0, 1}},
        {good_design, {{0.6, 0.6}, -0.1, 1}, {fraction, out_of_range, 0, -0.1, 0, 1}},
        {good_design, {{0.6, 0.6}, NAN, 1}, {fraction, out_of_range, 0, NAN, 0, 1}},
        {good_design, {{0.6, 0.6}, 0.01, 0}, {mutants, out_of_range, 0, 0, 1, 48}},
        {good_design, {{0.6}, 0.01, 50}, {mutants, out_of_range, 0, 50, 1, 49}},
    };
    // The control: both good halves pass together, so a refusal below comes from the half that was
    // changed.
    EXPECT_FALSE(check_plan_input(good_design, good_truth));
    for (std::size_t i = 0; i < refusals.size(); ++i) {
        const plan_problem &want = refusals[i].says;
        const std::optional<plan_problem> got =
            check_plan_input(refusals[i].design, refusals[i].truth);
        // Must stop the test when nothing is refused, because the lines below dereference the
        // result.
        ASSERT_TRUE(got) << "refusal " << i;
        EXPECT_EQ(got->value_of, want.value_of) << "refusal " << i;
        EXPECT_EQ(got->fault, want.fault) << "refusal " << i;
        EXPECT_EQ(got->run, want.run) << "refusal " << i;
        // NaN is refused as itself.
        EXPECT_TRUE(got->value == want.value || (std::isnan(got->value) && std::isnan(want.value)))
            << "refusal " << i << ": " << got->value;
        EXPECT_EQ(got->lowest, want.lowest) << "refusal " << i;
        EXPECT_EQ(got->highest, want.highest) << "refusal " << i;
    }
}

} // namespace
} // namespace mutfreq::plan
