/*
 * Turns one subject's allele rates into ratios of weighted sums and gets an estimate and an
 * interval for each. build_spectrum_model makes the model, splits its pool and gives each allele a
 * role; make_ratio turns the roles into two weight vectors, and figure_of solves them.
 * analyse_spectrum runs this for all the figures of a subject and refuses the whole result if one
 * interval fails, while spectrum_ratio returns the weights of a single measure unsolved. Both need
 * the parts to stay index for index with the model's alleles, since weight i applies to rate i.
 */
#include "inference/spectrum.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace mutfreq::inference {
namespace {

// How each allele of the model takes part in the spectrum.
enum class role { progenitor, mutant, stutter, equidistant, pool_expansion, pool_contraction };

// One per allele of the model, at the same index. The lineage stays -1 for equidistant alleles and
// the pools, and the change is set for mutants and stutter alleles alone, so test the kind before
// using either.
struct classified {
    role kind = role::mutant;
    int lineage = -1;
    double change = 0; // repeats
};

// Estimate and interval are sought separately and either may be missing. The limit is tried when
// both are: an interval without an estimate means the figure can vary, and its estimate then stays
// empty.
spectrum_figure figure_of(const subject_model &model, const rate_ratio &ratio,
                          const critical_values &critical, profile_workspace &work) {
    spectrum_figure f;
    f.estimate = ratio_estimate(model, ratio);
    f.likelihood_interval = ratio_interval(model, ratio, critical, work);
    if (!f.estimate && !f.likelihood_interval) {
        // A figure that cannot vary (every allele of it has the same a_i / b_i, e.g. the mean
        // change of a lineage with no mutant seen) takes that value also where a saturated allele
        // leaves the rates without an estimate.
        f.estimate = ratio_limit(model, ratio);
    }
    return f;
}

// The model with the pool split, and the part each allele takes in the spectrum.
struct spectrum_model {
    // Holds one allele more than make_subject_model gave: the contraction pool, at the end.
    subject_model model;
    std::vector<classified> parts;
    std::array<std::int32_t, 2> progenitors{}; // the smaller first
    // Also the bound of the lineage indices: 1 when both progenitors have the same size, otherwise
    // 2.
    int lineage_count = 1;
    bool off_grid = false; // a change that is not a whole number of repeats
};

// Refuses only where make_subject_model does. The repeat unit divides the changes below and is not
// checked here, so it must already be above 0.
outcome<spectrum_model> build_spectrum_model(const data_set &data,
                                             const spectrum_settings &settings) {
    outcome<subject_model> made = make_subject_model(data);
    if (!made) {
        return std::move(made).refused();
    }
    spectrum_model out;
    // The pool of unseen mutants, split: the model's pool stands for the unseen expansions, a copy
    // of it for the unseen contractions. Both are seen in no well, so the ML rates and the maximum
    // stay as they are.
    out.model = std::move(*made);
    subject_model &model = out.model;
    const std::size_t pool_expansion = model.pool;
    // The index the copy will get, taken before the vector grows: with 5 alleles at 0 to 4, the
    // contraction pool becomes 5 and n is 6.
    const std::size_t pool_contraction = model.alleles.size();
    model.alleles.push_back(model.alleles[model.pool]);
    // These vectors run parallel to the alleles, so each must grow by one as well. The size 0 is a
    // placeholder: the loop below deals with both pools before it reads a size.
    model.size.push_back(0);
    model.mutant.push_back(true);
    model.ml_rate.push_back(0);
    const std::size_t n = model.alleles.size();

    std::array<std::int32_t, 2> &progenitors = out.progenitors;
    progenitors = data.progenitor;
    // Sorting makes lineage 0 that of the smaller progenitor whatever the order in the data; the
    // order of the results and the meaning of larger_lineage rest on it.
    std::sort(progenitors.begin(), progenitors.end());
    out.lineage_count = progenitors[0] == progenitors[1] ? 1 : 2;
    const int lineage_count = out.lineage_count;
    std::vector<classified> &parts = out.parts;
    parts.resize(n);
    bool &off_grid = out.off_grid;
    for (std::size_t i = 0; i < n; ++i) {
        classified &c = parts[i];
        // The pools come first because they are marked as mutants but have no real size: further
        // down they would be given a lineage and a change worked out from the placeholder.
        if (i == pool_expansion || i == pool_contraction) {
            c.kind = i == pool_expansion ? role::pool_expansion : role::pool_contraction;
            continue;
        }
        const std::int32_t size = model.size[i];
        if (!model.mutant[i]) {
            c.kind = role::progenitor;
            // In a homozygous subject the size equals progenitors[1] too, so the count is tested
            // first to keep the index at 0.
            c.lineage = lineage_count == 2 && size == progenitors[1] ? 1 : 0;
            continue;
        }
        // The size is widened to double before the subtraction, so the difference cannot overflow
        // 32 bits.
        const double below = std::fabs(static_cast<double>(size) - progenitors[0]);
        const double above = std::fabs(static_cast<double>(size) - progenitors[1]);
        // With progenitors 100 and 110, size 105 is 5 from both. A homozygous subject has equal
        // distances for every mutant, so without the test of the count all of them would end up
        // here.
        if (lineage_count == 2 && below == above) {
            c.kind = role::equidistant;
            continue;
        }
        c.lineage = lineage_count == 2 && above < below ? 1 : 0;
        // With progenitors 100 and 110 and a repeat unit of 3, size 116 is 16 and 6 away, so it
        // goes to lineage 1 with change 6 / 3 = 2. Size 104 is 4 and 6 away and goes to lineage 0
        // with change 4 / 3.
        c.change = (static_cast<double>(size) - progenitors[c.lineage]) / settings.repeat_unit;
        // One fractional change is enough to set the flag. Stutter alleles can set it too;
        // equidistant ones have left the loop by now.
        off_grid = off_grid || c.change != std::round(c.change);
        // The window is compared with the signed change from the allele's own progenitor, ends
        // included: with a window of [-1, -1], one repeat down is stutter and one repeat up
        // remains a mutant.
        c.kind = settings.stutter && c.change >= settings.stutter->lowest &&
                         c.change <= settings.stutter->highest
                     ? role::stutter
                     : role::mutant;
    }
    return out;
}

bool is_pool(const classified &c) {
    return c.kind == role::pool_expansion || c.kind == role::pool_contraction;
}
bool is_expansion(const classified &c) {
    // The kind is tested along with the sign because stutter alleles carry a change as well and
    // must not count as expansions; is_contraction does the same.
    return c.kind == role::pool_expansion || (c.kind == role::mutant && c.change > 0);
}
bool is_contraction(const classified &c) {
    return c.kind == role::pool_contraction || (c.kind == role::mutant && c.change < 0);
}
// Counted among the subject's alleles: all but the stutter window's.
bool counted(const classified &c) {
    // Equidistant alleles and both pools pass, so they weigh in the subject's denominators.
    return c.kind != role::stutter;
}
// A mutant of lineage l (the pools may be), and an allele of it.
bool mutant_of(const classified &c, int l) {
    // The pools match whatever l is, although their own lineage is -1; a plain comparison of
    // lineages would drop them from the fractions.
    return is_pool(c) || (c.kind == role::mutant && c.lineage == l);
}
bool allele_of(const classified &c, int l) {
    // The usual denominator of a lineage. Stutter and equidistant alleles fail both tests and so
    // weigh nothing in it.
    return mutant_of(c, l) || (c.kind == role::progenitor && c.lineage == l);
}
double one_if(bool yes) {
    return yes ? 1.0 : 0.0;
}

// The weights of one figure: `num` and `den` give each allele's a_i and b_i from its part.
template <class Num, class Den>
rate_ratio make_ratio(const std::vector<classified> &parts, Num num, Den den) {
    rate_ratio r{std::vector<double>(parts.size(), 0.0), std::vector<double>(parts.size(), 0.0)};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        r.numerator[i] = num(parts[i]);
        r.denominator[i] = den(parts[i]);
    }
    return r;
}

bool failed(const interval &ends) {
    return !ends.known();
}

// A missing interval is no failure: it belongs to a figure that cannot vary. Only an interval that
// is present with unknown ends counts.
bool failed(const std::optional<interval> &ends) {
    return ends && failed(*ends);
}

// The first figure of the spectrum whose interval could not be computed, named; empty if none.
std::string failed_figure(const spectrum_results &results) {
    for (const spectrum_allele &a : results.alleles) {
        if (failed(a.rate.likelihood_interval)) {
            return "the rate of " + std::to_string(a.size);
        }
    }
    // Must keep the same order and length as the figures array below, since one index k reads
    // both: k = 3 is the expansion share in each.
    const char *names[] = {"mutant fraction",
                           "expansion fraction",
                           "contraction fraction",
                           "expansion share",
                           "mean change",
                           "mean change's expansion part",
                           "mean change's contraction part"};
    for (const lineage_spectrum &l : results.lineages) {
        const spectrum_figure *figures[] = {
            &l.fraction,    &l.expansion_fraction, &l.contraction_fraction, &l.expansion_share,
            &l.mean_change, &l.expansion_change,   &l.contraction_change};
        for (std::size_t k = 0; k < std::size(figures); ++k) {
            if (failed(figures[k]->likelihood_interval)) {
                return std::string("the ") + names[k] + " of the lineage of " +
                       std::to_string(l.progenitor);
            }
        }
    }
    if (failed(results.expansion_fraction.likelihood_interval)) {
        return "the subject's expansion fraction";
    }
    if (failed(results.contraction_fraction.likelihood_interval)) {
        return "the subject's contraction fraction";
    }
    return "";
}

} // namespace

const char *direction_name(change_direction direction) {
    switch (direction) {
    case change_direction::expansion:
        return "expansion";
    case change_direction::contraction:
        return "contraction";
    // Leaves the switch for the return below it, which also gives a name to a value outside the
    // enum.
    case change_direction::equidistant:
        break;
    }
    return "equidistant";
}

outcome<spectrum_results> analyse_spectrum(const data_set &data, const spectrum_settings &settings,
                                           double level) {
    // Written as a negation so that NaN, which fails every comparison, is refused as well.
    if (!(level > 0 && level < 1)) {
        return refusal("the level must lie strictly between 0 and 1");
    }
    // NaN fails the first test and infinity the second. An infinite unit would turn all changes
    // into 0, and every mutant would then be labelled a contraction.
    if (!(settings.repeat_unit > 0) || !std::isfinite(settings.repeat_unit)) {
        return refusal("the repeat unit must be a number above 0");
    }
    outcome<spectrum_model> built = build_spectrum_model(data, settings);
    if (!built) {
        return std::move(built).refused();
    }
    spectrum_results results;
    results.level = level;
    results.settings = settings;
    const subject_model &model = built->model;
    const std::vector<classified> &parts = built->parts;
    const std::array<std::int32_t, 2> &progenitors = built->progenitors;
    const int lineage_count = built->lineage_count;
    const bool off_grid = built->off_grid;
    const std::size_t n = model.alleles.size();
    const critical_values critical = critical_values_at(level);
    profile_workspace work;

    for (std::size_t i = 0; i < n; ++i) {
        const classified &c = parts[i];
        // Lists the alleles seen that are not progenitors. Stutter alleles are listed with their
        // own rate although the figures leave them out.
        if (c.kind != role::mutant && c.kind != role::stutter && c.kind != role::equidistant) {
            continue;
        }
        spectrum_allele a;
        a.size = model.size[i];
        a.lineage = c.lineage;
        a.stutter = c.kind == role::stutter;
        if (c.kind == role::equidistant) {
            a.direction = change_direction::equidistant;
            // There is no lineage to measure from, so the smaller progenitor serves and the change
            // comes out positive: size 105 between 100 and 110 gives 5 bp, not -5.
            a.change_bp = static_cast<double>(a.size) - progenitors[0];
            a.change_repeats = a.change_bp / settings.repeat_unit;
        } else {
            a.change_bp = static_cast<double>(a.size) - progenitors[c.lineage];
            a.change_repeats = c.change;
            a.direction =
                c.change > 0 ? change_direction::expansion : change_direction::contraction;
        }
        // A saturated allele has no estimate of its rate, yet its interval is still asked for
        // below.
        if (!saturated(model.alleles[i])) {
            a.rate.estimate = model.ml_rate[i];
        }
        a.rate.likelihood_interval = rate_interval(model, i, critical);
        results.alleles.push_back(a);
    }

    const auto ratio = [&](auto num, auto den) { return make_ratio(parts, num, den); };

    for (int l = 0; l < lineage_count; ++l) {
        const auto mutant_of_l = [&](const classified &c) { return mutant_of(c, l); };
        // Denominator of the mean changes: the progenitor and the mutants seen. A pool has no
        // change to put in the numerator, so it is kept out of the denominator too.
        const auto seen_of = [&](const classified &c) { return !is_pool(c) && allele_of(c, l); };
        const auto all = [&](const classified &c) { return one_if(allele_of(c, l)); };
        const auto seen = [&](const classified &c) { return one_if(seen_of(c)); };
        lineage_spectrum s;
        s.progenitor = progenitors[l];
        s.fraction = figure_of(
            model, ratio([&](const classified &c) { return one_if(mutant_of_l(c)); }, all),
            critical, work);
        s.expansion_fraction = figure_of(
            model,
            ratio([&](const classified &c) { return one_if(mutant_of_l(c) && is_expansion(c)); },
                  all),
            critical, work);
        s.contraction_fraction = figure_of(
            model,
            ratio([&](const classified &c) { return one_if(mutant_of_l(c) && is_contraction(c)); },
                  all),
            critical, work);
        // The progenitor is left out of the denominator here: expansions at a rate of 0.02 and
        // contractions at 0.06 give a share of 0.02 / 0.08 = 0.25.
        s.expansion_share = figure_of(
            model,
            ratio([&](const classified &c) { return one_if(mutant_of_l(c) && is_expansion(c)); },
                  [&](const classified &c) { return one_if(mutant_of_l(c)); }),
            critical, work);
        // A sign of 0 keeps each change, 1 the expansions and -1 the contractions, so the weights
        // of the two parts add up to those of the mean. Changes of +3 at rate 0.1 and -1 at rate
        // 0.2, beside a progenitor at 0.7, give 0.3 - 0.2 = 0.1.
        const auto change_of = [&](const classified &c, int sign) {
            if (c.kind != role::mutant || c.lineage != l) {
                return 0.0;
            }
            return sign == 0 || (sign > 0) == (c.change > 0) ? c.change : 0.0;
        };
        s.mean_change =
            figure_of(model, ratio([&](const classified &c) { return change_of(c, 0); }, seen),
                      critical, work);
        s.expansion_change =
            figure_of(model, ratio([&](const classified &c) { return change_of(c, 1); }, seen),
                      critical, work);
        s.contraction_change =
            figure_of(model, ratio([&](const classified &c) { return change_of(c, -1); }, seen),
                      critical, work);
        for (std::size_t i = 0; i < n; ++i) {
            const classified &c = parts[i];
            // Stutter alleles are passed over, so a change inside the window is never reported as
            // the largest.
            if (c.kind != role::mutant || c.lineage != l) {
                continue;
            }
            std::optional<largest_change> &largest =
                c.change > 0 ? s.largest_expansion : s.largest_contraction;
            // Sizes are compared without their sign, so -4 replaces -2 among the contractions.
            if (!largest || std::fabs(c.change) > std::fabs(largest->repeats)) {
                largest = largest_change{c.change, model.size[i]};
            }
        }
        results.lineages.push_back(s);
    }

    // Direction is judged from each mutant's own progenitor, not from the subject's range: with
    // progenitors 100 and 110, size 108 counts as a contraction and size 102 as an expansion.
    results.expansion_fraction =
        figure_of(model,
                  ratio([&](const classified &c) { return one_if(is_expansion(c)); },
                        [&](const classified &c) { return one_if(counted(c)); }),
                  critical, work);
    results.contraction_fraction =
        figure_of(model,
                  ratio([&](const classified &c) { return one_if(is_contraction(c)); },
                        [&](const classified &c) { return one_if(counted(c)); }),
                  critical, work);

    // A solve that failed leaves unknown ends: the subject's spectrum is an error, as its mutant
    // fraction would be, never a figure with an interval made up of them.
    if (const std::string figure = failed_figure(results); !figure.empty()) {
        return refusal("the likelihood interval of " + figure +
                       " could not be computed: its profile likelihood is not a finite number or "
                       "its solve did not converge");
    }

    results.notes.push_back(make_finding(finding_cause::mean_change_note));
    results.notes.push_back(make_finding(finding_cause::unseen_pool_note));
    // Both findings are made ahead of the loop so that one pass can collect the sizes for each;
    // whether they are added to the notes is settled afterwards.
    finding stutter = make_finding(finding_cause::stutter_window_note);
    finding equidistant = make_finding(finding_cause::equidistant_note);
    for (const spectrum_allele &a : results.alleles) {
        if (a.stutter || a.direction == change_direction::equidistant) {
            (a.stutter ? stutter : equidistant).names.push_back(std::to_string(a.size));
        }
    }
    // This note appears whenever a window is set, even if no allele fell into it, whereas the
    // equidistant note needs at least one such size.
    if (settings.stutter) {
        stutter.numbers = {settings.stutter->lowest, settings.stutter->highest};
        results.notes.push_back(std::move(stutter));
    }
    if (!equidistant.names.empty()) {
        results.notes.push_back(std::move(equidistant));
    }
    // A warning and not a refusal: the figures stand, computed with the fractional changes as they
    // are.
    if (off_grid) {
        finding f;
        f.cause = finding_cause::fractional_change;
        f.numbers = {settings.repeat_unit};
        results.warnings.push_back(std::move(f));
    }
    return results;
}

outcome<measured_ratio> spectrum_ratio(const data_set &data, const spectrum_settings &settings,
                                       spectrum_measure measure, bool larger_lineage) {
    outcome<spectrum_model> built = build_spectrum_model(data, settings);
    if (!built) {
        return std::move(built).refused();
    }
    // With one lineage this is 0 for either choice, so larger_lineage cannot index past the end.
    const int l = larger_lineage ? built->lineage_count - 1 : 0;
    // Only the model is moved out of the built result; its parts stay in place and are read below
    // to make the weights.
    measured_ratio out{std::move(built->model), {}};
    const std::vector<classified> &parts = built->parts;
    switch (measure) {
    case spectrum_measure::expansion_fraction:
        out.ratio = make_ratio(
            parts, [](const classified &c) { return one_if(is_expansion(c)); },
            [](const classified &c) { return one_if(counted(c)); });
        break;
    case spectrum_measure::contraction_fraction:
        out.ratio = make_ratio(
            parts, [](const classified &c) { return one_if(is_contraction(c)); },
            [](const classified &c) { return one_if(counted(c)); });
        break;
    case spectrum_measure::lineage_fraction:
        out.ratio = make_ratio(
            parts, [&](const classified &c) { return one_if(mutant_of(c, l)); },
            [&](const classified &c) { return one_if(allele_of(c, l)); });
        break;
    case spectrum_measure::lineage_mean_change:
        // As the lineage's mean_change of analyse_spectrum: the changes of its mutants seen over
        // its alleles seen (the pools have no change).
        out.ratio = make_ratio(
            parts,
            [&](const classified &c) {
                return c.kind == role::mutant && c.lineage == l ? c.change : 0.0;
            },
            [&](const classified &c) { return one_if(!is_pool(c) && allele_of(c, l)); });
        break;
    }
    return out;
}

} // namespace mutfreq::inference
