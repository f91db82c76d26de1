/*
 * Runs analyse_likelihood on small two-run data sets and checks what it reports rather than how it
 * computes it: refusals with their reason, the shape of each interval at the edges of the data,
 * the effect of the level, a solver that fails, and use from two threads. The data come from
 * two_by_48, so a case differs from another only in its counts unless it alters a field itself.
 * Warnings and refusals are matched by a fragment of their text through has_warning or a find, so
 * rewording a message can break a test. Expected figures are mostly relations or edge values, with
 * an ordinary analysis of the same data as the reference where exact equality is wanted.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "inference/likelihood_analysis.hpp"

namespace mutfreq::test {
namespace {

using inference::analyse_likelihood;
using inference::likelihood_results;

// The table has one row per allele, in the order 10, 20, 30, and one column per run. Alleles 10
// and 20 are the progenitors, so the last row holds the mutant's counts: {0, 1} there means no
// well of run 1 and one well of run 2.
data_set two_by_48(count_table seen) {
    return {"s", {10, 20, 30}, {10, 20}, {0.5, 1.0}, {48, 48}, std::move(seen)};
}

// A fragment is enough for a match, so a case need not spell out the figures that a message
// carries.
bool has_warning(const likelihood_results &r, const std::string &part) {
    for (const std::string &w : finding_texts(r.warnings)) {
        if (w.find(part) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// The comparison is strict, so an interval of zero width fails. The ends are compared through
// extended() because an upper end may be unbounded, as for a saturated allele, and must still
// count as above the lower one.
void expect_proper(const interval &i, const char *what) {
    EXPECT_TRUE(i.known()) << what;
    EXPECT_LT(i.lower.extended(), i.upper.extended()) << what;
    EXPECT_GE(i.lower.extended(), 0.0) << what;
}

TEST(likelihood_analysis, refuses_bad_data_and_levels_with_a_reason) {
    struct bad_case {
        data_set data;
        double level;
        const char *reason;
    };
    data_set ok = two_by_48({{20, 30}, {25, 35}, {0, 1}});
    // Works on its own copy of the sound data, so each case carries just the change made to it and
    // the refusal can only be due to that change.
    const auto changed = [&](auto change) {
        data_set d = ok;
        change(d);
        return d;
    };
    // The level cases keep the sound data, so only the level can be refused. NaN has a case of its
    // own because every ordered comparison with it is false: a check for level <= 0 or level >= 1
    // would let it pass.
    const std::vector<bad_case> cases = {
        {ok, 1.0, "level"},
        {ok, 0.0, "level"},
        {ok, NAN, "level"},
        {changed([](data_set &d) { d.seen_count[0][1] = 49; }), 0.95,
         "the 48 wells of the run, not 49"},
        {changed([](data_set &d) { d.seen_count[1][0] = -1; }), 0.95, "not -1"},
        {changed([](data_set &d) { d.wells[1] = 0; }), 0.95, "wells of run 2 must be at least 1"},
        {changed([](data_set &d) { d.ge[0] = -0.5; }), 0.95, "the ge of run 1"},
        {changed([](data_set &d) { d.ge[0] = INFINITY; }), 0.95, "the ge of run 1"},
        {changed([](data_set &d) { d.seen_count[2].pop_back(); }), 0.95, "1 counts for 2 runs"},
        {changed([](data_set &d) { d.seen_count.pop_back(); }), 0.95, "2 rows for 3 alleles"},
        {changed([](data_set &d) { d.wells.pop_back(); }), 0.95,
         "1 numbers of wells are given for 2 runs"},
        {changed([](data_set &d) {
             // All three are emptied together so that the tables agree on zero runs. Clearing the
             // wells alone would be refused for a mismatch with the two ge, and the limit on the
             // number of runs would not be reached.
             d.ge.clear();
             d.wells.clear();
             d.seen_count = {{}, {}, {}};
         }),
         0.95, "the number of runs must be between 1 and 50, not 0"},
    };
    for (const bad_case &c : cases) {
        const outcome<likelihood_results> r = analyse_likelihood(c.data, c.level);
        // Stops the test here, since refused() is read next and that needs a refusal.
        ASSERT_FALSE(r) << c.reason;
        EXPECT_NE(r.refused().message.find(c.reason), std::string::npos)
            << c.reason << ": " << r.refused().message;
    }
}

// Every interval of every quantity is proper whatever the data; the edge cases report what the
// likelihood supports and say so.
TEST(likelihood_analysis, edge_cases_give_proper_intervals_and_say_what_is_missing) {
    struct edge_case {
        const char *name;
        data_set data;
        bool fraction_estimate; // exists
        double fraction_lower;  // -1: strictly inside (0, 1)
        // Takes the same -1 as the lower end: strictly below 1. Any other value must be met
        // exactly.
        double fraction_upper;
        const char *warning; // empty: none expected
    };
    // An allele is saturated when it is seen in all 48 wells of both runs. {30, 48} fills run 2
    // only, so run 1 still bounds the rate above and the estimate exists, but a warning is due.
    const std::vector<edge_case> cases = {
        {"no mutant seen", two_by_48({{20, 30}, {25, 35}, {0, 0}}), true, 0.0, -1, ""},
        {"saturated mutant", two_by_48({{20, 30}, {25, 35}, {48, 48}}), true, -1, 1.0,
         "lower bound only"},
        {"saturated progenitor", two_by_48({{48, 48}, {25, 35}, {1, 2}}), false, 0.0, -1,
         "is not estimable, only bounded above"},
        {"saturated on both sides", two_by_48({{48, 48}, {25, 35}, {48, 48}}), false, 0.0, 1.0,
         "does not bound the mutant fraction"},
        {"nothing seen", two_by_48({{0, 0}, {0, 0}, {0, 0}}), false, 0.0, 1.0,
         "no allele was seen"},
        {"seen in every well of one run", two_by_48({{30, 48}, {25, 35}, {2, 1}}), true, -1, -1,
         "every well of run 2"},
        {"ge far from the entered", two_by_48({{45, 47}, {44, 47}, {2, 1}}), true, -1, -1,
         "times the entered ge"},
    };
    for (const edge_case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto r_made = analyse_likelihood(c.data);
        ASSERT_TRUE(r_made) << r_made.refused().message;
        const likelihood_results &r = *r_made;
        for (const auto &a : r.alleles) {
            expect_proper(a.rate.likelihood_interval, "allele");
            // For a saturated allele every larger rate fits the counts at least as well, so there
            // is no finite estimate and no upper end. Both checks work in either direction: other
            // alleles must have both.
            EXPECT_EQ(a.rate.estimate.has_value(), !a.saturated);
            EXPECT_EQ(a.rate.likelihood_interval.upper.is_unbounded(), a.saturated);
        }
        expect_proper(r.unseen.rate_likelihood_interval, "unseen");
        EXPECT_TRUE(r.unseen.rate_likelihood_interval.upper.is_number());
        expect_proper(r.total_rate.likelihood_interval, "total");
        expect_proper(r.d0.likelihood_interval, "d0");
        expect_proper(r.mutant_fraction.likelihood_interval, "fraction");
        EXPECT_EQ(r.mutant_fraction.estimate.has_value(), c.fraction_estimate);
        const interval f = r.mutant_fraction.likelihood_interval;
        if (c.fraction_lower < 0) {
            EXPECT_GT(f.lower.extended(), 0.0);
        } else {
            EXPECT_EQ(f.lower.extended(), c.fraction_lower);
        }
        if (c.fraction_upper < 0) {
            EXPECT_LT(f.upper.extended(), 1.0);
        } else {
            EXPECT_EQ(f.upper.extended(), c.fraction_upper);
        }
        // Not estimable exactly where a progenitor is saturated beside a mutant that was seen.
        EXPECT_EQ(r.mutant_fraction_bound_only, std::string(c.name) == "saturated progenitor");
        // One warning per cause: a saturated allele's warning covers the total rate too.
        EXPECT_FALSE(has_warning(r, "the total rate has a lower bound only"));
        // An empty string asks for no warnings at all. Where a fragment is given, further warnings
        // beside it are accepted.
        if (*c.warning != 0) {
            EXPECT_TRUE(has_warning(r, c.warning)) << c.warning;
        } else {
            EXPECT_TRUE(r.warnings.empty());
        }
    }
}

// The counts are away from every edge, so no end is pinned at 0 or 1 and the strict comparisons
// can hold.
TEST(likelihood_analysis, level_widens_the_intervals) {
    const data_set d = two_by_48({{20, 30}, {25, 35}, {1, 2}});
    const likelihood_results narrow = *analyse_likelihood(d, 0.5);
    const likelihood_results wide = *analyse_likelihood(d, 0.99);
    EXPECT_EQ(wide.level, 0.99);
    EXPECT_LT(wide.mutant_fraction.likelihood_interval.lower.extended(),
              narrow.mutant_fraction.likelihood_interval.lower.extended());
    EXPECT_GT(wide.mutant_fraction.likelihood_interval.upper.extended(),
              narrow.mutant_fraction.likelihood_interval.upper.extended());
    EXPECT_GT(wide.total_rate.likelihood_interval.upper.extended(),
              narrow.total_rate.likelihood_interval.upper.extended());
}

// A solve that fails (injected: one end comes back NaN) takes away that end only, with a warning
// naming the figure; the subject is still analysed and every other figure is what it was.
TEST(likelihood_analysis, a_failed_solve_fails_only_its_figure) {
    using inference::subject_model;
    struct injected {
        const char *name;
        inference::interval_solvers solvers;
        const char *warning;
    };
    // Just one solver is replaced in each of these; the others stay as default construction leaves
    // them, and the checks below expect ordinary figures from them.
    inference::interval_solvers rate_fails;
    rate_fails.rate = [](const subject_model &m, std::size_t allele,
                         const inference::critical_values &q) {
        // Calls the real solver first and spoils one end of the first allele, so the lower end and
        // the other alleles can still be compared with the normal run.
        interval ends = inference::rate_interval(m, allele, q);
        if (allele == 0) {
            ends.upper = interval_end::unknown();
        }
        return ends;
    };
    inference::interval_solvers total_fails;
    total_fails.total = [](const subject_model &, const inference::critical_values &,
                           inference::profile_workspace &) {
        // The upper end is an arbitrary known number, which keeps the lower end of d0 known. It is
        // not the solved value, so the total's upper end is not compared with the normal one.
        return interval{interval_end::unknown(), interval_end::of(2.0)};
    };
    inference::interval_solvers fraction_fails;
    fraction_fails.fraction = [](const subject_model &, const inference::critical_values &,
                                 inference::profile_workspace &) { return interval{}; };
    const std::vector<injected> cases = {
        {"rate", rate_fails,
         "the upper end of the likelihood interval of the rate of allele 10 could not be computed"},
        {"total", total_fails,
         "the lower end of the likelihood interval of the total rate could not be computed"},
        {"fraction", fraction_fails,
         "both ends of the likelihood interval of the mutant fraction could not be computed"},
    };
    const data_set d = two_by_48({{20, 30}, {25, 35}, {1, 2}});
    // The reference for exact equality, so the level used when none is given has to match the 0.95
    // passed along with the solvers.
    const likelihood_results normal = *analyse_likelihood(d);
    const auto same = [](const interval &a, const interval &b) { return a == b; };
    for (const injected &c : cases) {
        SCOPED_TRACE(c.name);
        const auto r_made = analyse_likelihood(d, 0.95, c.solvers);
        EXPECT_TRUE(r_made) << r_made.refused().message;
        const likelihood_results &r = *r_made;
        EXPECT_TRUE(has_warning(r, c.warning));
        const std::string which = c.name;
        const interval &rate = r.alleles[0].rate.likelihood_interval;
        // Comparing with the case's name checks both ways: the end is missing where its solver
        // failed and present in the other cases.
        EXPECT_EQ(rate.upper.is_unknown(), which == "rate");
        EXPECT_EQ(rate.lower, normal.alleles[0].rate.likelihood_interval.lower);
        EXPECT_TRUE(same(r.alleles[1].rate.likelihood_interval,
                         normal.alleles[1].rate.likelihood_interval));
        // The lower end of the total gives the upper end of d0 and the lower ends of the ge.
        EXPECT_EQ(r.total_rate.likelihood_interval.lower.is_unknown(), which == "total");
        EXPECT_EQ(r.d0.likelihood_interval.upper.is_unknown(), which == "total");
        EXPECT_FALSE(r.d0.likelihood_interval.lower.is_unknown());
        EXPECT_EQ(r.estimated_ge[1].likelihood_interval.lower.is_unknown(), which == "total");
        EXPECT_EQ(r.mutant_fraction.likelihood_interval.upper.is_unknown(), which == "fraction");
        if (which != "fraction") {
            EXPECT_TRUE(same(r.mutant_fraction.likelihood_interval,
                             normal.mutant_fraction.likelihood_interval));
        }
        // The estimates do not depend on the solves.
        EXPECT_EQ(r.mutant_fraction.estimate, normal.mutant_fraction.estimate);
        EXPECT_EQ(r.total_rate.estimate, normal.total_rate.estimate);
        // One failure adds exactly one warning, even for the total, whose lost end also takes ends
        // of d0 and of the ge with it.
        EXPECT_EQ(r.warnings.size(), normal.warnings.size() + 1);
    }
}

// Analyses on two threads at once give the same bits as one after the other.
TEST(likelihood_analysis, runs_on_several_threads_with_the_same_results) {
    std::vector<data_set> sets;
    for (std::int32_t m = 0; m < 16; ++m) {
        // Varies the counts while keeping them within 0 to 48; m = 7 gives {27, 30}, {25, 28}, {1,
        // 2}. For m = 0 and m = 15 no mutant is seen, so that edge is covered too.
        sets.push_back(two_by_48({{20 + m, 30}, {25, 35 - m}, {m % 3, m % 5}}));
    }
    // The second vector has its full size from the start, because the threads write by index and
    // must not make it grow.
    std::vector<double> alone, together(sets.size() * 2);
    for (const data_set &d : sets) {
        const likelihood_results r = *analyse_likelihood(d);
        alone.push_back(r.mutant_fraction.likelihood_interval.upper.extended());
        alone.push_back(r.total_rate.likelihood_interval.lower.extended());
    }
    const auto work = [&](std::size_t from) {
        // One thread takes the even sets and the other the odd ones. Set i owns slots 2i and 2i +
        // 1, so no element is written by both; the order of the two figures must match the pushes
        // above.
        for (std::size_t i = from; i < sets.size(); i += 2) {
            const likelihood_results r = *analyse_likelihood(sets[i]);
            together[2 * i] = r.mutant_fraction.likelihood_interval.upper.extended();
            together[2 * i + 1] = r.total_rate.likelihood_interval.lower.extended();
        }
    };
    std::thread a(work, 0), b(work, 1);
    // Both joins must come before the comparison, which reads what the threads wrote; destroying a
    // thread that is still joinable would also end the program.
    a.join();
    b.join();
    // Exact equality with no tolerance; a NaN on either side fails too, as it never equals itself.
    EXPECT_EQ(alone, together);
}

} // namespace
} // namespace mutfreq::test
