/*
 * Estimates the p value of one cohort term by simulating cohorts in which the term has no effect.
 * The cohort is first refitted without the term; that fit's predictors, plus fresh group effects
 * if the random intercept stays, give each subject a fraction, from which allele rates and then
 * seen wells are drawn. Each simulated cohort is profiled and refitted with the full design, and
 * the term's statistic goes into the draw's own slot. Once all draws have ended, the slots are
 * compared with the statistic of the fit passed in.
 */
#include "plan/cohort_calibration.hpp"

#include <cmath>
#include <exception>
#include <numbers>
#include <random>

#include "inference/profile.hpp"
#include "plan/cohort_simulation.hpp"
#include "support/work_pool.hpp"

namespace mutfreq::plan {
namespace {

// The last word of the calibration's group streams; its subjects' well streams carry five words
// (seed, draw, subject, allele, run), so no stream is another's.
constexpr std::uint32_t CALIBRATION_STREAM = 13;
// Statistics equal within this relative tolerance are tied (the rounding of the maximiser), and a
// tie counts as at least T.
constexpr double TIE_TOLERANCE = 1e-9;
// 2^-53: the top 53 bits of a 64-bit output as a uniform deviate in [0, 1).
constexpr double TWO_POW_MINUS_53 = 0x1.0p-53;

double uniform(std::mt19937_64 &stream) {
    return static_cast<double>(stream() >> 11) * TWO_POW_MINUS_53;
}

// The pointer refers into the fit passed in, so that fit must outlive its use; null means the fit
// has no test of this term.
const inference::cohort_test *test_of(const inference::cohort_fit &fit, const std::string &term) {
    for (const inference::cohort_test &t : fit.tests) {
        if (t.term == term) {
            return &t;
        }
    }
    return nullptr;
}

// The design without the term's columns (for sigma: without the random intercept), and the map
// from its columns to the full design's.
struct null_design {
    inference::cohort_design design;
    std::vector<std::size_t> full_column;
};

std::optional<null_design> without_term(const inference::cohort_design &design,
                                        const std::string &term) {
    null_design out;
    out.design = design;
    // The random intercept has no column of its own, so dropping it leaves the columns as they are
    // and the map is the identity.
    if (term == "sigma") {
        out.design.random_intercept = false;
        for (std::size_t j = 0; j < design.column_names.size(); ++j) {
            out.full_column.push_back(j);
        }
        return out;
    }
    const inference::cohort_term *tested = nullptr;
    for (const inference::cohort_term &t : design.terms) {
        tested = t.name == term ? &t : tested;
    }
    if (tested == nullptr) {
        return std::nullopt;
    }
    std::vector<bool> dropped(design.column_names.size(), false);
    for (const std::size_t j : tested->columns) {
        dropped[j] = true;
    }
    // Dropping column 1 of 4 gives full_column {0, 2, 3}, with new_index 1 for column 2 and 2 for
    // column 3. The dropped column's entry stays 0 and means nothing.
    std::vector<std::size_t> new_index(design.column_names.size(), 0);
    out.design.column_names.clear();
    for (std::size_t j = 0; j < design.column_names.size(); ++j) {
        if (!dropped[j]) {
            new_index[j] = out.full_column.size();
            out.full_column.push_back(j);
            out.design.column_names.push_back(design.column_names[j]);
        }
    }
    for (std::size_t i = 0; i < design.rows.size(); ++i) {
        std::vector<double> row;
        for (const std::size_t j : out.full_column) {
            row.push_back(design.rows[i][j]);
        }
        out.design.rows[i] = std::move(row);
    }
    out.design.terms.clear();
    for (const inference::cohort_term &t : design.terms) {
        if (&t == tested) {
            continue;
        }
        inference::cohort_term kept{t.name, {}};
        // A term that shares a column with the tested one is removed too, since its renumbered
        // list would hold the meaningless index of the dropped column.
        bool shares_dropped = false;
        for (const std::size_t j : t.columns) {
            shares_dropped = shares_dropped || dropped[j];
            kept.columns.push_back(new_index[j]);
        }
        if (!shares_dropped) {
            out.design.terms.push_back(std::move(kept));
        }
    }
    return out;
}

// The drawn wells of one subject at the rates given, labelled as its model orders its alleles.
data_set draw_subject(const inference::subject_model &model, const std::vector<double> &rate,
                      std::uint32_t seed, std::uint32_t draw, std::uint32_t subject) {
    const std::size_t runs = model.g.size();
    data_set d;
    d.subject = "draw";
    d.ge.resize(runs);
    d.wells.resize(runs);
    for (std::size_t k = 0; k < runs; ++k) {
        d.ge[k] = model.g[k] / 2;
        // The run's well count is read from the first allele as seen plus unseen, so the model
        // needs at least one allele and all its alleles must cover the same wells.
        d.wells[k] =
            static_cast<std::int32_t>(model.alleles[0].seen[k] + model.alleles[0].unseen[k]);
    }
    std::vector<std::int32_t> progenitors;
    for (std::size_t i = 0; i < model.alleles.size(); ++i) {
        const std::int32_t label = static_cast<std::int32_t>(i) + 1;
        d.allele_size.push_back(label);
        if (!model.mutant[i]) {
            progenitors.push_back(label);
        }
        std::vector<std::int32_t> row(runs, 0);
        for (std::size_t k = 0; k < runs; ++k) {
            // A stream for each allele and run keeps the draws apart: a change in one run's well
            // count does not shift the deviates of another.
            std::seed_seq words{seed, draw, subject, static_cast<std::uint32_t>(i),
                                static_cast<std::uint32_t>(k)};
            std::mt19937_64 stream(words);
            const double p = seen_probability(rate[i] * model.g[k]);
            for (std::int32_t w = 0; w < d.wells[k]; ++w) {
                row[k] += uniform(stream) < p ? 1 : 0;
            }
        }
        d.seen_count.push_back(std::move(row));
    }
    // With one progenitor both entries hold its label; the model must have at least one allele
    // that is not mutant.
    d.progenitor = {progenitors.front(), progenitors.back()};
    return d;
}

} // namespace

std::optional<calibrated_test>
calibrate_cohort_test(const std::vector<data_set> &subjects,
                      const std::vector<inference::subject_profile> &profiles,
                      const inference::cohort_design &design, const inference::cohort_fit &fit,
                      const std::string &term, const cohort_calibration_settings &settings) {
    const inference::cohort_test *observed = test_of(fit, term);
    const std::optional<null_design> null = without_term(design, term);
    // Models, profiles, predictors and design rows are all matched by subject index below, so
    // unequal lengths end the calibration here.
    if (observed == nullptr || !null || subjects.size() != design.rows.size() ||
        profiles.size() != design.rows.size()) {
        return std::nullopt;
    }
    // Every draw is generated from this fit, so its failure leaves no result at all, whereas a
    // failed fit of a single draw is only counted.
    inference::cohort_fit null_fit;
    try {
        null_fit = inference::fit_cohort(profiles, null->design, settings.fit);
    } catch (const std::exception &) {
        return std::nullopt;
    }
    std::vector<inference::subject_model> models;
    for (const data_set &s : subjects) {
        outcome<inference::subject_model> m = inference::make_subject_model(s);
        if (!m) {
            return std::nullopt;
        }
        models.push_back(std::move(*m));
    }
    // When sigma itself is tested the null design has no random intercept, so sigma0 is 0 and the
    // group deviates drawn below have no effect.
    const double sigma0 = null->design.random_intercept ? null_fit.sigma : 0.0;
    std::vector<double> null_eta(subjects.size(), 0.0);
    for (std::size_t i = 0; i < subjects.size(); ++i) {
        for (std::size_t j = 0; j < null->design.column_names.size(); ++j) {
            null_eta[i] += null->design.rows[i][j] * null_fit.coefficients[j].estimate;
        }
    }
    const inference::cohort_figure_settings figure;
    const std::size_t draws = static_cast<std::size_t>(std::max(settings.draws, 0));
    // Per draw: its statistic, or NaN where its fit failed.
    std::vector<double> statistic(draws, NAN);
    // Each draw seeds its streams from its own index and writes only its own slot, so the slots
    // need no lock and the result does not depend on the number of threads or the order of the
    // draws.
    run_indexed(draws, settings.threads, [&](std::size_t b, std::size_t) {
        const auto draw = static_cast<std::uint32_t>(b);
        std::vector<double> z(design.groups, 0.0);
        for (std::size_t g = 0; g < design.groups; ++g) {
            std::seed_seq words{settings.seed, draw, static_cast<std::uint32_t>(g),
                                CALIBRATION_STREAM};
            std::mt19937_64 stream(words);
            // Box-Muller: two uniforms make one standard normal deviate. Taking 1 - uniform moves
            // the range to (0, 1], so the logarithm stays finite.
            const double radius = std::sqrt(-2 * std::log(1 - uniform(stream)));
            z[g] = radius * std::cos(2 * std::numbers::pi * uniform(stream));
        }
        std::vector<inference::subject_profile> drawn;
        // The refit uses the full design, tested term included, because its statistic must be
        // comparable with the observed one; only rows and groups are rebuilt from the subjects
        // that can be profiled.
        inference::cohort_design refit = design;
        refit.rows.clear();
        refit.group.clear();
        refit.groups = 0;
        // The value design.groups marks a group not met yet. Numbers are given on first meeting,
        // so they stay consecutive when a group loses all its subjects: if group 1 of 0, 1, 2
        // drops out, group 2 becomes 1.
        std::vector<std::size_t> renumbered(design.groups, design.groups);
        inference::profile_workspace work;
        for (std::size_t i = 0; i < subjects.size(); ++i) {
            const double phi = inverse_logit(null_eta[i] + sigma0 * z[design.group[i]]);
            // Computed from the negated predictor because 1 - phi would round to 0 for phi near 1:
            // at a predictor of 40 it is still about 4e-18.
            const double one_minus_phi =
                inverse_logit(-(null_eta[i] + sigma0 * z[design.group[i]]));
            std::vector<double> rate = models[i].ml_rate;
            // The call is made for the rates it leaves in the workspace. Where the fraction or its
            // complement has underflowed to 0, the subject keeps its maximum likelihood rates.
            if (phi > 0 && one_minus_phi > 0) {
                inference::fraction_deviance(models[i], phi, one_minus_phi, work);
                rate = work.rate;
            }
            const data_set d =
                draw_subject(models[i], rate, settings.seed, draw, static_cast<std::uint32_t>(i));
            std::string error;
            std::optional<inference::subject_profile> p =
                inference::subject_profile::make(d, figure, error);
            if (!p) {
                continue;
            }
            drawn.push_back(std::move(*p));
            refit.rows.push_back(design.rows[i]);
            const std::size_t g = design.group[i];
            if (renumbered[g] == design.groups) {
                renumbered[g] = refit.groups++;
            }
            refit.group.push_back(renumbered[g]);
        }
        // Too few subjects remain for the number of columns; the slot stays NaN and the draw
        // counts as failed.
        if (drawn.size() < design.column_names.size() + 2) {
            return true;
        }
        try {
            const inference::cohort_fit again = inference::fit_cohort(drawn, refit, settings.fit);
            if (const inference::cohort_test *t = test_of(again, term)) {
                statistic[b] = t->lr_statistic;
            }
        } catch (const std::exception &) {
            // A draw whose fit fails is left out of the count.
        }
        return true;
    });
    calibrated_test out;
    out.term = term;
    out.lr_statistic = observed->lr_statistic;
    std::size_t at_least = 0;
    // The tolerance is relative above 1 and absolute below: a statistic of 4 gives a band of 4e-9,
    // one of 0.2 gives 1e-9.
    const double band = TIE_TOLERANCE * std::max(1.0, std::fabs(observed->lr_statistic));
    for (const double t : statistic) {
        if (std::isnan(t)) {
            ++out.failed;
            continue;
        }
        ++out.draws;
        at_least += t >= observed->lr_statistic - band ? 1 : 0;
    }
    // The observed cohort counts as one more draw, so p is never 0: 49 of 999 draws at or above it
    // give 50 / 1000 = 0.05. Without a usable draw p is 1 and its error 0.
    out.p = static_cast<double>(1 + at_least) / static_cast<double>(out.draws + 1);
    out.p_mc_error =
        out.draws > 0 ? std::sqrt(out.p * (1 - out.p) / static_cast<double>(out.draws)) : 0;
    return out;
}

} // namespace mutfreq::plan
