/*
 * Three writers render one cohort_plan_report as text, as a delimited header and row, or as JSON.
 * The delimited form is driven by a table that pairs each column name with a function from the
 * report to its cell, and the public list of column names is built from the same table. The text
 * and JSON writers walk the report by hand, so a new figure has to be added to them separately.
 * The writers keep no state between calls and read only the first design of the layout, which must
 * therefore exist.
 */
#include "output/cohort_plan_writers.hpp"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "output/plan_writers.hpp"
#include "output/writers.hpp"

namespace mutfreq {

using plan::cohort_plan_report;
using plan::proportion;
using plan::quantiles;

namespace {

std::string number(double x) {
    return shortest_decimal(x);
}

std::string spread(const quantiles &q) {
    return spread_text(q, "none (no cohort was fitted)");
}

std::string quantile(const quantiles &q, double value) {
    // The quantiles carry no meaning when count is 0, so the caller passes both the set and the
    // member it wants, and the count decides whether that member is shown.
    return q.count > 0 ? shortest_decimal(value) : "NA";
}

bool is_normal(const plan::numeric_covariate &c) {
    // Everything in this file that is not normal is treated as uniform, so a third distribution
    // would need a change at each use of this test.
    return c.distribution == plan::covariate_distribution::normal;
}

// The covariate's mean, where the text gives the fraction the truth implies.
double covariate_mean(const plan::numeric_covariate &c) {
    // `first` and `second` change meaning with the distribution: mean and sd for a normal, the two
    // ends for a uniform. A uniform from 2 to 6 therefore has mean 4.
    return is_normal(c) ? c.first : (c.first + c.second) / 2;
}

// The runs of one design, ';' between runs.
std::string design_ge(const plan::cohort_layout &layout) {
    // Two runs of 5 and 10 ge become "5;10". The semicolon keeps the list in one field, whether
    // the columns are split by tabs or commas.
    return joined(layout.designs.front().ge, ';', number);
}
std::string design_wells(const plan::cohort_layout &layout) {
    return joined(layout.designs.front().wells, ';',
                  [](std::int32_t w) { return std::to_string(w); });
}

// Name and cell sit in one entry so that a header cannot drift from its value. The cell is a plain
// function pointer, so the lambdas in the table must not capture anything.
struct cohort_column {
    const char *name;
    std::string (*cell)(const cohort_plan_report &);
};

// The order of the entries is the order of the columns in the output. Adding, moving or renaming
// one here changes the header, the row and COHORT_PLAN_COLUMNS together.
const cohort_column COHORT_TABLE[] = {
    {"seed", [](const cohort_plan_report &r) { return std::to_string(r.request.settings.seed); }},
    {"simulations",
     [](const cohort_plan_report &r) { return std::to_string(r.request.settings.simulations); }},
    {"level", [](const cohort_plan_report &r) { return number(r.request.settings.level); }},
    {"alpha", [](const cohort_plan_report &r) { return number(r.request.settings.alpha); }},
    {"subjects",
     [](const cohort_plan_report &r) { return std::to_string(r.request.layout.subjects); }},
    {"subjects_per_group",
     [](const cohort_plan_report &r) {
         return std::to_string(r.request.layout.subjects_per_group);
     }},
    {"groups",
     [](const cohort_plan_report &r) {
         return std::to_string(plan::cohort_groups(r.request.layout));
     }},
    {"runs",
     [](const cohort_plan_report &r) {
         // The number of runs is the length of ge; wells is expected to have the same length, one
         // entry per run.
         return std::to_string(r.request.layout.designs.front().ge.size());
     }},
    {"ge", [](const cohort_plan_report &r) { return design_ge(r.request.layout); }},
    {"wells", [](const cohort_plan_report &r) { return design_wells(r.request.layout); }},
    {"progenitor_rates",
     [](const cohort_plan_report &r) {
         return joined(r.request.truth.progenitor_rate, ';', number);
     }},
    {"mutants",
     [](const cohort_plan_report &r) { return std::to_string(r.request.truth.mutants); }},
    {"covariate",
     [](const cohort_plan_report &r) { return covariate_text(r.request.truth.covariate); }},
    {"intercept", [](const cohort_plan_report &r) { return number(r.request.truth.intercept); }},
    {"slope", [](const cohort_plan_report &r) { return number(r.request.truth.slope); }},
    {"sigma", [](const cohort_plan_report &r) { return number(r.request.truth.sigma); }},
    {"power", [](const cohort_plan_report &r) { return number(r.simulated.power.value); }},
    {"power_se",
     [](const cohort_plan_report &r) { return number(r.simulated.power.standard_error); }},
    {"slope_coverage",
     [](const cohort_plan_report &r) { return number(r.simulated.slope_coverage.value); }},
    {"slope_coverage_se",
     [](const cohort_plan_report &r) { return number(r.simulated.slope_coverage.standard_error); }},
    {"slope_median",
     [](const cohort_plan_report &r) {
         // The quantile cells pass through quantile() so that a simulation without a single fitted
         // cohort writes NA instead of a number.
         return quantile(r.simulated.slope, r.simulated.slope.median);
     }},
    {"slope_low",
     [](const cohort_plan_report &r) {
         return quantile(r.simulated.slope, r.simulated.slope.low);
     }},
    {"slope_high",
     [](const cohort_plan_report &r) {
         return quantile(r.simulated.slope, r.simulated.slope.high);
     }},
    {"sigma_median",
     [](const cohort_plan_report &r) {
         return quantile(r.simulated.sigma, r.simulated.sigma.median);
     }},
    {"sigma_low",
     [](const cohort_plan_report &r) {
         return quantile(r.simulated.sigma, r.simulated.sigma.low);
     }},
    {"sigma_high",
     [](const cohort_plan_report &r) {
         return quantile(r.simulated.sigma, r.simulated.sigma.high);
     }},
    {"no_mutant_seen",
     [](const cohort_plan_report &r) { return number(r.simulated.no_mutant_seen.value); }},
    {"subjects_dropped",
     [](const cohort_plan_report &r) { return std::to_string(r.simulated.dropped); }},
    {"failures", [](const cohort_plan_report &r) { return std::to_string(r.simulated.failures); }},
};

} // namespace

// Filled once during static initialisation, after COHORT_TABLE because that is defined above it. A
// static initialiser in another file may run before this one and must not read it.
const std::vector<std::string> COHORT_PLAN_COLUMNS = [] {
    std::vector<std::string> names;
    for (const cohort_column &column : COHORT_TABLE) {
        names.emplace_back(column.name);
    }
    return names;
}();

std::string covariate_text(const plan::numeric_covariate &covariate) {
    // Uses the shortest exact decimal and not the rounded plan_number, so that the text, given
    // back as an option, yields the same doubles.
    return std::string(is_normal(covariate) ? "normal:" : "uniform:") +
           shortest_decimal(covariate.first) + ":" + shortest_decimal(covariate.second);
}

std::string format_cohort_plan_text(const cohort_plan_report &report) {
    const plan::cohort_power_request &request = report.request;
    const plan::cohort_truth &truth = request.truth;
    const plan::cohort_layout &layout = request.layout;
    const plan::cohort_power_settings &settings = request.settings;
    const plan::cohort_power_summary &sim = report.simulated;
    const plan::numeric_covariate &x = truth.covariate;
    std::string out;
    out += "Cohort: " + std::to_string(layout.subjects) + " subjects in " +
           std::to_string(plan::cohort_groups(layout)) + " groups (" +
           std::to_string(layout.subjects_per_group) + " per group, sharing " + x.name +
           " and the random intercept)\n";
    out += "  covariate " + x.name + ": " +
           (is_normal(x)
                ? "normal, mean " + plan_number(x.first) + ", sd " + plan_number(x.second)
                : "uniform on [" + plan_number(x.first) + ", " + plan_number(x.second) + "]") +
           "\n";
    const plan::plan_design &design = layout.designs.front();
    out += "  each subject: ";
    // Runs are numbered from 1 and separated by semicolons, as in "run 1: ge 5, 8 wells; run 2: ge
    // 10, 4 wells". wells is indexed by the position in ge, so it must be at least as long.
    for (std::size_t k = 0; k < design.ge.size(); ++k) {
        out += (k > 0 ? "; run " : "run ") + std::to_string(k + 1) + ": ge " +
               plan_number(design.ge[k]) + ", " + std::to_string(design.wells[k]) + " wells";
    }
    // Zygosity is not stored but read from the number of progenitor rates: one rate is homozygous,
    // any other count is called heterozygous.
    out += "\n  " + std::string(truth.progenitor_rate.size() == 1 ? "homozygous" : "heterozygous") +
           ", progenitor rates " + joined(truth.progenitor_rate, ' ', plan_number) +
           " (copies per doubled ge), " + std::to_string(truth.mutants) +
           (truth.mutants == 1 ? " mutant" : " mutants") + "\n";
    out += "Truth: logit(mutant fraction) = " + plan_number(truth.intercept) + " + " +
           plan_number(truth.slope) + " " + x.name + " + " + plan_number(truth.sigma) +
           " z, z ~ N(0, 1) per group\n";
    // Setting z to 0 drops the sigma term. With intercept -3, slope 0.5 and mean 4 the logit is
    // -1, a fraction of about 0.269. This is the fraction at the centre of the model, in general
    // not the average over groups, because the inverse logit is not linear.
    const double at_mean = truth.intercept + truth.slope * covariate_mean(x);
    out += "  mutant fraction at the mean " + x.name + " (" + plan_number(covariate_mean(x)) +
           ", z = 0): " + plan_number(plan::inverse_logit(at_mean)) + "\n\n";

    out += "Simulated: " + std::to_string(sim.simulations) + " cohorts, seed " +
           std::to_string(settings.seed) + ", level " + plan_number(settings.level) + "\n";
    plan_line(out, "power of the test of " + x.name + " at alpha " + plan_number(settings.alpha),
              with_mc_error(sim.power));
    plan_line(out, "slope interval coverage", with_mc_error(sim.slope_coverage));
    plan_line(out, "slope estimate", spread(sim.slope));
    plan_line(out, "sigma estimate", spread(sim.sigma));
    plan_line(out, "subjects with no mutant seen", plan_number(sim.no_mutant_seen.value));
    // The two lines on losses appear only when there is something to report. The delimited and
    // JSON forms carry these counts even when they are 0, so scripts can rely on finding them
    // there.
    if (sim.dropped > 0) {
        plan_line(out, "  subjects left out (figure not estimable)", std::to_string(sim.dropped));
    }
    if (sim.failures > 0) {
        plan_line(out, "  cohorts whose fit failed", std::to_string(sim.failures));
    }
    return out;
}

std::string format_cohort_plan_delimited(const cohort_plan_report &report, char separator) {
    std::vector<std::string> cells;
    // Walks the table in the same order as the initialiser of COHORT_PLAN_COLUMNS, which is what
    // lines up the cells with the header.
    for (const cohort_column &column : COHORT_TABLE) {
        cells.push_back(column.cell(report));
    }
    // joined() takes a function that turns an item into text; these items are text already, so it
    // returns them unchanged.
    const auto same = [](const std::string &s) { return s; };
    return joined(COHORT_PLAN_COLUMNS, separator, same) + "\n" + joined(cells, separator, same) +
           "\n";
}

std::string format_cohort_plan_json(const cohort_plan_report &report) {
    using json = nlohmann::ordered_json;
    const plan::cohort_power_request &request = report.request;
    const plan::cohort_truth &truth = request.truth;
    const plan::cohort_layout &layout = request.layout;
    const plan::cohort_power_summary &sim = report.simulated;
    const auto figure = [](const proportion &p) {
        json object = json::object();
        object["value"] = p.value;
        object["mc_se"] = p.standard_error;
        return object;
    };
    const auto spread_of = [](const quantiles &q) {
        json object = json::object();
        // The members are written even when there are no values, as null, so the shape of the
        // object does not depend on the outcome.
        object["median"] = q.count > 0 ? json(q.median) : json(nullptr);
        object["low"] = q.count > 0 ? json(q.low) : json(nullptr);
        object["high"] = q.count > 0 ? json(q.high) : json(nullptr);
        return object;
    };
    // ordered_json keeps members in the order of insertion, so the order of the assignments below
    // is the order in the output.
    json out = json::object();
    out["seed"] = request.settings.seed;
    out["simulations"] = request.settings.simulations;
    out["level"] = request.settings.level;
    out["alpha"] = request.settings.alpha;
    json cohort = json::object();
    cohort["subjects"] = layout.subjects;
    cohort["subjects_per_group"] = layout.subjects_per_group;
    cohort["groups"] = plan::cohort_groups(layout);
    // Created as an array so that a design without runs gives [] and not null.
    json runs = json::array();
    const plan::plan_design &design = layout.designs.front();
    for (std::size_t k = 0; k < design.ge.size(); ++k) {
        runs.push_back({{"ge", design.ge[k]}, {"wells", design.wells[k]}});
    }
    cohort["runs"] = runs;
    // A vector becomes a JSON array, so a single rate is still an array of one element.
    cohort["progenitor_rates"] = truth.progenitor_rate;
    cohort["mutants"] = truth.mutants;
    json covariate = json::object();
    covariate["name"] = truth.covariate.name;
    covariate["distribution"] = is_normal(truth.covariate) ? "normal" : "uniform";
    // The member names follow the distribution: mean and sd for normal, low and high for uniform.
    // A reader has to look at "distribution" first to know which pair to expect.
    covariate[is_normal(truth.covariate) ? "mean" : "low"] = truth.covariate.first;
    covariate[is_normal(truth.covariate) ? "sd" : "high"] = truth.covariate.second;
    cohort["covariate"] = covariate;
    out["cohort"] = cohort;
    out["truth"] = {{"intercept", truth.intercept}, {"slope", truth.slope}, {"sigma", truth.sigma}};
    json simulated = json::object();
    simulated["power"] = figure(sim.power);
    simulated["slope_coverage"] = figure(sim.slope_coverage);
    simulated["slope"] = spread_of(sim.slope);
    simulated["sigma"] = spread_of(sim.sigma);
    // A bare number, unlike power and slope_coverage, which are objects with a value and its Monte
    // Carlo error.
    simulated["no_mutant_seen"] = sim.no_mutant_seen.value;
    simulated["subjects_dropped"] = sim.dropped;
    simulated["failures"] = sim.failures;
    out["simulated"] = simulated;
    // dump() without arguments writes a single line, and the newline ends it.
    return out.dump() + "\n";
}

} // namespace mutfreq
