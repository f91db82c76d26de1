/*
 * Turns a finished test of equal shares into a result whose figures carry likelihood intervals,
 * and renders that result as tables of cells. The result is built first: it takes over the test
 * and, when a level was given, derives shares and contrasts from it, leaving them empty otherwise.
 * The tables are then made by walking two static lists of columns, each entry pairing a name with
 * a function that reads one cell from a lightweight row view. Because names and cells come from
 * the same list, a heading cannot drift from its values. The helpers between them settle which
 * cells become NA.
 */
#include "analysis/comparison_result.hpp"

#include <cmath>
#include <span>
#include <utility>

namespace mutfreq {
namespace {

using inference::pair_test;

// A figure with its likelihood interval at `level`.
figure likelihood_figure(const char *name, const char *unit, const std::optional<double> &estimate,
                         const interval &range, double level) {
    figure f;
    f.name = name;
    f.unit = unit;
    f.estimate = estimate;
    // The interval is stored under the likelihood method because likelihood_range finds it again
    // by that tag; under another tag the lookup would fall back to its default interval. It is
    // added even when the estimate is empty, so a share that cannot be estimated still shows its
    // bound.
    f.intervals.push_back({interval_method::likelihood, level, range});
    return f;
}

// A number cell; NaN (never expected) is NA.
result_cell number_cell(double value) {
    return std::isnan(value) ? result_cell::na() : result_cell::of(value);
}
result_cell number_cell(const std::optional<double> &value) {
    // An empty optional and a NaN inside a filled one both end as NA, the latter through the
    // overload for plain doubles.
    return value ? number_cell(*value) : result_cell::na();
}

// "upper" where a p-value is an upper bound (the Monte Carlo floor), "none" where it is not.
result_cell bound_cell(bool bound) {
    return result_cell::of_text(bound ? "upper" : "none");
}

// One row of the comparisons table: the test that all shares are equal (`pair` null, `index`
// unused), or the test of the pair test.pairs[index].
struct comparison_row {
    // The row only refers to the result, so the result must outlive it; comparison_tables makes
    // each row as a temporary for a single cells_of call.
    const comparison_result &result;
    const pair_test *pair;
    // Kept beside the pointer because the contrasts are a separate list parallel to test.pairs,
    // and the pair itself does not say where it stands in that list.
    std::size_t index;
};

// A figure of the pair tests only: NA in the row of the test of equality.
result_cell of_pair(const comparison_row &r, double pair_test::*value) {
    // The column names the field through a member pointer, so the null check for the row of the
    // test of equality is made here once instead of in each column's function.
    return r.pair ? number_cell(r.pair->*value) : result_cell::na();
}
result_cell pair_bound(const comparison_row &r, bool pair_test::*flag) {
    return r.pair ? bound_cell(r.pair->*flag) : result_cell::na();
}
// The pair's test, else the test of equality.
result_cell either(const comparison_row &r, double pair_test::*of_pair_test,
                   double inference::fraction_comparison::*of_all) {
    // Two member pointers are needed because the two tests are different types with different
    // field names, such as p_two_sided for a pair and p for the test of equality. Unlike of_pair,
    // this gives a number in both kinds of row.
    return number_cell(r.pair ? r.pair->*of_pair_test : r.result.test.*of_all);
}

// A figure of one subject of the pair: null in the row of the test of equality and without a
// level.
const figure *share_of(const comparison_row &r, bool first) {
    // Without a level the shares are an empty list, so this check must come before the indexing
    // below.
    if (!r.pair || r.result.shares.empty()) {
        return nullptr;
    }
    // The pair's first and second are zero-based subject positions and index the shares directly:
    // for the pair (0, 2), first reads shares[0] and second reads shares[2].
    return &r.result.shares[first ? r.pair->first : r.pair->second];
}
// The pair's ratio or difference: null in the row of the test of equality and without a level.
const figure *contrast_of(const comparison_row &r, figure pair_contrasts::*which) {
    if (!r.pair || r.result.contrasts.empty()) {
        return nullptr;
    }
    // Contrasts are indexed by the pair's place, not by subject. With three subjects the pairs are
    // (0,1), (0,2), (1,2), so the row at index 2 reads contrasts[2] while its shares are 1 and 2.
    return &(r.result.contrasts[r.index].*which);
}
result_cell estimate_cell(const figure *f) {
    return f ? number_cell(f->estimate) : result_cell::na();
}
result_cell end_cell(const figure *f, bool upper) {
    // A null figure, from share_of or contrast_of, makes both ends NA, matching what estimate_cell
    // gives for the same row.
    if (!f) {
        return result_cell::na();
    }
    const interval &range = likelihood_range(*f);
    return result_cell::of_end(upper ? range.upper : range.lower);
}

// The order of entries is the order of the output columns. Each function is called for the row of
// the test of equality too, where the pair is null, so it must go through a helper or check the
// pair before using it.
const column<comparison_row> COMPARISON_COLUMNS[] = {
    {"comparison",
     [](const comparison_row &r) { return result_cell::of_text(r.pair ? "pair" : "all"); }},
    {"first",
     [](const comparison_row &r) {
         // The row of the test of equality gets empty text here, not NA, since it has no single
         // first subject.
         return result_cell::of_text(r.pair ? r.result.subjects[r.pair->first] : "");
     }},
    {"second",
     [](const comparison_row &r) {
         return result_cell::of_text(r.pair ? r.result.subjects[r.pair->second] : "");
     }},
    {"statistic",
     [](const comparison_row &r) {
         return either(r, &pair_test::statistic, &inference::fraction_comparison::statistic);
     }},
    {"df",
     [](const comparison_row &r) {
         // A pair's test asks whether two shares are equal, which is one constraint and so one
         // degree of freedom; the test of equality brings its own count.
         return result_cell::of_integer(r.pair ? 1 : r.result.test.df);
     }},
    {"p_two_sided",
     [](const comparison_row &r) {
         return either(r, &pair_test::p_two_sided, &inference::fraction_comparison::p);
     }},
    {"p_two_sided_holm",
     [](const comparison_row &r) { return of_pair(r, &pair_test::p_two_sided_holm); }},
    {"signed_root", [](const comparison_row &r) { return of_pair(r, &pair_test::signed_root); }},
    {"p_first_greater",
     [](const comparison_row &r) { return of_pair(r, &pair_test::p_first_greater); }},
    {"p_first_greater_holm",
     [](const comparison_row &r) { return of_pair(r, &pair_test::p_first_greater_holm); }},
    {"p_first_less", [](const comparison_row &r) { return of_pair(r, &pair_test::p_first_less); }},
    {"p_first_less_holm",
     [](const comparison_row &r) { return of_pair(r, &pair_test::p_first_less_holm); }},
    {"p_two_sided_mc_se",
     [](const comparison_row &r) {
         return either(r, &pair_test::p_two_sided_se, &inference::fraction_comparison::p_se);
     }},
    {"p_first_greater_mc_se",
     [](const comparison_row &r) { return of_pair(r, &pair_test::p_first_greater_se); }},
    {"p_first_less_mc_se",
     [](const comparison_row &r) { return of_pair(r, &pair_test::p_first_less_se); }},
    {"simulations",
     [](const comparison_row &r) { return result_cell::of_integer(r.result.test.simulations); }},
    {"p_chi_square",
     [](const comparison_row &r) {
         return either(r, &pair_test::p_chi_square, &inference::fraction_comparison::p_chi_square);
     }},
    {"p_chi_square_first_greater",
     [](const comparison_row &r) { return of_pair(r, &pair_test::p_chi_square_first_greater); }},
    {"p_chi_square_first_less",
     [](const comparison_row &r) { return of_pair(r, &pair_test::p_chi_square_first_less); }},
    {"p_two_sided_conservative",
     [](const comparison_row &r) {
         return either(r, &pair_test::p_two_sided_conservative,
                       &inference::fraction_comparison::p_conservative);
     }},
    {"p_first_greater_conservative",
     [](const comparison_row &r) { return of_pair(r, &pair_test::p_first_greater_conservative); }},
    {"p_first_less_conservative",
     [](const comparison_row &r) { return of_pair(r, &pair_test::p_first_less_conservative); }},
    {"level", [](const comparison_row &r) { return number_cell(r.result.test.level); }},
    {"first_fraction", [](const comparison_row &r) { return estimate_cell(share_of(r, true)); }},
    {"first_fraction_lower",
     [](const comparison_row &r) { return end_cell(share_of(r, true), false); }},
    {"first_fraction_upper",
     [](const comparison_row &r) { return end_cell(share_of(r, true), true); }},
    {"second_fraction", [](const comparison_row &r) { return estimate_cell(share_of(r, false)); }},
    {"second_fraction_lower",
     [](const comparison_row &r) { return end_cell(share_of(r, false), false); }},
    {"second_fraction_upper",
     [](const comparison_row &r) { return end_cell(share_of(r, false), true); }},
    {"ratio",
     [](const comparison_row &r) { return estimate_cell(contrast_of(r, &pair_contrasts::ratio)); }},
    {"ratio_lower",
     [](const comparison_row &r) {
         return end_cell(contrast_of(r, &pair_contrasts::ratio), false);
     }},
    {"ratio_upper",
     [](const comparison_row &r) {
         return end_cell(contrast_of(r, &pair_contrasts::ratio), true);
     }},
    {"difference",
     [](const comparison_row &r) {
         return estimate_cell(contrast_of(r, &pair_contrasts::difference));
     }},
    {"difference_lower",
     [](const comparison_row &r) {
         return end_cell(contrast_of(r, &pair_contrasts::difference), false);
     }},
    {"difference_upper",
     [](const comparison_row &r) {
         return end_cell(contrast_of(r, &pair_contrasts::difference), true);
     }},
    {"p_two_sided_bound",
     [](const comparison_row &r) {
         // Written out because either takes only fields of type double. This flag exists for both
         // kinds of test, so the row of the test of equality is filled here, while the other bound
         // columns are NA in it.
         return bound_cell(r.pair ? r.pair->p_two_sided_bound : r.result.test.p_bound);
     }},
    {"p_two_sided_holm_bound",
     [](const comparison_row &r) { return pair_bound(r, &pair_test::p_two_sided_holm_bound); }},
    {"p_first_greater_bound",
     [](const comparison_row &r) { return pair_bound(r, &pair_test::p_first_greater_bound); }},
    {"p_first_greater_holm_bound",
     [](const comparison_row &r) { return pair_bound(r, &pair_test::p_first_greater_holm_bound); }},
    {"p_first_less_bound",
     [](const comparison_row &r) { return pair_bound(r, &pair_test::p_first_less_bound); }},
    {"p_first_less_holm_bound",
     [](const comparison_row &r) { return pair_bound(r, &pair_test::p_first_less_holm_bound); }},
};

// One subject's share.
struct share_row {
    const comparison_result &result;
    std::size_t subject;
};

// These functions index shares and bound_only without a check, so they may be used only on a
// result made with a level and with a subject below the number of shares.
const column<share_row> SHARE_COLUMNS[] = {
    {"subject",
     [](const share_row &r) { return result_cell::of_text(r.result.subjects[r.subject]); }},
    {"estimate",
     [](const share_row &r) { return number_cell(r.result.shares[r.subject].estimate); }},
    {"lower",
     [](const share_row &r) {
         return result_cell::of_end(likelihood_range(r.result.shares[r.subject]).lower);
     }},
    {"upper",
     [](const share_row &r) {
         return result_cell::of_end(likelihood_range(r.result.shares[r.subject]).upper);
     }},
    {"bound_only",
     [](const share_row &r) { return result_cell::of_bool(r.result.bound_only[r.subject]); }},
};

// Row is deduced from the span, which a plain array would not allow, so callers turn the column
// array into a span first.
template <typename Row> std::vector<std::string> names_of(std::span<const column<Row>> columns) {
    std::vector<std::string> names;
    add_column_names(names, columns);
    return names;
}

template <typename Row>
std::vector<result_cell> cells_of(const Row &row, std::span<const column<Row>> columns) {
    std::vector<result_cell> cells;
    add_cells(cells, row, columns);
    return cells;
}

} // namespace

// The arguments are taken by value and moved into the result, which then owns all it needs. The
// order of subjects must be the one the test used, because pairs and shares refer to subjects by
// position.
comparison_result make_comparison_result(std::vector<std::string> subjects, std::string measure,
                                         inference::fraction_comparison test) {
    comparison_result out;
    out.subjects = std::move(subjects);
    out.measure = std::move(measure);
    // From here on the test is read through out.test, since the parameter has been moved from.
    out.test = std::move(test);
    // Without a level the three lists below stay empty, and that emptiness is what share_of and
    // contrast_of look for.
    if (out.test.level) {
        const double level = *out.test.level;
        for (const inference::subject_share &share : out.test.shares) {
            out.shares.push_back(likelihood_figure("fraction", "fraction", share.share.estimate,
                                                   share.share.likelihood_interval, level));
            // Added in the same pass as the share so that both lists keep one entry per subject at
            // the same position.
            out.bound_only.push_back(share.bound_only);
        }
        for (const pair_test &pair : out.test.pairs) {
            // The braces fill pair_contrasts in its declared order, ratio then difference;
            // swapping them would compile and exchange the two columns.
            out.contrasts.push_back(
                {likelihood_figure("ratio", "ratio", pair.ratio.estimate,
                                   pair.ratio.likelihood_interval, level),
                 likelihood_figure("difference", "fraction", pair.difference.estimate,
                                   pair.difference.likelihood_interval, level)});
        }
    }
    return out;
}

const interval &likelihood_range(const figure &f) {
    // Static because a reference is returned: a local default would be gone by the time the caller
    // read it. When the interval is found, the reference points into the figure and lasts no
    // longer than that does.
    static const interval NOT_MADE{};
    const figure_interval *found = f.by(interval_method::likelihood);
    return found ? found->range : NOT_MADE;
}

std::vector<result_table> comparison_tables(const comparison_result &result) {
    std::vector<result_table> tables;
    const std::span<const column<comparison_row>> columns(COMPARISON_COLUMNS);
    result_table comparisons{"comparisons", names_of(columns), {}};
    // The null pair marks this as the test of all subjects; the index 0 is a placeholder that is
    // not read.
    comparisons.rows.push_back(cells_of(comparison_row{result, nullptr, 0}, columns));
    // One row follows per pair in the order of test.pairs, so three subjects with three pairs give
    // four rows in all.
    for (std::size_t i = 0; i < result.test.pairs.size(); ++i) {
        comparisons.rows.push_back(
            cells_of(comparison_row{result, &result.test.pairs[i], i}, columns));
    }
    tables.push_back(std::move(comparisons));
    // Tests the same level that decided whether the shares were filled, so a result without one
    // gives a single table and not an empty second one.
    if (result.test.level) {
        const std::span<const column<share_row>> share_columns(SHARE_COLUMNS);
        result_table fractions{"fractions", names_of(share_columns), {}};
        for (std::size_t s = 0; s < result.shares.size(); ++s) {
            fractions.rows.push_back(cells_of(share_row{result, s}, share_columns));
        }
        tables.push_back(std::move(fractions));
    }
    return tables;
}

} // namespace mutfreq
