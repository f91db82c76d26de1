/*
 * Turns the typed results of analysed subjects into named tables of cells, either whole or as
 * header names plus one subject's rows at a time. Fixed columns are declared as arrays that pair a
 * name with a function reading the cell from a row object, so one entry yields both header and
 * value. Columns generated from the declared figures and the spectrum have a function for the
 * names and another for the cells, and these pairs must walk the same lists in the same order.
 * Parts a subject lacks become NA cells, which keeps rows as wide as their header.
 */
#include "analysis/result_tables.hpp"

#include <algorithm>

#include "analysis/subject_figures.hpp"

namespace mutfreq {
namespace {

using likelihood = inference::likelihood_results;
using allele_likelihood = inference::allele_likelihood;

result_cell na() {
    return result_cell::na();
}

// Takes an optional, so a plain double converts as well and columns can pass a figure on without
// testing whether it has a value.
result_cell of(const std::optional<double> &value) {
    return result_cell::of(value);
}

result_cell integer(std::int64_t value) {
    return result_cell::of_integer(value);
}

// By value and moved on: a temporary is handed over without a copy, while a caller passing a field
// of the result keeps its own string.
result_cell text(std::string value) {
    return result_cell::of_text(std::move(value));
}

// An interval that was not made gives NA; an existing one goes through of_end, the cell form used
// in this table code for interval ends, rather than the one for estimates.
result_cell lower(const std::optional<interval> &range) {
    return range ? result_cell::of_end(range->lower) : na();
}

result_cell upper(const std::optional<interval> &range) {
    return range ? result_cell::of_end(range->upper) : na();
}

// One text cell of a list: the cells' texts separated by ';'.
template <typename T, typename F> result_cell joined(const std::vector<T> &items, F cell_of) {
    // With run sizes 96, 96 and 48 the text is "96;96;48". An empty list gives an empty text cell,
    // not NA; callers that want NA for an absent analysis test for it before joining.
    std::string joined_text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // The separator depends on the index, not on whether the text is still empty, so an item
        // whose own text is empty would still keep its position in the list.
        if (i > 0) {
            joined_text += ';';
        }
        // Items are first made into cells, so a value in a list gets the same text as cell_text
        // gives it elsewhere, and a missing one still takes its place.
        joined_text += cell_text(cell_of(items[i]));
    }
    return text(std::move(joined_text));
}

result_cell sizes(const std::vector<std::int32_t> &list) {
    return joined(list, [](std::int32_t size) { return integer(size); });
}

// A cell of the likelihood analysis: NA where it was not made (the classic format).
template <typename F> result_cell from_likelihood(const subject_result &r, F cell) {
    // The callback runs only when the analysis exists, so column functions can take it by
    // reference and need no test of their own.
    return r.likelihood ? cell(*r.likelihood) : na();
}

// Column order is the order of these entries. An entry inserted in the middle shifts the position
// of those after it, which breaks readers that go by position; the generated, check and spectrum
// columns are appended behind this array.
const column<subject_result> SUBJECT_COLUMNS[] = {
    {"subject", [](const subject_result &r) { return text(r.subject); }},
    {"seed", [](const subject_result &r) { return integer(r.seed); }},
    {"replicates", [](const subject_result &r) { return integer(r.replicates); }},
    {"runs", [](const subject_result &r) { return integer(std::ssize(r.runs)); }},
    {"alleles", [](const subject_result &r) { return integer(std::ssize(r.alleles)); }},
    {"total_rate", [](const subject_result &r) { return of(r.total_rate.estimate); }},
    {"total_rate_se", [](const subject_result &r) { return of(r.total_rate.bootstrap_se); }},
    {"total_rate_lower",
     [](const subject_result &r) { return lower(r.total_rate.bootstrap_interval); }},
    {"total_rate_upper",
     [](const subject_result &r) { return upper(r.total_rate.bootstrap_interval); }},
    {"d0", [](const subject_result &r) { return of(r.d0.estimate); }},
    {"d0_se", [](const subject_result &r) { return of(r.d0.bootstrap_se); }},
    {"d0_lower", [](const subject_result &r) { return lower(r.d0.bootstrap_interval); }},
    {"d0_upper", [](const subject_result &r) { return upper(r.d0.bootstrap_interval); }},
    {"mutant_fraction", [](const subject_result &r) { return of(r.mutant_fraction.estimate); }},
    {"mutant_fraction_asin", [](const subject_result &r) { return of(r.mutant_fraction.asin); }},
    {"mutant_fraction_asin_se",
     [](const subject_result &r) { return of(r.mutant_fraction.asin_bootstrap_se); }},
    {"mutant_fraction_asin_lower",
     [](const subject_result &r) { return lower(r.mutant_fraction.asin_bootstrap_interval); }},
    {"mutant_fraction_asin_upper",
     [](const subject_result &r) { return upper(r.mutant_fraction.asin_bootstrap_interval); }},
    {"estimated_ge",
     [](const subject_result &r) {
         // One value per run in run order, so the n-th value here belongs to the n-th run of the
         // runs table.
         return joined(r.runs, [](const run_result &run) { return of(run.estimated_ge); });
     }},
    {"warnings",
     [](const subject_result &r) {
         // Warnings are separated by "; " with a space, unlike the bare ';' of value lists. A
         // subject without findings gets an empty text, not NA.
         std::string warnings;
         for (const finding &f : r.findings) {
             if (!warnings.empty()) {
                 warnings += "; ";
             }
             warnings += finding_text(f);
         }
         return text(std::move(warnings));
     }},
    // The likelihood analysis's columns follow the classic ones, so that scripts reading the
    // older columns by position keep working.
    {"level",
     [](const subject_result &r) {
         return from_likelihood(r, [](const likelihood &l) { return result_cell::of(l.level); });
     }},
    {"total_rate_likelihood_lower",
     [](const subject_result &r) {
         return from_likelihood(r, [](const likelihood &l) {
             return result_cell::of_end(l.total_rate.likelihood_interval.lower);
         });
     }},
    {"total_rate_likelihood_upper",
     [](const subject_result &r) {
         return from_likelihood(r, [](const likelihood &l) {
             return result_cell::of_end(l.total_rate.likelihood_interval.upper);
         });
     }},
    {"d0_likelihood_lower",
     [](const subject_result &r) {
         return from_likelihood(r, [](const likelihood &l) {
             return result_cell::of_end(l.d0.likelihood_interval.lower);
         });
     }},
    {"d0_likelihood_upper",
     [](const subject_result &r) {
         return from_likelihood(r, [](const likelihood &l) {
             return result_cell::of_end(l.d0.likelihood_interval.upper);
         });
     }},
    {"mutant_fraction_likelihood_estimate",
     [](const subject_result &r) {
         // The estimate held by the likelihood analysis itself; the mutant_fraction column above
         // reads the subject's own figure, so the two cells come from different places.
         return from_likelihood(r,
                                [](const likelihood &l) { return of(l.mutant_fraction.estimate); });
     }},
    {"mutant_fraction_likelihood_lower",
     [](const subject_result &r) {
         return from_likelihood(r, [](const likelihood &l) {
             return result_cell::of_end(l.mutant_fraction.likelihood_interval.lower);
         });
     }},
    {"mutant_fraction_likelihood_upper",
     [](const subject_result &r) {
         return from_likelihood(r, [](const likelihood &l) {
             return result_cell::of_end(l.mutant_fraction.likelihood_interval.upper);
         });
     }},
    {"estimated_ge_likelihood_lower",
     [](const subject_result &r) {
         // Two levels of absence: without the analysis the whole cell is NA, while with it the
         // cell is a list with one lower end per entry of estimated_ge.
         return from_likelihood(r, [](const likelihood &l) {
             return joined(l.estimated_ge, [](const auto &e) {
                 return result_cell::of_end(e.likelihood_interval.lower);
             });
         });
     }},
    {"estimated_ge_likelihood_upper",
     [](const subject_result &r) {
         return from_likelihood(r, [](const likelihood &l) {
             return joined(l.estimated_ge, [](const auto &e) {
                 return result_cell::of_end(e.likelihood_interval.upper);
             });
         });
     }},
    {"unseen_mutant_sizes",
     [](const subject_result &r) {
         // An analysis that lists no unseen sizes gives an empty text, which stays distinct from
         // the NA of a subject without the analysis.
         return from_likelihood(r, [](const likelihood &l) { return sizes(l.unseen.sizes); });
     }},
    {"unseen_rate_likelihood_upper",
     [](const subject_result &r) {
         return from_likelihood(r, [](const likelihood &l) {
             return result_cell::of_end(l.unseen.rate_likelihood_interval.upper);
         });
     }},
    // For a paper's table.
    {"mutant_fraction_lower",
     [](const subject_result &r) { return lower(r.mutant_fraction.bootstrap_interval); }},
    {"mutant_fraction_upper",
     [](const subject_result &r) { return upper(r.mutant_fraction.bootstrap_interval); }},
    {"mutant_fraction_likelihood_bound_only",
     [](const subject_result &r) {
         // Tells a reader whether the analysis marked the mutant fraction as a bound only, so that
         // the interval columns above can be read accordingly.
         return from_likelihood(r, [](const likelihood &l) {
             return result_cell::of_bool(l.mutant_fraction_bound_only);
         });
     }},
    {"progenitors", [](const subject_result &r) { return sizes(r.progenitors); }},
    {"total_wells", [](const subject_result &r) { return integer(r.total_wells); }},
    {"ge_screened", [](const subject_result &r) { return result_cell::of(r.ge_screened); }},
    {"mutant_observations", [](const subject_result &r) { return integer(r.mutant_observations); }},
};

// The per-well checks' columns: a subject without checks has NA in each.
struct checks_row {
    // Null for a subject without checks. The row does not own the summary: it points into the
    // subject's result, which must outlive the row.
    const well_check_summary *summary;
};

// A cell of the checks of a subject that has them, else NA.
template <typename F> result_cell from_checks(const checks_row &r, F cell) {
    // The callback gets the test results and the summary that holds them, because some columns
    // need what only the summary has, such as the crowded samples and the findings.
    return r.summary ? cell(r.summary->results, *r.summary) : na();
}

using checks = inference::well_check_results;

// A cell of the test of wells with both progenitors: NA with one progenitor size.
template <typename F> result_cell from_pairs(const checks_row &r, F cell) {
    // NA arises in two ways here: the subject has no checks, or it has them but the pair test
    // could not be made. The callback is captured by reference, which is fine because it is called
    // before this function returns.
    return from_checks(r, [&](const checks &c, const well_check_summary &) {
        return c.pair_testable ? cell(c.pairs_total) : na();
    });
}

// These names also go out on their own through well_check_columns(), so a change here changes the
// subjects table and that list together.
const column<checks_row> CHECK_COLUMNS[] = {
    {"blank_wells",
     [](const checks_row &r) {
         return from_checks(r, [](const checks &c, const well_check_summary &) {
             return integer(c.blanks.blank_wells);
         });
     }},
    {"blank_wells_with_allele",
     [](const checks_row &r) {
         return from_checks(r, [](const checks &c, const well_check_summary &) {
             return integer(c.blanks.with_allele);
         });
     }},
    {"blank_contamination_rate",
     [](const checks_row &r) {
         return from_checks(
             r, [](const checks &c, const well_check_summary &) { return of(c.blanks.rate); });
     }},
    {"blank_contamination_lower",
     [](const checks_row &r) {
         return from_checks(
             r, [](const checks &c, const well_check_summary &) { return of(c.blanks.lower); });
     }},
    {"blank_contamination_upper",
     [](const checks_row &r) {
         return from_checks(
             r, [](const checks &c, const well_check_summary &) { return of(c.blanks.upper); });
     }},
    {"both_progenitors_wells",
     [](const checks_row &r) {
         return from_pairs(r, [](const inference::excess_test &t) { return integer(t.observed); });
     }},
    {"both_progenitors_expected",
     [](const checks_row &r) {
         return from_pairs(r, [](const inference::excess_test &t) { return of(t.expected); });
     }},
    {"both_progenitors_p",
     [](const checks_row &r) {
         return from_pairs(r, [](const inference::excess_test &t) { return of(t.p); });
     }},
    {"crowded_mutant_wells",
     [](const checks_row &r) {
         return from_checks(r, [](const checks &c, const well_check_summary &) {
             return integer(c.crowded_mutants_total.observed);
         });
     }},
    {"crowded_mutant_expected",
     [](const checks_row &r) {
         return from_checks(r, [](const checks &c, const well_check_summary &) {
             return of(c.crowded_mutants_total.expected);
         });
     }},
    {"crowded_mutant_p",
     [](const checks_row &r) {
         return from_checks(r, [](const checks &c, const well_check_summary &) {
             return of(c.crowded_mutants_total.p);
         });
     }},
    {"wells_over_allele_limit",
     [](const checks_row &r) {
         // Counts the samples listed in the summary, whereas the crowded mutant columns above come
         // from the test totals in the results.
         return from_checks(r, [](const checks &, const well_check_summary &s) {
             return integer(std::ssize(s.crowded_samples));
         });
     }},
    {"well_check_warnings",
     [](const checks_row &r) {
         return from_checks(r, [](const checks &, const well_check_summary &s) {
             std::string warnings;
             for (const finding &f : well_check_findings(s)) {
                 // The separator is chosen before the append, so the first finding gets none. The
                 // checks' findings stay out of the "warnings" column, which reads the subject's
                 // own findings.
                 warnings += (warnings.empty() ? "" : "; ") + finding_text(f);
             }
             return text(std::move(warnings));
         });
     }},
};

// Both the subjects table and the spectrum table loop over this array for their names and for
// their cells, so an entry added here appears in both with header and values in step. The leading
// spaces in two labels indent them under the mean change they are parts of; the names, not the
// labels, form column names.
const lineage_figure FIGURES[] = {
    {"fraction", "mutant fraction", &inference::lineage_spectrum::fraction},
    {"expansion_fraction", "expansion fraction", &inference::lineage_spectrum::expansion_fraction},
    {"contraction_fraction", "contraction fraction",
     &inference::lineage_spectrum::contraction_fraction},
    {"expansion_share", "expansion share", &inference::lineage_spectrum::expansion_share},
    {"mean_change", "mean change (repeats)", &inference::lineage_spectrum::mean_change},
    {"expansion_change", "  expansion part", &inference::lineage_spectrum::expansion_change},
    {"contraction_change", "  contraction part", &inference::lineage_spectrum::contraction_change},
};

// A spectrum figure's estimate, lower and upper end; all NA where there is no such figure.
void add_figure(std::vector<result_cell> &row, const inference::spectrum_figure *f) {
    if (!f) {
        row.insert(row.end(), 3, na());
        return;
    }
    row.push_back(of(f->estimate));
    row.push_back(lower(f->likelihood_interval));
    row.push_back(upper(f->likelihood_interval));
}

// The stem "fraction" gives "fraction", "fraction_lower" and "fraction_upper". The order must stay
// that of the cells pushed by add_figure.
void add_spectrum_figure_names(std::vector<std::string> &names, const std::string &stem) {
    names.push_back(stem);
    names.push_back(stem + "_lower");
    names.push_back(stem + "_upper");
}

// The subject's spectrum columns (after all others in the subjects table).
const std::vector<std::string> &spectrum_subject_columns() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid and the size can be asked for again for each subject without rebuilding the
    // list.
    static const std::vector<std::string> columns = [] {
        std::vector<std::string> c = {"repeat_unit", "stutter_window"};
        for (const char *name : {"expansion_fraction", "contraction_fraction"}) {
            // The prefix keeps the subject's overall fractions apart from those of a lineage:
            // spectrum_expansion_fraction against lineage1_expansion_fraction.
            add_spectrum_figure_names(c, std::string("spectrum_") + name);
        }
        // Both lineages get their columns whatever the data hold, since the header must be the
        // same for all subjects. Each takes 24 names: the progenitor, seven figures of three
        // names, and two largest changes.
        for (const char *lineage : {"lineage1_", "lineage2_"}) {
            c.push_back(std::string(lineage) + "progenitor");
            for (const lineage_figure &f : FIGURES) {
                // The name is made a std::string first because two C strings cannot be added with
                // +.
                add_spectrum_figure_names(c, lineage + std::string(f.name));
            }
            c.push_back(std::string(lineage) + "largest_expansion");
            c.push_back(std::string(lineage) + "largest_contraction");
        }
        c.push_back("stutter_sizes");
        c.push_back("equidistant_sizes");
        return c;
    }();
    return columns;
}

// A largest change in repeats, NA where none was seen.
result_cell largest(const std::optional<inference::largest_change> &change) {
    return change ? result_cell::of(change->repeats) : na();
}

// Pushes the cells in the order of spectrum_subject_columns(). Nothing here compares the two, so a
// column added to one must be added to the other at the same place, or later values land under
// wrong names.
void add_spectrum_subject_cells(std::vector<result_cell> &row, const subject_result &result) {
    if (!result.spectrum) {
        // The fill takes its width from the header list, so it follows when columns are added: 8
        // leading names, 2 times 24 for the lineages and 2 size lists make 58 NA cells.
        row.insert(row.end(), spectrum_subject_columns().size(), na());
        return;
    }
    const inference::spectrum_results &s = *result.spectrum;
    row.push_back(result_cell::of(s.settings.repeat_unit));
    // The window is one text cell, lowest and highest joined by ':', so a window from -1.5 to -0.5
    // reads "-1.5:-0.5". NA means that no stutter window was set.
    row.push_back(s.settings.stutter ? text(shortest_decimal(s.settings.stutter->lowest) + ":" +
                                            shortest_decimal(s.settings.stutter->highest))
                                     : na());
    add_figure(row, &s.expansion_fraction);
    add_figure(row, &s.contraction_fraction);
    // Runs twice whatever the number of lineages. With a single one, the second pass has a null
    // lineage and pushes 24 NA cells, which keeps the size lists after it under their own names.
    for (std::size_t l = 0; l < 2; ++l) {
        const inference::lineage_spectrum *lineage =
            l < s.lineages.size() ? &s.lineages[l] : nullptr;
        row.push_back(lineage ? integer(lineage->progenitor) : na());
        for (const lineage_figure &f : FIGURES) {
            add_figure(row, lineage ? &(lineage->*f.member) : nullptr);
        }
        row.push_back(lineage ? largest(lineage->largest_expansion) : na());
        row.push_back(lineage ? largest(lineage->largest_contraction) : na());
    }
    std::string stutter, equidistant;
    for (const inference::spectrum_allele &a : s.alleles) {
        // Stutter is tested first, so an allele that is both stutter and equidistant is listed
        // once, under stutter. Other mutants appear in neither list.
        if (a.stutter || a.direction == inference::change_direction::equidistant) {
            std::string &list = a.stutter ? stutter : equidistant;
            if (!list.empty()) {
                list += ';';
            }
            list += std::to_string(a.size);
        }
    }
    // Where no allele qualified the cell is an empty text; NA is kept for subjects without a
    // spectrum.
    row.push_back(text(stutter));
    row.push_back(text(equidistant));
}

// One row of the per-allele table: a kept allele of a subject.
struct allele_of_subject {
    // The subject travels with the allele because the seed, the wells per run and the level are
    // stored there. Both are references, so the result must outlive the row.
    const subject_result &subject;
    const allele_result &allele;
};

// A cell of the allele's likelihood analysis: NA where it was not made.
template <typename F> result_cell from_allele_likelihood(const allele_of_subject &r, F cell) {
    return r.allele.likelihood ? cell(*r.allele.likelihood) : na();
}

const column<allele_of_subject> ALLELE_COLUMNS[] = {
    {"subject", [](const allele_of_subject &r) { return text(r.subject.subject); }},
    {"seed", [](const allele_of_subject &r) { return integer(r.subject.seed); }},
    {"replicates", [](const allele_of_subject &r) { return integer(r.subject.replicates); }},
    {"allele", [](const allele_of_subject &r) { return integer(r.allele.size); }},
    {"progenitor",
     [](const allele_of_subject &r) { return result_cell::of_bool(r.allele.progenitor); }},
    {"seen",
     [](const allele_of_subject &r) {
         // Lines up by position with the wells column: seen "3;0" beside wells "96;48" means 3 of
         // 96 wells in the first run and 0 of 48 in the second.
         return joined(r.allele.seen, [](std::int32_t count) { return integer(count); });
     }},
    {"wells",
     [](const allele_of_subject &r) {
         // The same list on every allele row of a subject, repeated so that a row can be read
         // without the runs table.
         return joined(r.subject.runs, [](const run_result &run) { return integer(run.wells); });
     }},
    {"rate", [](const allele_of_subject &r) { return of(r.allele.rate); }},
    {"rate_likelihood_lower",
     [](const allele_of_subject &r) {
         return from_allele_likelihood(r, [](const allele_likelihood &a) {
             return result_cell::of_end(a.rate.likelihood_interval.lower);
         });
     }},
    {"rate_likelihood_upper",
     [](const allele_of_subject &r) {
         return from_allele_likelihood(r, [](const allele_likelihood &a) {
             return result_cell::of_end(a.rate.likelihood_interval.upper);
         });
     }},
    {"gof_deviance",
     [](const allele_of_subject &r) {
         return from_allele_likelihood(r, [](const allele_likelihood &a) {
             // An allele that could not be tested has NA for the deviance and for p, although its
             // likelihood analysis exists.
             return a.gof.testable ? result_cell::of(a.gof.deviance) : na();
         });
     }},
    {"gof_df",
     [](const allele_of_subject &r) {
         // Differs from its neighbours: an untestable allele shows 0 degrees of freedom, not NA.
         // NA here means that the allele has no likelihood analysis, so the two cases can be told
         // apart in this column.
         return from_allele_likelihood(
             r, [](const allele_likelihood &a) { return integer(a.gof.testable ? a.gof.df : 0); });
     }},
    {"gof_p",
     [](const allele_of_subject &r) {
         return from_allele_likelihood(r, [](const allele_likelihood &a) {
             return a.gof.testable ? result_cell::of(a.gof.p) : na();
         });
     }},
    {"level",
     [](const allele_of_subject &r) {
         return from_allele_likelihood(r, [&](const allele_likelihood &) {
             // The level is read from the subject's analysis without a test of its own. This
             // relies on an allele having a likelihood part only when its subject has one.
             return result_cell::of(r.subject.likelihood->level);
         });
     }},
};

// The spectrum's columns of an allele row: the progenitor's own lineage and no change, a mutant's
// lineage (its progenitor, or equidistant) and change; NA without a spectrum.
const char *const SPECTRUM_ALLELE_COLUMNS[] = {"lineage", "change_bp", "change_repeats",
                                               "direction", "stutter"};

// Appends one cell for each name in SPECTRUM_ALLELE_COLUMNS, in that order, on each path through
// the function.
void add_spectrum_allele_cells(std::vector<result_cell> &row, const subject_result &result,
                               const allele_result &allele) {
    // Takes the number of cells from the name array, so the NA fill follows if a column is added;
    // the two explicit lists below have to be extended by hand.
    const auto none = [&] { row.insert(row.end(), std::size(SPECTRUM_ALLELE_COLUMNS), na()); };
    if (!result.spectrum) {
        none();
        return;
    }
    const inference::spectrum_results &s = *result.spectrum;
    // Handled before the search, so a progenitor gets its row whether or not the spectrum lists it
    // among its alleles. A progenitor of size 120 shows lineage 120, changes of 0 and no stutter.
    if (allele.progenitor) {
        row.insert(row.end(), {integer(allele.size), integer(0), integer(0), text("progenitor"),
                               result_cell::of_bool(false)});
        return;
    }
    for (const inference::spectrum_allele &a : s.alleles) {
        // Alleles are matched by size, and the first match is used.
        if (a.size == allele.size) {
            row.insert(
                row.end(),
                {a.lineage < 0 ? text("equidistant") : integer(s.lineages[a.lineage].progenitor),
                 result_cell::of(a.change_bp), result_cell::of(a.change_repeats),
                 text(inference::direction_name(a.direction)), result_cell::of_bool(a.stutter)});
            return;
        }
    }
    // Reached when the spectrum exists but has no entry for this mutant; the cells are then NA, as
    // without a spectrum.
    none();
}

// One row of the runs table.
struct run_of_subject {
    const subject_result &subject;
    // Index into the subject's runs, from 0; the table shows it from 1.
    std::size_t run;
};

// The likelihood interval of the run's estimated ge, where the likelihood analysis made one.
const interval *run_likelihood(const run_of_subject &r) {
    const auto &l = r.subject.likelihood;
    // The index is checked against the analysis's own list, which is not assumed to be as long as
    // the list of runs. The pointer leads into the subject's result, and null makes the interval
    // cells NA.
    return l && r.run < l->estimated_ge.size() ? &l->estimated_ge[r.run].likelihood_interval
                                               : nullptr;
}

const column<run_of_subject> RUN_COLUMNS[] = {
    {"subject", [](const run_of_subject &r) { return text(r.subject.subject); }},
    {"run", [](const run_of_subject &r) { return integer(static_cast<std::int64_t>(r.run) + 1); }},
    {"ge", [](const run_of_subject &r) { return result_cell::of(r.subject.runs[r.run].ge); }},
    {"wells", [](const run_of_subject &r) { return integer(r.subject.runs[r.run].wells); }},
    {"estimated_ge",
     [](const run_of_subject &r) { return of(r.subject.runs[r.run].estimated_ge); }},
    {"estimated_ge_likelihood_lower",
     [](const run_of_subject &r) {
         const interval *i = run_likelihood(r);
         return i ? result_cell::of_end(i->lower) : na();
     }},
    {"estimated_ge_likelihood_upper",
     [](const run_of_subject &r) {
         const interval *i = run_likelihood(r);
         return i ? result_cell::of_end(i->upper) : na();
     }},
};

// The generated columns of a declared figure (analysis/subject_figures.hpp) that is not placed.
const char *const FIGURE_COLUMN_SUFFIXES[] = {
    "", "_se", "_lower", "_upper", "_likelihood_lower", "_likelihood_upper"};

// Skips placed fields, as add_figure_cells does; the two filters must agree, or names and cells
// drift apart from the first field they treat differently.
void add_figure_columns(std::vector<std::string> &names) {
    for (const subject_field &field : subject_fields()) {
        if (!field.placed) {
            for (const char *suffix : FIGURE_COLUMN_SUFFIXES) {
                names.push_back(field.name + std::string(suffix));
            }
        }
    }
}

void add_figure_cells(std::vector<result_cell> &row, const subject_result &result) {
    for (const subject_field &field : subject_fields()) {
        if (field.placed) {
            continue;
        }
        const figure f = read(field, result);
        row.push_back(of(f.estimate));
        row.push_back(of(f.bootstrap_se));
        // Bootstrap comes before likelihood because the unmarked _lower and _upper names precede
        // the _likelihood ones.
        for (const interval_method method :
             {interval_method::bootstrap, interval_method::likelihood}) {
            // A figure may lack an interval by one method; its two cells are then NA, so the
            // figure still fills six columns.
            const figure_interval *i = f.by(method);
            row.push_back(i ? result_cell::of_end(i->range.lower) : na());
            row.push_back(i ? result_cell::of_end(i->range.upper) : na());
        }
    }
}

// Taking the array by reference lets the compiler deduce its length, so no column count has to be
// kept beside the arrays.
template <typename Row, std::size_t N>
std::vector<std::string> names_of(const column<Row> (&columns)[N]) {
    std::vector<std::string> names;
    add_column_names(names, std::span<const column<Row>>(columns));
    return names;
}

template <typename Row, std::size_t N>
void add_row_cells(std::vector<result_cell> &cells, const Row &row,
                   const column<Row> (&columns)[N]) {
    add_cells(cells, row, std::span<const column<Row>>(columns));
}

// Creates the table with its header and no rows; analyse_tables fills them in afterwards.
void add_table(std::vector<result_table> &tables, const char *name,
               std::vector<std::string> columns) {
    tables.push_back(result_table{name, std::move(columns), {}});
}

// The rows are taken by value so that they can be moved into the table; callers pass the fresh
// result of a row function, and no cells are copied.
template <typename Rows> void append_rows(result_table &table, Rows rows) {
    for (auto &row : rows) {
        table.rows.push_back(std::move(row));
    }
}

} // namespace

// The span views a constant array that lives as long as the program, so callers may keep it.
std::span<const lineage_figure> lineage_figures() {
    return FIGURES;
}

// False for an empty list of results. The answer concerns the whole set and not one subject, since
// it decides the header that the rows share.
bool any_well_checks(const std::vector<subject_result> &results) {
    return std::any_of(results.begin(), results.end(),
                       [](const subject_result &result) { return result.well_checks.has_value(); });
}

// The blocks are the fixed columns, the generated figures, the checks if asked for, and the
// spectrum. subject_table_row appends its cells in the same sequence and must change together with
// this function.
std::vector<std::string> subject_table_columns(bool checks) {
    std::vector<std::string> names = names_of(SUBJECT_COLUMNS);
    add_figure_columns(names);
    if (checks) {
        const std::vector<std::string> check_names = names_of(CHECK_COLUMNS);
        names.insert(names.end(), check_names.begin(), check_names.end());
    }
    // The spectrum's columns come last.
    const std::vector<std::string> &spectrum = spectrum_subject_columns();
    names.insert(names.end(), spectrum.begin(), spectrum.end());
    return names;
}

// `checks` must be the value given to subject_table_columns for the same table; with a different
// one the spectrum cells would stand under the wrong names.
std::vector<result_cell> subject_table_row(const subject_result &result, bool checks) {
    std::vector<result_cell> row;
    add_row_cells(row, result, SUBJECT_COLUMNS);
    add_figure_cells(row, result);
    if (checks) {
        // A subject without checks passes null and gets NA in these columns, which is needed when
        // another subject in the table does have them.
        add_row_cells(row, checks_row{result.well_checks ? &*result.well_checks : nullptr},
                      CHECK_COLUMNS);
    }
    add_spectrum_subject_cells(row, result);
    return row;
}

std::vector<std::string> well_check_columns() {
    return names_of(CHECK_COLUMNS);
}

std::vector<std::string> allele_table_columns() {
    std::vector<std::string> names = names_of(ALLELE_COLUMNS);
    names.insert(names.end(), std::begin(SPECTRUM_ALLELE_COLUMNS),
                 std::end(SPECTRUM_ALLELE_COLUMNS));
    return names;
}

std::vector<std::vector<result_cell>> allele_table_rows(const subject_result &result) {
    std::vector<std::vector<result_cell>> rows;
    for (const allele_result &allele : result.alleles) {
        // The reference is used only until the next emplace_back, which may move the rows to new
        // storage.
        std::vector<result_cell> &row = rows.emplace_back();
        add_row_cells(row, allele_of_subject{result, allele}, ALLELE_COLUMNS);
        add_spectrum_allele_cells(row, result, allele);
    }
    return rows;
}

std::vector<std::string> run_table_columns() {
    return names_of(RUN_COLUMNS);
}

std::vector<std::vector<result_cell>> run_table_rows(const subject_result &result) {
    std::vector<std::vector<result_cell>> rows;
    for (std::size_t r = 0; r < result.runs.size(); ++r) {
        // The index is passed, not the run itself, because the likelihood interval of the run sits
        // in a separate list under the same index.
        add_row_cells(rows.emplace_back(), run_of_subject{result, r}, RUN_COLUMNS);
    }
    return rows;
}

std::vector<std::string> spectrum_table_columns() {
    std::vector<std::string> names = {"subject", "lineage", "progenitor"};
    for (const lineage_figure &f : FIGURES) {
        add_spectrum_figure_names(names, f.name);
    }
    names.push_back("largest_expansion");
    names.push_back("largest_contraction");
    return names;
}

std::vector<std::vector<result_cell>> spectrum_table_rows(const subject_result &result) {
    std::vector<std::vector<result_cell>> rows;
    // No spectrum means no rows at all, in contrast to the subjects table, where the same subject
    // keeps its row and gets NA cells.
    if (!result.spectrum) {
        return rows;
    }
    const std::vector<inference::lineage_spectrum> &lineages = result.spectrum->lineages;
    for (std::size_t l = 0; l < lineages.size(); ++l) {
        std::vector<result_cell> &row = rows.emplace_back();
        row.push_back(text(result.subject));
        // Numbered from 1, in step with the lineage1_ and lineage2_ columns of the subjects table,
        // which read the same list.
        row.push_back(integer(static_cast<std::int64_t>(l) + 1));
        row.push_back(integer(lineages[l].progenitor));
        for (const lineage_figure &f : FIGURES) {
            // The member pointer picks the figure from this lineage; its address is not null here,
            // so the NA branch of add_figure is not taken.
            add_figure(row, &(lineages[l].*f.member));
        }
        row.push_back(largest(lineages[l].largest_expansion));
        row.push_back(largest(lineages[l].largest_contraction));
    }
    return rows;
}

std::vector<std::string> warning_table_columns() {
    return {"subject", "kind", "cause", "text"};
}

std::vector<std::vector<result_cell>> warning_table_rows(const subject_result &result) {
    // A copy, because the findings of the checks and the spectrum are appended and the result
    // itself must stay unchanged. The order of the appends is the row order within a subject.
    std::vector<finding> findings = result.findings;
    if (result.well_checks) {
        for (finding &f : well_check_findings(*result.well_checks)) {
            findings.push_back(std::move(f));
        }
    }
    if (result.spectrum) {
        findings.insert(findings.end(), result.spectrum->notes.begin(),
                        result.spectrum->notes.end());
    }
    std::vector<std::vector<result_cell>> rows;
    for (const finding &f : findings) {
        // One row per finding with the subject repeated; a subject without findings adds no row.
        rows.push_back({text(result.subject), text(kind_name(f.kind)), text(cause_name(f.cause)),
                        text(finding_text(f))});
    }
    return rows;
}

std::vector<result_table> analyse_tables(const std::vector<subject_result> &results) {
    // Settled over all subjects before the first row is made. With checks on just one of three
    // subjects, the header has the check columns and the other two rows carry NA in them.
    const bool checks = any_well_checks(results);
    std::vector<result_table> tables;
    // The order of these calls fixes the indices 0 to 4 used in the loop below, so a table
    // inserted between them means renumbering there.
    add_table(tables, "subjects", subject_table_columns(checks));
    add_table(tables, "alleles", allele_table_columns());
    add_table(tables, "runs", run_table_columns());
    add_table(tables, "spectrum", spectrum_table_columns());
    add_table(tables, "warnings", warning_table_columns());
    for (const subject_result &result : results) {
        // A subject gives exactly one row here, while the other tables take as many as it has
        // alleles, runs, lineages and findings. Rows follow the order of `results`.
        tables[0].rows.push_back(subject_table_row(result, checks));
        append_rows(tables[1], allele_table_rows(result));
        append_rows(tables[2], run_table_rows(result));
        append_rows(tables[3], spectrum_table_rows(result));
        append_rows(tables[4], warning_table_rows(result));
    }
    return tables;
}

} // namespace mutfreq
