/*
 * Converts analysis results into the structures the HTML report draws, and gives the page's
 * command line and file names in a form fit to show. Each subject passes through make_subject,
 * which merges its bootstrap result, if there is one, with a likelihood analysis that is either
 * carried by that result, made here, or refused. Values that are unknown travel as NaN or as an
 * empty interval, and a refusal becomes a warning, so one failed subject does not stop the report.
 * The two functions at the end join subjects, comparisons and provenance and hand them to the
 * renderer.
 */
#include "output/report_adapter.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <optional>

#include "analysis/analyse_subjects.hpp"
#include "analysis/subject_figures.hpp"
#include "output/spectrum_writers.hpp"
#include "report/html_report.hpp"
#include "support/work_pool.hpp"
#include "tables/cell_values.hpp"

namespace mutfreq {
namespace {

constexpr double NOT_A_NUMBER = std::numeric_limits<double>::quiet_NaN();

// An absent value and an infinite one both become NaN, so the report has a single mark for a
// figure it cannot draw.
double or_nan(const std::optional<double> &value) {
    return value && std::isfinite(*value) ? *value : NOT_A_NUMBER;
}

// A bootstrap interval; one the bootstrap did not give has both ends unknown, which the report
// shows as missing.
interval from_bootstrap(const std::optional<interval> &i) {
    return i ? *i : interval{};
}

// Filled by position, so the order must follow the members of report_gof.
report_gof from_fit(const inference::goodness_of_fit &fit) {
    return {fit.deviance, fit.df, fit.p, fit.testable};
}

// Keeps the order of first appearance. The search is linear, which suits the short lists of
// warnings it serves.
void add_once(std::vector<std::string> &list, const std::string &text) {
    if (std::find(list.begin(), list.end(), text) == list.end()) {
        list.push_back(text);
    }
}

// Whether a character makes the shell split or interpret an argument.
bool needs_quotes(const std::string &argument) {
    // Unquoted, an empty argument would vanish from the line; with quotes it stays visible as ''.
    if (argument.empty()) {
        return true;
    }
    // Lists the characters that may stand bare and quotes for anything else, so a forgotten
    // special character costs only needless quotes. The parameter is unsigned because isalnum is
    // undefined for negative values, and bytes from 0x80 up, as in UTF-8 names, pass as they are.
    return std::any_of(argument.begin(), argument.end(), [](unsigned char c) {
        return !(std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '/' || c == ',' ||
                 c == '=' || c == ':' || c == '+' || c == '@' || c == '%' || c >= 0x80);
    });
}

// One subject of the report, its likelihood analysis refused where `likelihood_refused` is given.
report_subject make_subject(const data_set &data, const subject_result *bootstrap,
                            const inference::likelihood_results &likelihood,
                            const problem *likelihood_refused);

} // namespace

std::vector<report_subject> make_report_subjects(const std::vector<data_set> &subjects,
                                                 const std::vector<subject_result> &results,
                                                 double level, int threads) {
    // Each subject on the pool: its likelihood analysis where its results carry none, and its
    // profile curve.
    std::vector<report_subject> out(subjects.size());
    // Each call writes only its own slot of the vector, sized beforehand, so the threads need no
    // lock and the subjects keep their order whichever finishes first.
    run_indexed(subjects.size(), threads, [&](std::size_t i, std::size_t) {
        // There may be fewer results than subjects; those beyond the end get a null pointer and
        // are shown from the likelihood analysis alone.
        const subject_result *bootstrap = i < results.size() ? &results[i] : nullptr;
        if (bootstrap && bootstrap->likelihood) {
            out[i] = make_report_subject(subjects[i], bootstrap, *bootstrap->likelihood);
        } else {
            // Takes the overload that accepts an outcome, since the analysis made here may be
            // refused.
            out[i] = make_report_subject(subjects[i], bootstrap,
                                         inference::analyse_likelihood(subjects[i], level), level);
        }
        return true;
    });
    return out;
}

report_subject make_report_subject(const data_set &data, const subject_result *bootstrap,
                                   const outcome<inference::likelihood_results> &likelihood,
                                   double level) {
    if (likelihood) {
        return make_report_subject(data, bootstrap, *likelihood);
    }
    // A refused analysis is replaced by an empty one that carries just the subject and level, so
    // make_subject can read it like any other; the problem passed beside it marks its figures as
    // not to be shown.
    inference::likelihood_results none;
    none.subject = data.subject;
    none.level = level;
    return make_subject(data, bootstrap, none, &likelihood.refused());
}

report_subject make_report_subject(const data_set &data, const subject_result *bootstrap,
                                   const inference::likelihood_results &likelihood) {
    return make_subject(data, bootstrap, likelihood, nullptr);
}

namespace {

// Builds one subject. A null bootstrap means no result was given, and a non-null
// likelihood_refused means the likelihood object is a placeholder; the two are independent, so
// each figure checks the source it draws on.
report_subject make_subject(const data_set &data, const subject_result *bootstrap,
                            const inference::likelihood_results &likelihood,
                            const problem *likelihood_refused) {
    report_subject s;
    s.name = data.subject;
    s.level = likelihood.level;
    // Without a bootstrap the likelihood's level fills the field, so it does not stay unset.
    s.bootstrap_level = bootstrap ? bootstrap->bootstrap_level : likelihood.level;
    s.poor_fit_p = inference::POOR_FIT_P;
    const bool have_likelihood = likelihood_refused == nullptr;

    // Stops at the shorter of the two lists. The estimated ge comes from the bootstrap result
    // where it has one, else from the likelihood analysis, else it is NaN.
    for (std::size_t r = 0; r < data.ge.size() && r < data.wells.size(); ++r) {
        std::optional<double> estimated;
        if (bootstrap && r < bootstrap->runs.size()) {
            estimated = bootstrap->runs[r].estimated_ge;
        }
        if (!estimated && have_likelihood && r < likelihood.estimated_ge.size()) {
            estimated = likelihood.estimated_ge[r].estimate;
        }
        s.runs.push_back({data.ge[r], data.wells[r], or_nan(estimated)});
    }

    // Needs no test for a refusal, since the placeholder has no alleles.
    for (const inference::allele_likelihood &a : likelihood.alleles) {
        report_allele allele;
        allele.size_text = std::to_string(a.size);
        allele.progenitor = a.progenitor;
        allele.seen.assign(a.seen.begin(), a.seen.end());
        allele.rate = a.rate.estimate;
        allele.rate_interval = a.rate.likelihood_interval;
        allele.gof = from_fit(a.gof);
        s.alleles.push_back(std::move(allele));
    }
    // The listed mutant sizes never seen share one rate, estimated 0, with an upper bound; drawn
    // as one allele with its points at 0.
    if (have_likelihood && !likelihood.unseen.sizes.empty()) {
        report_allele pool;
        // Sizes 17 and 19 give the label "17+19".
        for (std::size_t i = 0; i < likelihood.unseen.sizes.size(); ++i) {
            if (i > 0) {
                pool.size_text += '+';
            }
            pool.size_text += std::to_string(likelihood.unseen.sizes[i]);
        }
        pool.progenitor = false;
        // One zero for each run, to match the runs of the other alleles.
        pool.seen = std::vector<int>(data.ge.size(), 0);
        pool.rate = 0.0;
        pool.rate_interval = likelihood.unseen.rate_likelihood_interval;
        // Seen in no well of any run: the single-hit curve at rate 0 fits every run exactly.
        const int df = static_cast<int>(data.ge.size()) - 1;
        // One rate is fitted to all runs, so three runs leave 2 degrees of freedom; with a single
        // run df is 0 and the fit is marked as not testable. A deviance of 0 goes with p = 1.
        pool.gof = {0.0, df, 1.0, df > 0};
        s.alleles.push_back(std::move(pool));
    }

    // The result's own estimate comes first and the likelihood's is the fallback, which is NaN
    // after a refusal.
    const auto estimate = [&](const std::optional<double> &from_bootstrap,
                              const inference::estimate_with_interval &from_likelihood) {
        if (bootstrap && from_bootstrap) {
            return *from_bootstrap;
        }
        return have_likelihood ? or_nan(from_likelihood.estimate) : NOT_A_NUMBER;
    };
    // The declared figures (analysis/subject_figures.hpp), from the result; a front end without
    // a bootstrap gives the likelihood analysis alone, and a result made without the likelihood
    // analysis is given the one made here.
    subject_result with_likelihood;
    // The copy is made only when the result lacks a likelihood analysis, and the caller's result
    // is left untouched. Without any bootstrap the level must be set by hand, because the rest of
    // the object is empty.
    if (!bootstrap || !bootstrap->likelihood) {
        if (bootstrap) {
            with_likelihood = *bootstrap;
        } else {
            with_likelihood.bootstrap_level = likelihood.level;
        }
        with_likelihood.likelihood = likelihood;
    }
    // A reference to one of two objects that both outlive the loop below, so a complete result is
    // not copied.
    const subject_result &result =
        bootstrap && bootstrap->likelihood ? *bootstrap : with_likelihood;
    for (const subject_field &field : subject_fields()) {
        const figure f = read(field, result);
        // An interval is empty when the field has none by that method, or when it is a likelihood
        // interval and the analysis was refused.
        const auto range = [&](interval_method method) {
            const figure_interval *i = f.by(method);
            return i && (method != interval_method::likelihood || have_likelihood) ? i->range
                                                                                   : interval{};
        };
        s.figures.push_back({field.report_label, or_nan(f.estimate),
                             range(interval_method::likelihood),
                             range(interval_method::bootstrap)});
    }
    s.mutant_fraction = estimate(bootstrap ? bootstrap->mutant_fraction.estimate : std::nullopt,
                                 likelihood.mutant_fraction);
    // After a refusal these members keep their defaults and no profile is sampled, as there is no
    // fit to sample around.
    if (have_likelihood) {
        s.mutant_fraction_likelihood = likelihood.mutant_fraction.likelihood_interval;
        s.mutant_fraction_bound_only = likelihood.mutant_fraction_bound_only;
        // The analysis samples the profile where a report was asked for; a front end that
        // did not ask has it sampled here.
        const fraction_profile_sample profile = bootstrap && bootstrap->fraction_profile
                                                    ? *bootstrap->fraction_profile
                                                    : sample_profile(data, likelihood);
        s.profile_curve = profile.points;
        // The threshold may be missing even where the curve has points, and the member then keeps
        // its default.
        if (profile.threshold) {
            s.profile_threshold = *profile.threshold;
        }
    }
    // The arcsine figures come from the bootstrap result alone; there is no likelihood value to
    // fall back on.
    s.mf_asin = bootstrap ? or_nan(bootstrap->mutant_fraction.asin) : NOT_A_NUMBER;
    s.mf_asin_se = bootstrap ? or_nan(bootstrap->mutant_fraction.asin_bootstrap_se) : NOT_A_NUMBER;
    s.mf_asin_bootstrap = from_bootstrap(
        bootstrap ? bootstrap->mutant_fraction.asin_bootstrap_interval : std::nullopt);

    if (bootstrap && bootstrap->spectrum) {
        s.spectrum = make_report_spectrum(*bootstrap->spectrum);
    }
    // Warnings run in the order findings, refusal, likelihood warnings. The findings and the
    // likelihood analysis can hold the same text, which add_once then shows a single time.
    if (bootstrap) {
        for (const std::string &w : finding_texts(bootstrap->findings)) {
            add_once(s.warnings, w);
        }
    }
    if (!have_likelihood) {
        add_once(s.warnings,
                 "the likelihood analysis was not made: " + likelihood_refused->message);
    }
    for (const std::string &w : finding_texts(likelihood.warnings)) {
        add_once(s.warnings, w);
    }
    return s;
}

} // namespace

// Turns subject indices into names and picks, for each pair, the one-sided result to show.
report_comparisons make_report_comparisons(const inference::fraction_comparison &comparison,
                                           const std::vector<std::string> &names) {
    // Names are looked up by the index used in the comparison; one past the end of the list gets a
    // number counted from 1, so index 2 reads "subject 3".
    const auto name = [&](std::size_t i) {
        return i < names.size() ? names[i] : "subject " + std::to_string(i + 1);
    };
    // The first four members are set by position, the fourth being the empty list of fractions;
    // the rest follow by name.
    report_comparisons out{comparison.statistic, comparison.df, comparison.p, {}};
    out.simulations = comparison.simulations;
    out.p_se = comparison.p_se;
    out.p_chi_square = comparison.p_chi_square;
    out.p_bound = comparison.p_bound;
    out.seed = comparison.seed;
    for (std::size_t i = 0; i < comparison.shares.size(); ++i) {
        const inference::subject_share &share = comparison.shares[i];
        out.fractions.push_back(
            {name(i), share.share.estimate, share.share.likelihood_interval, share.bound_only});
    }
    for (const inference::pair_test &pair : comparison.pairs) {
        // The one-sided test in the direction the estimates point.
        const bool greater = pair.p_first_greater <= pair.p_first_less;
        // With p 0.02 for greater and 0.98 for less, the row shows 0.02 and greater = true; equal
        // values count as greater. The bound set below has to follow the same choice, or it would
        // belong to the other test.
        report_comparison_row row{name(pair.first),
                                  name(pair.second),
                                  pair.statistic,
                                  pair.p_two_sided,
                                  greater ? pair.p_first_greater : pair.p_first_less,
                                  pair.p_two_sided_holm,
                                  greater};
        row.p_two_sided_bound = pair.p_two_sided_bound;
        row.p_one_sided_bound = greater ? pair.p_first_greater_bound : pair.p_first_less_bound;
        row.p_holm_bound = pair.p_two_sided_holm_bound;
        // The ratio and difference are copied only when the comparison was given a level;
        // otherwise the row keeps its defaults for them.
        if (comparison.level) {
            row.ratio = pair.ratio.estimate;
            row.ratio_interval = pair.ratio.likelihood_interval;
            row.difference = pair.difference.estimate;
            row.difference_interval = pair.difference.likelihood_interval;
        }
        out.pairs.push_back(std::move(row));
    }
    return out;
}

// Joins the arguments so that a POSIX shell would split the line back into the same ones, apart
// from the program's path.
std::string quoted_command_line(int argc, const char *const *argv) {
    std::string line;
    for (int i = 0; i < argc; ++i) {
        std::string argument = argv[i] ? argv[i] : "";
        // For a name without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole name
        // is kept; /usr/bin/mutfreq becomes mutfreq.
        if (i == 0) {
            // The program by its file name: where it was installed or built says nothing about
            // the analysis, and a home directory is nobody's business in a mailed report.
            argument = argument.substr(argument.rfind('/') + 1);
        }
        line += i ? " " : "";
        if (!needs_quotes(argument)) {
            line += argument;
            continue;
        }
        // Within single quotes the shell interprets nothing, so the quote itself is the one
        // character that needs care: it closes the quotes, adds an escaped quote and opens them
        // again. The argument it's becomes 'it'\''s'.
        line += '\'';
        for (const char c : argument) {
            line += c == '\'' ? std::string("'\\''") : std::string(1, c);
        }
        line += '\'';
    }
    return line;
}

report_provenance make_report_provenance(int argc, const char *const *argv, std::int32_t seed,
                                         int replicates, double level,
                                         const std::vector<input_file_info> &files) {
    report_provenance p;
    p.version = MUTFREQ_VERSION;
    p.seed = seed;
    p.replicates = replicates;
    p.level = level;
    // The name "-" is listed as standard input, and each name is paired with the hash of its file.
    for (const input_file_info &file : files) {
        // A file name may hold line ends, ESC sequences or bidi controls; the report shows them
        // escaped, as every message does.
        p.files.emplace_back(file.name == "-" ? "standard input" : escape_controls(file.name),
                             file.sha256_hex);
    }
    // Quoting comes before escaping, so needs_quotes judges the argument's real characters and a
    // line end inside one still gets its quotes.
    p.command_line = escape_controls(quoted_command_line(argc, argv));
    return p;
}

// Has no comparison to show, so the renderer gets nullopt in its place.
std::string analysis_report_html(const std::vector<data_set> &subjects,
                                 const std::vector<subject_result> &results, double level,
                                 int threads, const report_provenance &provenance,
                                 const report_wells *wells) {
    return render_html_report(make_report_subjects(subjects, results, level, threads), std::nullopt,
                              provenance, wells);
}

std::string comparison_report_html(const std::vector<data_set> &subjects,
                                   const std::vector<subject_result> &results,
                                   const inference::fraction_comparison &comparison, double level,
                                   int threads, const report_provenance &provenance,
                                   const std::string &measure) {
    // The names must be in the order of the subjects, because the comparison refers to its
    // subjects by index.
    std::vector<std::string> names;
    for (const data_set &data : subjects) {
        names.push_back(data.subject);
    }
    std::optional<report_comparisons> table = make_report_comparisons(comparison, names);
    // The measure is not part of the comparison's result, so it is set here before the table goes
    // to the renderer.
    table->measure = measure;
    return render_html_report(make_report_subjects(subjects, results, level, threads), table,
                              provenance);
}

} // namespace mutfreq
