#include "inference/spectrum.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace mutfreq::inference {
namespace {

// How each allele of the model takes part in the spectrum.
enum class role { progenitor, mutant, stutter, equidistant, pool_expansion, pool_contraction };

struct classified {
    role kind = role::mutant;
    int lineage = -1;
    double change = 0; // repeats
};

std::string number_text(double x) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", x);
    return text;
}

spectrum_figure figure_of(const subject_model &model, const rate_ratio &ratio,
                          const critical_values &critical, profile_workspace &work) {
    spectrum_figure f;
    f.estimate = ratio_estimate(model, ratio);
    f.likelihood_interval = ratio_interval(model, ratio, critical, work);
    return f;
}

} // namespace

const char *direction_name(change_direction direction) {
    switch (direction) {
    case change_direction::expansion:
        return "expansion";
    case change_direction::contraction:
        return "contraction";
    case change_direction::equidistant:
        break;
    }
    return "equidistant";
}

spectrum_results analyse_spectrum(const data_set &data, const spectrum_settings &settings,
                                  double level) {
    spectrum_results results;
    results.level = level;
    results.settings = settings;
    if (!(level > 0 && level < 1)) {
        results.error = "the level must lie strictly between 0 and 1";
        return results;
    }
    if (!(settings.repeat_unit > 0) || !std::isfinite(settings.repeat_unit)) {
        results.error = "the repeat unit must be a number above 0";
        return results;
    }
    std::optional<subject_model> made = make_subject_model(data, results.error);
    if (!made) {
        return results;
    }
    // The pool of unseen mutants, split: the model's pool stands for the unseen expansions, a copy
    // of it for the unseen contractions. Both are seen in no well, so the ML rates and the maximum
    // stay as they are.
    subject_model model = std::move(*made);
    const std::size_t pool_expansion = model.pool;
    const std::size_t pool_contraction = model.alleles.size();
    model.alleles.push_back(model.alleles[model.pool]);
    model.size.push_back(0);
    model.mutant.push_back(true);
    model.ml_rate.push_back(0);
    const std::size_t n = model.alleles.size();

    std::array<std::int32_t, 2> progenitors = data.progenitor;
    std::sort(progenitors.begin(), progenitors.end());
    const int lineage_count = progenitors[0] == progenitors[1] ? 1 : 2;
    const critical_values critical = critical_values_at(level);
    profile_workspace work;

    std::vector<classified> parts(n);
    bool off_grid = false;
    for (std::size_t i = 0; i < n; ++i) {
        classified &c = parts[i];
        if (i == pool_expansion || i == pool_contraction) {
            c.kind = i == pool_expansion ? role::pool_expansion : role::pool_contraction;
            continue;
        }
        const std::int32_t size = model.size[i];
        if (!model.mutant[i]) {
            c.kind = role::progenitor;
            c.lineage = lineage_count == 2 && size == progenitors[1] ? 1 : 0;
            continue;
        }
        const double below = std::fabs(static_cast<double>(size) - progenitors[0]);
        const double above = std::fabs(static_cast<double>(size) - progenitors[1]);
        if (lineage_count == 2 && below == above) {
            c.kind = role::equidistant;
            continue;
        }
        c.lineage = lineage_count == 2 && above < below ? 1 : 0;
        c.change = (static_cast<double>(size) - progenitors[c.lineage]) / settings.repeat_unit;
        off_grid = off_grid || c.change != std::round(c.change);
        c.kind = settings.stutter && c.change >= settings.stutter->lowest &&
                         c.change <= settings.stutter->highest
                     ? role::stutter
                     : role::mutant;
    }

    for (std::size_t i = 0; i < n; ++i) {
        const classified &c = parts[i];
        if (c.kind != role::mutant && c.kind != role::stutter && c.kind != role::equidistant) {
            continue;
        }
        spectrum_allele a;
        a.size = model.size[i];
        a.lineage = c.lineage;
        a.stutter = c.kind == role::stutter;
        if (c.kind == role::equidistant) {
            a.direction = change_direction::equidistant;
            a.change_bp = static_cast<double>(a.size) - progenitors[0];
            a.change_repeats = a.change_bp / settings.repeat_unit;
        } else {
            a.change_bp = static_cast<double>(a.size) - progenitors[c.lineage];
            a.change_repeats = c.change;
            a.direction =
                c.change > 0 ? change_direction::expansion : change_direction::contraction;
        }
        if (!saturated(model.alleles[i])) {
            a.rate.estimate = model.ml_rate[i];
        }
        a.rate.likelihood_interval = rate_interval(model, i, critical);
        results.alleles.push_back(a);
    }

    // The weights of one figure: `num` and `den` give each allele's a_i and b_i from its part.
    const auto ratio = [&](auto num, auto den) {
        rate_ratio r{std::vector<double>(n, 0.0), std::vector<double>(n, 0.0)};
        for (std::size_t i = 0; i < n; ++i) {
            r.numerator[i] = num(parts[i]);
            r.denominator[i] = den(parts[i]);
        }
        return r;
    };
    const auto is_pool = [](const classified &c) {
        return c.kind == role::pool_expansion || c.kind == role::pool_contraction;
    };
    const auto is_expansion = [](const classified &c) {
        return c.kind == role::pool_expansion || (c.kind == role::mutant && c.change > 0);
    };
    const auto is_contraction = [](const classified &c) {
        return c.kind == role::pool_contraction || (c.kind == role::mutant && c.change < 0);
    };
    const auto one_if = [](bool yes) { return yes ? 1.0 : 0.0; };

    for (int l = 0; l < lineage_count; ++l) {
        const auto mutant_of = [&](const classified &c) {
            return is_pool(c) || (c.kind == role::mutant && c.lineage == l);
        };
        const auto allele_of = [&](const classified &c) {
            return mutant_of(c) || (c.kind == role::progenitor && c.lineage == l);
        };
        const auto seen_of = [&](const classified &c) { return !is_pool(c) && allele_of(c); };
        const auto all = [&](const classified &c) { return one_if(allele_of(c)); };
        const auto seen = [&](const classified &c) { return one_if(seen_of(c)); };
        lineage_spectrum s;
        s.progenitor = progenitors[l];
        s.fraction =
            figure_of(model, ratio([&](const classified &c) { return one_if(mutant_of(c)); }, all),
                      critical, work);
        s.expansion_fraction = figure_of(
            model,
            ratio([&](const classified &c) { return one_if(mutant_of(c) && is_expansion(c)); },
                  all),
            critical, work);
        s.contraction_fraction = figure_of(
            model,
            ratio([&](const classified &c) { return one_if(mutant_of(c) && is_contraction(c)); },
                  all),
            critical, work);
        s.expansion_share = figure_of(
            model,
            ratio([&](const classified &c) { return one_if(mutant_of(c) && is_expansion(c)); },
                  [&](const classified &c) { return one_if(mutant_of(c)); }),
            critical, work);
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
            if (c.kind != role::mutant || c.lineage != l) {
                continue;
            }
            std::optional<largest_change> &largest =
                c.change > 0 ? s.largest_expansion : s.largest_contraction;
            if (!largest || std::fabs(c.change) > std::fabs(largest->repeats)) {
                largest = largest_change{c.change, model.size[i]};
            }
        }
        results.lineages.push_back(s);
    }

    const auto counted = [](const classified &c) { return c.kind != role::stutter; };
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

    results.notes.push_back(
        "mean change: the rate-weighted mean change in repeats of the lineage's molecules, i.e. "
        "the instability index of Lee et al. (2010) with molecule rates in place of peak heights, "
        "over the sizes seen; its expansion and contraction parts add up to it");
    results.notes.push_back(
        "unseen mutants: their pooled rate may hold expansions and contractions of either lineage; "
        "it raises the upper ends of the fractions and widens the expansion share, and does not "
        "enter the mean changes (an unseen size has no change)");
    std::string stutter_sizes, equidistant_sizes;
    for (const spectrum_allele &a : results.alleles) {
        if (a.stutter || a.direction == change_direction::equidistant) {
            std::string &list = a.stutter ? stutter_sizes : equidistant_sizes;
            if (!list.empty()) {
                list += ", ";
            }
            list += std::to_string(a.size);
        }
    }
    if (settings.stutter) {
        results.notes.push_back(
            "stutter window " + number_text(settings.stutter->lowest) + " to " +
            number_text(settings.stutter->highest) + " repeats: " +
            (stutter_sizes.empty() ? std::string("no mutant seen in it")
                                   : "sizes " + stutter_sizes +
                                         " set apart as PCR stutter and counted in no figure") +
            "; true mutations of those changes are excluded with the stutter, so the figures the "
            "window covers are biased low");
    }
    if (!equidistant_sizes.empty()) {
        results.notes.push_back("equidistant: sizes " + equidistant_sizes +
                                " lie midway between the progenitors and belong to no lineage; "
                                "they count among the subject's alleles in neither direction");
    }
    if (off_grid) {
        results.warnings.push_back("a mutant's change is not a whole number of repeats of " +
                                   number_text(settings.repeat_unit) +
                                   " bp: mis-sizing or an artefact?");
    }
    return results;
}

} // namespace mutfreq::inference
