/*
 * Writes the closing Methods section of a report as HTML: prose describing the run, then a list of
 * the references that prose cites. Sentence builders append to the text of one methods_text, and
 * each citation they make also sets a flag there; the append functions print the text first and
 * then the entries whose flags are set, so the prose has to be built before the list. Branches on
 * the run's settings choose both the wording and the works cited, which keeps the list in step
 * with the text. Text taken from the run is escaped as it is inserted, because the finished prose
 * goes out as raw markup. A short note on which figure to report is written separately and cites
 * nothing.
 */
#include "report/methods_section.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "report/markup.hpp"
#include "report/plots.hpp"

namespace mutfreq {
namespace {

// The works the methods paragraph may cite, in the order of the references list (alphabetical).
enum class work {
    // Each name's value is an index into WORKS and into the citation flags, so a new work goes at
    // the same position here and in WORKS. The closing enumerator is not a work: standing last,
    // its value is the number of works, 18, and sizes both arrays.
    barndorff_nielsen_cox_1994,
    besag_clifford_1989,
    chambers_hastie_1992,
    clopper_pearson_1934,
    cox_hinkley_1974,
    davison_hinkley_1997,
    efron_tibshirani_1993,
    elder_southern_1983,
    fisher_1935,
    garwood_1936,
    holm_1979,
    hyndman_fan_1996,
    mccullagh_nelder_1989,
    pinheiro_bates_1995,
    self_liang_1987,
    venzon_moolgavkar_1988,
    wilks_1938,
    zelen_1971,
    count
};

// Both strings are finished markup, with "&" already written as "&amp;" and titles in <i>. They
// are appended as they stand; passing them through escaped() would show the entities and tags as
// text.
struct reference {
    std::string_view cited; // as the paragraph cites it
    std::string_view entry; // in the references list
};

// The array's size comes from the enum, so an entry too many does not compile. One too few does:
// the last entry is then a pair of empty strings, and every work after the gap gets its
// neighbour's citation.
constexpr std::array<reference, static_cast<std::size_t>(work::count)> WORKS = {{
    {"Barndorff-Nielsen &amp; Cox 1994",
     "Barndorff-Nielsen OE, Cox DR (1994). <i>Inference and Asymptotics</i>. Chapman &amp; Hall, "
     "London."},
    {"Besag &amp; Clifford 1989",
     "Besag J, Clifford P (1989). Generalized Monte Carlo significance "
     "tests. <i>Biometrika</i> 76:633–642."},
    {"Chambers &amp; Hastie 1992", "Chambers JM, Hastie TJ (1992). <i>Statistical Models in "
                                   "S</i>. Wadsworth &amp; Brooks/Cole, Pacific Grove."},
    {"Clopper &amp; Pearson 1934",
     "Clopper CJ, Pearson ES (1934). The use of confidence or fiducial limits illustrated in the "
     "case of the binomial. <i>Biometrika</i> 26:404–413."},
    {"Cox &amp; Hinkley 1974",
     "Cox DR, Hinkley DV (1974). <i>Theoretical Statistics</i>. Chapman &amp; Hall, London."},
    {"Davison &amp; Hinkley 1997", "Davison AC, Hinkley DV (1997). <i>Bootstrap Methods and their "
                                   "Application</i>. Cambridge University Press."},
    {"Efron &amp; Tibshirani 1993", "Efron B, Tibshirani RJ (1993). <i>An Introduction to the "
                                    "Bootstrap</i>. Chapman &amp; Hall, New York."},
    {"Elder &amp; Southern 1983",
     "Elder JK, Southern EM (1983). Measurement of DNA length by gel electrophoresis II: "
     "comparison of methods for relating mobility to fragment length. <i>Analytical "
     "Biochemistry</i> 128:227–231."},
    {"Fisher 1935", "Fisher RA (1935). The logic of inductive inference. <i>Journal of the Royal "
                    "Statistical Society</i> 98:39–82."},
    {"Garwood 1936", "Garwood F (1936). Fiducial limits for the Poisson distribution. "
                     "<i>Biometrika</i> 28:437–442."},
    {"Holm 1979", "Holm S (1979). A simple sequentially rejective multiple test procedure. "
                  "<i>Scandinavian Journal of Statistics</i> 6:65–70."},
    {"Hyndman &amp; Fan 1996", "Hyndman RJ, Fan Y (1996). Sample quantiles in statistical "
                               "packages. <i>The American Statistician</i> 50:361–365."},
    {"McCullagh &amp; Nelder 1989", "McCullagh P, Nelder JA (1989). <i>Generalized Linear "
                                    "Models</i>, 2nd ed. Chapman &amp; Hall, London."},
    {"Pinheiro &amp; Bates 1995",
     "Pinheiro JC, Bates DM (1995). Approximations to the log-likelihood function in the "
     "nonlinear mixed-effects model. <i>Journal of Computational and Graphical Statistics</i> "
     "4:12–35."},
    {"Self &amp; Liang 1987",
     "Self SG, Liang K-Y (1987). Asymptotic properties of maximum likelihood estimators and "
     "likelihood ratio tests under nonstandard conditions. <i>Journal of the American "
     "Statistical Association</i> 82:605–610."},
    {"Venzon &amp; Moolgavkar 1988",
     "Venzon DJ, Moolgavkar SH (1988). A method for computing profile-likelihood-based "
     "confidence intervals. <i>Applied Statistics</i> 37:87–94."},
    {"Wilks 1938", "Wilks SS (1938). The large-sample distribution of the likelihood ratio for "
                   "testing composite hypotheses. <i>Annals of Mathematical Statistics</i> "
                   "9:60–62."},
    {"Zelen 1971", "Zelen M (1971). The analysis of several 2 × 2 contingency tables. "
                   "<i>Biometrika</i> 58:129–137."},
}};

// The paragraph's text and the works it has cited so far; the list shows only those.
struct methods_text {
    std::string text;
    // Indexed by work. The braces start every flag at false; a flag once set is never reset, so
    // citing a work twice still lists it once.
    std::array<bool, static_cast<std::size_t>(work::count)> cited{};

    // "Name 1988; Name & Name 1934", for a citation inside brackets already open.
    std::string names(std::initializer_list<work> works) {
        // Works appear in the order the caller gives them, unlike the references list, which
        // follows WORKS. The separator depends on whether something has been written yet, so a
        // single work gets none.
        std::string out;
        for (const work w : works) {
            // Marking the work here, where its name is produced, is what puts it in the references
            // list. Calling this for text that is then thrown away would list a work the prose
            // never mentions.
            cited[static_cast<std::size_t>(w)] = true;
            out +=
                (out.empty() ? "" : "; ") + std::string(WORKS[static_cast<std::size_t>(w)].cited);
        }
        return out;
    }

    // "(Name 1988; Name & Name 1934)". Appended piece by piece: GCC 12 warns wrongly
    // (-Wrestrict) on "(" + std::string.
    std::string cite(std::initializer_list<work> works) {
        std::string out(1, '(');
        out += names(works);
        out += ')';
        return out;
    }
};

std::string percent_of(double level) {
    return format_tick(std::round(usable_level(level) * 1000) / 10) + "%";
}

// A length or threshold as given (6 significant digits, no trailing zeros).
std::string amount(double value) {
    return format_tick(value);
}

// Describes how alleles were called, from the calling settings alone. Every path ends in a full
// stop and a space, because the analysis sentences are appended straight after it.
void calling_sentences(methods_text &m, const report_calling &c) {
    std::string &t = m.text;
    t += "Alleles were called in each well ";
    // With trace files the text must also explain sizing and peak detection. The local Southern
    // citation sits inside the conditional, so its work is listed only where that method was used,
    // not with cubic sizing. An empty size standard or dye selects wording for the default.
    if (c.traces) {
        t += "from the trace files, sized against " +
             (c.size_standard.empty() ? std::string("each file's own size standard")
                                      : "the size standard " + escaped(c.size_standard)) +
             " by " +
             (c.cubic_sizing ? std::string("a natural cubic spline")
                             : "the local Southern method " + m.cite({work::elder_southern_1983})) +
             ", with peaks detected above " + amount(c.peak_threshold) + " RFU in " +
             (c.dye.empty() ? std::string("the first channel that is not the size standard's")
                            : "dye " + escaped(c.dye)) +
             ". ";
    } else {
        // Peak tables already hold sizes, so no sizing method or detection threshold is described,
        // and the dye is mentioned only where one was named.
        t += "from the sizing software's peak tables" +
             (c.dye.empty() ? std::string() : " (dye " + escaped(c.dye) + ")") + ". ";
    }
    t += "Peaks below " + amount(c.min_height) + " RFU were dropped. ";
    // A positive repeat unit means binning on the repeat ladder with the stutter rule; zero or
    // less means clustering by bin width. The quantile reference is cited only in the first case,
    // the one that uses quantiles.
    if (c.repeat_unit > 0) {
        t += "Sizes were binned at whole repeats of " + amount(c.repeat_unit) +
             " bp from each subject's progenitors as measured in each run (tolerance ± " +
             amount(c.tolerance) +
             " bp); a peak one or two repeats below a taller peak of its well was taken as stutter "
             "and dropped where its height ratio to that peak lay inside the stutter range, "
             "estimated per subject and run from the wells holding one allele (the 0.95 quantile "
             "of their ratios widened by its distance from the median on the log scale; sample "
             "quantiles of type 7, " +
             m.names({work::hyndman_fan_1996}) + ") and at most " + amount(c.max_stutter_ratio) +
             ". ";
    } else {
        t += "Sizes were binned by clustering with a bin width of " + amount(c.bin_width) + " bp. ";
    }
    // The setting is a fraction and is printed as a percentage. Six significant digits hide binary
    // rounding: 0.07 times 100 is slightly above 7 in a double, yet prints as "7". The sentence
    // stays open for the ladder clause below.
    t += "Peaks below " + amount(100 * c.min_relative_height) +
         "% of the tallest peak of their well were then dropped";
    // Peaks can be off the ladder only where there is one, so clustering skips this clause.
    if (c.repeat_unit > 0) {
        t += c.keep_off_ladder ? "; peaks off the repeat ladder were kept"
                               : "; peaks off the repeat ladder were not called";
    }
    t += ". ";
}

// Describes the model, intervals, fit check and bootstrap. It cites six works whatever the
// settings, so a references list built after it is never empty.
void analysis_sentences(methods_text &m, const std::vector<report_subject> &subjects,
                        const report_provenance &p, bool wells) {
    const double level = p.level;
    // One paragraph speaks for all subjects, so the first subject's settings stand for the rest;
    // they are expected to agree. Without subjects the bootstrap level falls back to the run's
    // level, and a threshold of 0 drops the poor-fit clause.
    const double bootstrap_level = subjects.empty() ? level : subjects.front().bootstrap_level;
    const double poor_fit_p = subjects.empty() ? 0 : subjects.front().poor_fit_p;
    std::string &t = m.text;
    // Calling cite inside this expression is sound although the result is appended to m.text: cite
    // changes only the flags, never the text. For the bound at a count of 0, a 95% level has α =
    // 0.05, and −2 log(0.025) is about 7.38, against 3.84 for the usual χ² quantile with one
    // degree of freedom.
    t += "The counts were analysed with mutfreq " + escaped(p.version) +
         ". The number of wells of each run in which each allele was seen was modelled by the "
         "single-hit Poisson model of limiting dilution: an allele with rate λ per genome "
         "equivalent is present in a well of ge genome equivalents with probability "
         "1 − exp(−2λ·ge), independently of the other alleles. Each allele's rate was estimated "
         "by maximum likelihood across runs; the total rate 1/d0 is the sum of the rates, d0 its "
         "reciprocal, and the mutant fraction the mutant alleles' share of the total rate (the "
         "sum of the mutant alleles' rates divided by 1/d0). Mutant sizes not seen were pooled "
         "into one allele seen in no well. Intervals are " +
         percent_of(level) + " profile-likelihood intervals " +
         m.cite({work::venzon_moolgavkar_1988}) +
         ": the values whose profile deviance lies below the χ² quantile with one degree of "
         "freedom " +
         m.cite({work::wilks_1938}) +
         "; where an estimate lies at 0 or 1 (as with no mutant seen) "
         "the far end is the exact one-sided bound for a count of 0, at deviance −2 log(α/2) " +
         m.cite({work::clopper_pearson_1934, work::garwood_1936}) +
         ". The fit of the single-hit model was checked for each allele by the deviance of its "
         "runs against a free proportion per run, on runs − 1 degrees of freedom " +
         m.cite({work::mccullagh_nelder_1989});
    if (poor_fit_p > 0) {
        t += ", a p-value below " + amount(poor_fit_p) + " marking a poor fit";
    }
    // Begins with the full stop that ends the fit-check sentence, with or without the poor-fit
    // clause. names is used instead of cite because the bracket is already open for the seed.
    t += ". Bootstrap standard errors come from " + std::to_string(p.replicates) +
         " parametric-bootstrap replicates (seed " + std::to_string(p.seed) + "; " +
         m.names({work::efron_tibshirani_1993}) + "), with " + percent_of(bootstrap_level) +
         " intervals estimate ± z·SE, that of the mutant fraction on the arcsine scale; they are "
         "given for comparison with earlier analyses, the likelihood intervals being those "
         "reported. ";
    // The blank-well and progenitor tests are described, and their works listed, only where the
    // caller says the report has wells.
    if (wells) {
        t += "The contamination rate of the blank wells has an exact binomial interval " +
             m.cite({work::clopper_pearson_1934}) +
             ", and an excess of wells holding both progenitors was tested per run by Fisher's "
             "exact test, one-sided, and over the runs by the stratified exact test " +
             m.cite({work::fisher_1935, work::zelen_1971}) + ". ";
    }
}

// Writes the comparison paragraph. The measure is escaped once and made plural by adding "s", so
// it must be a singular phrase that takes one.
void comparison_sentences(methods_text &m, const report_comparisons &c, double level) {
    const std::string measure = escaped(c.measure);
    std::string &t = m.text;
    t += "The subjects' " + measure +
         "s were compared by the likelihood-ratio test that all are "
         "equal, ";
    // With simulations the p-value is a rank among B draws, so it cannot fall below 1/(B + 1): 999
    // draws give 0.001. The sum is done in double, which avoids integer division. Without
    // simulations the text names the χ² reference instead, and only the works of the branch taken
    // are listed.
    if (c.simulations > 0) {
        t += "its p-value calibrated by " + std::to_string(c.simulations) +
             " parametric-bootstrap data sets drawn from the fit under equal fractions (seed " +
             std::to_string(c.seed) + "; " + m.names({work::davison_hinkley_1997}) + ")" +
             ", draws tied with the observed statistic ranked at random " +
             m.cite({work::besag_clifford_1989}) +
             " and a p-value of 1/(B + 1) = " + format_tick(1.0 / (1.0 + c.simulations)) +
             " read as an upper bound";
    } else {
        t += "referred to χ² with k − 1 degrees of freedom " + m.cite({work::wilks_1938});
    }
    // Closes the sentence left open by either branch above, so it has to start with the semicolon.
    t += "; each pair by the same two-sided test and by the one-sided tests from its signed root " +
         m.cite({work::barndorff_nielsen_cox_1994}) +
         ", the two-sided p-values adjusted over pairs by Holm's step-down method " +
         m.cite({work::holm_1979}) + ". The ratio and the difference of each pair's " + measure +
         "s have " + percent_of(level) +
         " profile-likelihood intervals over the two subjects' joint likelihood " +
         m.cite({work::venzon_moolgavkar_1988, work::cox_hinkley_1974}) + ".";
}

} // namespace

// Fixed markup in which the level is the sole inserted value. Passing the run's level keeps this
// note in agreement with the interval level named in the methods paragraph.
void append_reporting_note(std::string &out, double level) {
    const std::string at = percent_of(level);
    out += "<div class=\"to-report\" role=\"note\"><p><b>The mutant fraction</b> is the mutant "
           "alleles' share of the total rate 1/d0: the sum of the mutant alleles' rates divided "
           "by the sum of all alleles' rates.</p><p><b>What to report.</b> The mutant fraction "
           "with its " +
           at +
           " likelihood interval (for a subject marked “not estimable”, its one-sided bound "
           "≤ …). The likelihood interval keeps its level where mutant wells are few, and where "
           "no mutant was seen it is [0, upper], the fraction the wells rule out; the bootstrap "
           "interval, shown for comparison with earlier analyses, then covers the true fraction "
           "far less often than it says, or collapses to [0, 0]. The methods paragraph at the "
           "end describes this run.</p></div>";
}

// Calling comes before analysis in the same paragraph, and is left out where the provenance holds
// no calling settings.
void append_methods_section(std::string &out, const std::vector<report_subject> &subjects,
                            const std::optional<report_comparisons> &comparisons,
                            const report_provenance &provenance, bool wells) {
    methods_text m;
    if (provenance.calling) {
        calling_sentences(m, *provenance.calling);
    }
    analysis_sentences(m, subjects, provenance, wells);
    out += "<section class=\"methods\" id=\"methods\"><h2>Methods</h2><p class=\"methods\">" +
           m.text + "</p>";
    if (comparisons) {
        // Clears the text but keeps the flags, so the comparison becomes a paragraph of its own
        // while one references list covers both. A fresh methods_text here would lose the first
        // paragraph's citations.
        m.text.clear();
        comparison_sentences(m, *comparisons, provenance.level);
        out += "<p class=\"methods\">" + m.text + "</p>";
    }
    out += "<h3>References</h3><ul class=\"references\">";
    // Walking WORKS rather than the citations gives the alphabetical order and prints each work
    // once.
    for (std::size_t i = 0; i < WORKS.size(); ++i) {
        if (m.cited[i]) {
            out += "<li>";
            out += WORKS[i].entry;
            out += "</li>";
        }
    }
    out += "</ul></section>";
}

// The counterpart for a covariate model. It uses the same element id as the other methods section,
// and ids must be unique, so a document should contain one or the other.
void append_model_methods_section(std::string &out, const report_model &model,
                                  const report_provenance &provenance) {
    methods_text m;
    std::string &t = m.text;
    // Taken from the model, not from the provenance, which supplies only the version here.
    const std::string level = percent_of(model.level);
    t += "The " + escaped(model.figure_words) + " of " + std::to_string(model.subjects) +
         " subjects was modelled with mutfreq " + escaped(provenance.version) + " as " +
         (model.logit ? "logit" : "identity") + "(figure) = x′β" +
         (model.random_intercept
              ? " + σz, z ~ N(0, 1) a random intercept of each " +
                    std::string(model.grouped ? "group of subjects (" : "subject (") +
                    std::to_string(model.groups) + " groups)"
              : std::string()) +
         ", x the subject's covariates coded from the formula <code>" + escaped(model.formula) +
         "</code> with treatment contrasts " + m.cite({work::chambers_hastie_1992}) +
         ". Each subject entered through its profile likelihood of the figure from its wells under "
         "the single-hit Poisson model, the nuisance rates profiled out, so that subjects weigh "
         "by their evidence and a subject with no mutant seen contributes its bound "
         "rather than being dropped. ";
    // The same flag adds the σz term above, this quadrature sentence and the boundary test of σ
    // below; they must change together, or the prose would describe a σ the model lacks.
    if (model.random_intercept) {
        t += "The likelihood, integrated over the random intercept by adaptive Gauss–Hermite "
             "quadrature (" +
             std::to_string(model.quadrature_nodes) + " nodes; " +
             m.names({work::pinheiro_bates_1995}) + "), was maximised over β and σ ≥ 0. ";
    } else {
        t += "The likelihood was maximised over β. ";
    }
    // σ cannot be negative, so σ = 0 lies on the boundary and the mixture halves the χ² tail with
    // one degree of freedom: a statistic of 2.71 gives p of about 0.05 rather than 0.10.
    t += "Intervals are " + level + " profile-likelihood intervals " +
         m.cite({work::venzon_moolgavkar_1988}) +
         "; each term was tested by the likelihood-ratio test against its χ² distribution " +
         m.cite({work::wilks_1938}) +
         (model.random_intercept
              ? std::string(", and σ = 0 against the mixture ½χ²₀ + ½χ²₁ of a parameter on the "
                            "boundary ") +
                    m.cite({work::self_liang_1987})
              : std::string()) +
         (model.bootstrap_p ? std::string("; p-values marked as such were calibrated by a "
                                          "seeded parametric bootstrap ") +
                                  m.cite({work::davison_hinkley_1997})
                            : std::string()) +
         ". ";
    // The contrast with the two-stage fit is described only where there are results of it.
    if (!model.two_stage.empty()) {
        t += "For contrast, the formula was also fitted by least squares to the subjects' own "
             "logit estimates (the two-stage analysis), which drops subjects with no mutant seen "
             "and weighs every subject alike. ";
    }
    out += "<section class=\"methods\" id=\"methods\"><h2>Methods</h2><p class=\"methods\">" +
           m.text + "</p><h3>References</h3><ul class=\"references\">";
    for (std::size_t i = 0; i < WORKS.size(); ++i) {
        if (m.cited[i]) {
            out += "<li>";
            out += WORKS[i].entry;
            out += "</li>";
        }
    }
    out += "</ul></section>";
}

} // namespace mutfreq
