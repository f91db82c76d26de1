// Study of the cohort model of the mutant fraction (inference/cohort_model.hpp), by simulated
// cohorts (plan/cohort_simulation.hpp): the coverage of every profile-likelihood interval, the
// size of every likelihood-ratio test, and the bias of every estimate, with the two-stage fit
// (least squares of the subjects' own logit estimates, zeros dropped) beside it.
//
// Designs: cohorts of 20 to 200 subjects with 2 or 3 runs of 48 to 96 wells, true fractions from
// about 0.001 to 0.1 (the logit of the fraction linear in a covariate, "age", normal or uniform,
// and a two-level factor, "tissue", plus sigma z per group), many subjects with no mutant seen,
// sigma from 0 to 1, one subject per group or two (one sample of each tissue per individual).
// Where a coefficient's truth is 0 its test's rejection rate at 0.05 is the test's size; where
// sigma is 0, so is the size of the boundary test of sigma.
//
// Each cohort is simulate_cohort(truth, layout, STUDY_SEED + design, cohort): the same cohorts on
// every machine and for any number of threads. Both fits see the same subjects (those with an
// estimable figure).
//
// Monte Carlo errors: a coverage or size c from n cohorts has SE sqrt(c (1 - c) / n); a bias, the
// SD of the estimates over sqrt(n). With 1000 cohorts a coverage near 95% has SE 0.7% and a size
// near 5% has SE 0.7%.
//
//   cmake --preset default -B build/bench -DMUTFREQ_BUILD_BENCH=ON
//   cmake --build build/bench --target model_study
//   ./build/bench/bench/model_study [cohorts-per-design] [threads] [designs]
//
// designs: the letters of the designs to run (default every one, "ABCDEFG"). A cohort whose fits
// take longer than SLOW_SECONDS is named on standard error with its time.
//
// bench/model_study.txt holds its output with the defaults.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "inference/cohort_model.hpp"
#include "plan/cohort_calibration.hpp"
#include "plan/cohort_power.hpp"
#include "plan/cohort_simulation.hpp"
#include "support/work_pool.hpp"

namespace mutfreq::study {
namespace {

constexpr std::int32_t STUDY_SEED = 20270103;
// 1000 cohorts: a coverage near 95% has a Monte Carlo SE of 0.7%, a size near 5% likewise.
constexpr int DEFAULT_COHORTS = 1000;
constexpr double ALPHA = 0.05;
// The calibrated tests: 99 bootstrap draws each (a p-value's grid of 1/100 keeps alpha (B + 1)
// whole) in 200 cohorts, a size near 5% with an MC SE of 1.5%; every draw is a fit, so this is
// most of the study's time. Calibrated: the tests whose chi-square size lies outside 3-7% with 20
// subjects (the factor's with a random intercept, about 10%; the slope's and sigma's without,
// 2.5% and 1.2%).
constexpr int CALIBRATION_DRAWS = 99;
constexpr std::size_t CALIBRATED_COHORTS = 200;
// A cohort's two fits taking longer than this are named on standard error: most take well under
// a second.
constexpr double SLOW_SECONDS = 5;

constexpr plan::covariate_distribution NORMAL = plan::covariate_distribution::normal;
constexpr plan::covariate_distribution UNIFORM = plan::covariate_distribution::uniform;

const plan::plan_design TWO_BY_48{{0.5, 1.0}, {48, 48}};
const plan::plan_design TWO_BY_96{{0.5, 1.0}, {96, 96}};
const plan::plan_design THREE_BY_48{{0.25, 0.5, 1.0}, {48, 48, 48}};
const plan::plan_design THREE_BY_96{{0.25, 0.5, 1.0}, {96, 96, 96}};

struct study_design {
    const char *name;
    std::size_t subjects;
    std::size_t per_group;
    std::vector<plan::plan_design> designs;
    double intercept; // logit at age 0 and the reference tissue
    double slope;     // per year
    double tissue;    // effect of the second tissue
    double sigma;
    plan::covariate_distribution age; // normal (first: mean, second: SD) or uniform over
    double age_first;                 // [first, second]
    double age_second;
    // The tests calibrated by the parametric bootstrap (plan/cohort_calibration.hpp) in the first
    // CALIBRATED_COHORTS cohorts: those whose chi-square size lies outside 3-7% with few subjects.
    std::vector<const char *> calibrated;
};

// logit(0.001) = -6.91, logit(0.01) = -4.60, logit(0.1) = -2.20. Ages normal around 50 (SD 15)
// or uniform over 20..80: a slope of 0.03 per year spans 1.8 on the logit scale over the ages,
// a factor of about 6 in the fraction.
// clang-format off
const std::vector<study_design> DESIGNS = {
    {"A", 20, 1, {TWO_BY_48}, -5.5, 0, 0, 0, NORMAL, 50, 15, {"age", "sigma"}},
    {"B", 20, 1, {TWO_BY_96, THREE_BY_48}, -6.0, 0.03, 0, 0.5, UNIFORM, 20, 80, {"tissue"}},
    {"C", 50, 1, {TWO_BY_48}, -6.5, 0, 0.6, 1.0, NORMAL, 50, 15, {}},
    {"D", 50, 2, {THREE_BY_48}, -7.0, 0.02, 0, 0.5, UNIFORM, 20, 80, {}},
    {"E", 100, 1, {TWO_BY_48, THREE_BY_96}, -4.0, 0, 0, 0, UNIFORM, 20, 80, {}},
    {"F", 200, 2, {TWO_BY_96}, -5.0, 0.03, 0.4, 0.7, NORMAL, 50, 15, {}},
    {"G", 200, 1, {THREE_BY_96}, -2.0, -0.01, 0, 0, UNIFORM, 20, 80, {}},
};
// clang-format on

plan::cohort_truth truth_of(const study_design &d) {
    plan::cohort_truth t;
    t.intercept = d.intercept;
    t.slope = d.slope;
    t.sigma = d.sigma;
    t.covariate = {"age", d.age, d.age_first, d.age_second};
    t.factor = plan::factor_covariate{"tissue", {"blood", "skin"}, {0, d.tissue}};
    t.progenitor_rate = {0.6, 0.6};
    return t;
}

// The parameters in the design's column order, then sigma.
std::vector<double> true_values(const study_design &d) {
    return {d.intercept, d.slope, d.tissue, d.sigma};
}
const char *const PARAMETERS[] = {"(Intercept)", "age", "tissueskin", "sigma"};
constexpr std::size_t PARAMETER_COUNT = 4;
// The tests in the fit's order: age, tissue, sigma; each against the parameter it tests.
const char *const TESTS[] = {"age", "tissue", "sigma"};
constexpr std::size_t TEST_PARAMETER[] = {1, 2, 3};
constexpr std::size_t TEST_COUNT = 3;

struct one_fit {
    bool ok = false;
    double estimate[PARAMETER_COUNT] = {};
    bool covered[PARAMETER_COUNT] = {};
    bool rejected[TEST_COUNT] = {};
};

struct cohort_outcome {
    one_fit model;
    one_fit two_stage;
    std::size_t subjects = 0;
    std::size_t zeros = 0; // subjects with no mutant seen
    std::size_t dropped = 0;
    // Per test (TESTS' order): the calibrated test was run, it rejected, its p's MC SE.
    bool calibrated[TEST_COUNT] = {};
    bool calibrated_rejected[TEST_COUNT] = {};
    double calibrated_mc_error[TEST_COUNT] = {};
};

const inference::cohort_test *test_named(const std::vector<inference::cohort_test> &tests,
                                         const char *name) {
    for (const inference::cohort_test &t : tests) {
        if (t.term == name) {
            return &t;
        }
    }
    return nullptr;
}

cohort_outcome run_cohort(const study_design &d, std::size_t design_index, std::uint32_t c,
                          bool calibrate) {
    const plan::cohort_truth truth = truth_of(d);
    const plan::cohort_layout layout{d.subjects, d.per_group, d.designs};
    const std::int32_t seed = STUDY_SEED + static_cast<std::int32_t>(design_index);
    const plan::simulated_cohort cohort = plan::simulate_cohort(truth, layout, seed, c);
    cohort_outcome o;
    o.subjects = cohort.subjects.size();
    for (const plan::cohort_subject &s : cohort.subjects) {
        bool seen = false;
        for (std::size_t a = 0; a < s.data.allele_size.size(); ++a) {
            if (!is_progenitor(s.data, s.data.allele_size[a])) {
                for (const std::int32_t n : s.data.seen_count[a]) {
                    seen = seen || n > 0;
                }
            }
        }
        o.zeros += seen ? 0 : 1;
    }
    const plan::cohort_fit_input in = plan::make_fit_input(cohort, truth, true);
    o.dropped = in.dropped.size();
    const std::vector<double> truth_values = true_values(d);
    inference::cohort_options options;
    options.seed = plan::cohort_fit_seed(seed, c);
    try {
        const inference::cohort_fit fit = inference::fit_cohort(in.profiles, in.design, options);
        for (std::size_t j = 0; j < 3; ++j) {
            o.model.estimate[j] = fit.coefficients[j].estimate;
            o.model.covered[j] = fit.coefficients[j].likelihood_interval.contains(truth_values[j]);
        }
        o.model.estimate[3] = fit.sigma;
        o.model.covered[3] = fit.sigma_interval.contains(d.sigma);
        for (std::size_t t = 0; t < TEST_COUNT; ++t) {
            const inference::cohort_test *test = test_named(fit.tests, TESTS[t]);
            o.model.rejected[t] = test != nullptr && test->p <= ALPHA;
        }
        o.model.ok = true;
        for (std::size_t t = 0; t < TEST_COUNT && calibrate; ++t) {
            if (std::find_if(d.calibrated.begin(), d.calibrated.end(), [&](const char *name) {
                    return std::string(name) == TESTS[t];
                }) == d.calibrated.end()) {
                continue;
            }
            std::vector<data_set> subjects;
            for (const std::size_t k : in.kept) {
                subjects.push_back(cohort.subjects[k].data);
            }
            plan::cohort_calibration_settings settings;
            settings.draws = CALIBRATION_DRAWS;
            settings.seed = options.seed;
            settings.fit = options;
            const std::optional<plan::calibrated_test> test = plan::calibrate_cohort_test(
                subjects, in.profiles, in.design, fit, TESTS[t], settings);
            if (test) {
                o.calibrated[t] = true;
                o.calibrated_rejected[t] = test->p <= ALPHA;
                o.calibrated_mc_error[t] = test->p_mc_error;
            }
        }
    } catch (const std::exception &) {
        o.model.ok = false;
    }
    try {
        const inference::two_stage_fit fit =
            inference::fit_two_stage(in.profiles, in.design, options);
        for (std::size_t j = 0; j < 3; ++j) {
            o.two_stage.estimate[j] = fit.coefficients[j].estimate;
            o.two_stage.covered[j] =
                fit.coefficients[j].likelihood_interval.contains(truth_values[j]);
        }
        o.two_stage.estimate[3] = fit.residual_sd;
        for (std::size_t t = 0; t + 1 < TEST_COUNT; ++t) {
            const inference::cohort_test *test = test_named(fit.tests, TESTS[t]);
            o.two_stage.rejected[t] = test != nullptr && test->p <= ALPHA;
        }
        o.two_stage.ok = std::isfinite(o.two_stage.estimate[0]);
    } catch (const std::exception &) {
        o.two_stage.ok = false;
    }
    return o;
}

// A share of n with its Monte Carlo SE, in %.
std::string percent(std::size_t hits, std::size_t n) {
    if (n == 0) {
        return "—";
    }
    const double p = static_cast<double>(hits) / static_cast<double>(n);
    char text[48];
    std::snprintf(text, sizeof text, "%.1f ± %.1f", 100 * p,
                  100 * std::sqrt(p * (1 - p) / static_cast<double>(n)));
    return text;
}

// The mean error of the estimates with its Monte Carlo SE.
std::string bias(const std::vector<double> &errors) {
    if (errors.size() < 2) {
        return "—";
    }
    double sum = 0;
    for (const double e : errors) {
        sum += e;
    }
    const double n = static_cast<double>(errors.size());
    const double mean = sum / n;
    double squares = 0;
    for (const double e : errors) {
        squares += (e - mean) * (e - mean);
    }
    char text[48];
    std::snprintf(text, sizeof text, "%+.3f ± %.3f", mean, std::sqrt(squares / (n - 1) / n));
    return text;
}

struct summary {
    std::size_t fitted = 0;
    std::size_t covered[PARAMETER_COUNT] = {};
    std::vector<double> errors[PARAMETER_COUNT];
    std::size_t rejected[TEST_COUNT] = {};
};

summary summarise(const std::vector<cohort_outcome> &outcomes, bool two_stage,
                  const std::vector<double> &truth) {
    summary s;
    for (const cohort_outcome &o : outcomes) {
        const one_fit &f = two_stage ? o.two_stage : o.model;
        if (!f.ok) {
            continue;
        }
        ++s.fitted;
        for (std::size_t j = 0; j < PARAMETER_COUNT; ++j) {
            s.covered[j] += f.covered[j] ? 1 : 0;
            if (std::isfinite(f.estimate[j])) {
                s.errors[j].push_back(f.estimate[j] - truth[j]);
            }
        }
        for (std::size_t t = 0; t < TEST_COUNT; ++t) {
            s.rejected[t] += f.rejected[t] ? 1 : 0;
        }
    }
    return s;
}

} // namespace
} // namespace mutfreq::study

int main(int argc, char **argv) {
    using namespace mutfreq;
    using namespace mutfreq::study;
    const int n = argc > 1 ? std::atoi(argv[1]) : DEFAULT_COHORTS;
    const int threads =
        argc > 2 ? std::atoi(argv[2]) : static_cast<int>(std::thread::hardware_concurrency());
    const std::string chosen = argc > 3 ? argv[3] : "ABCDEFG";
    if (n < 2 || threads < 1) {
        std::fprintf(stderr, "usage: model_study [cohorts >= 2] [threads >= 1] [designs]\n");
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    std::printf("Cohort model of the mutant fraction: %d simulated cohorts per design, seed %d; "
                "95%% profile-likelihood intervals, tests at 0.05.\n",
                n, STUDY_SEED);
    std::printf("Truth: logit F = b0 + b_age age + b_skin [tissue = skin] + sigma z (z per "
                "group); two progenitors of rate 0.6, one mutant.\n");
    std::printf("coverage and size in %% ± MC SE; bias: mean of estimate - truth ± MC SE; "
                "two-stage: least squares of the subjects' logit estimates (zeros dropped), its "
                "sigma the residual SD (no interval).\n\n");
    std::printf("| design | subjects (per group) | runs x wells | F range | zeros %% | "
                "parameter | truth | coverage | bias | two-stage coverage | two-stage bias |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|---|\n");
    std::vector<std::string> size_rows;
    std::vector<std::string> calibrated_rows;
    for (std::size_t di = 0; di < DESIGNS.size(); ++di) {
        const study_design &d = DESIGNS[di];
        if (chosen.find(d.name[0]) == std::string::npos) {
            continue;
        }
        std::vector<cohort_outcome> outcomes(static_cast<std::size_t>(n));
        run_indexed(outcomes.size(), threads, [&](std::size_t c, std::size_t) {
            const auto began = std::chrono::steady_clock::now();
            outcomes[c] = run_cohort(d, di, static_cast<std::uint32_t>(c), c < CALIBRATED_COHORTS);
            const double took =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
            if (took > SLOW_SECONDS) {
                std::fprintf(stderr, "design %s cohort %zu: %.1f s\n", d.name, c, took);
            }
            return true;
        });
        const std::vector<double> truth = true_values(d);
        const summary model = summarise(outcomes, false, truth);
        const summary two = summarise(outcomes, true, truth);
        std::size_t subjects = 0, zeros = 0, dropped = 0;
        for (const cohort_outcome &o : outcomes) {
            subjects += o.subjects;
            zeros += o.zeros;
            dropped += o.dropped;
        }
        // The fractions at the covariate's 5% and 95% points, z = 0, both tissues.
        const bool normal = d.age == plan::covariate_distribution::normal;
        const double age_low = normal ? d.age_first - 1.645 * d.age_second : d.age_first;
        const double age_high = normal ? d.age_first + 1.645 * d.age_second : d.age_second;
        double lo = 1, hi = 0;
        for (const double a : {age_low, age_high}) {
            for (const double t : {0.0, d.tissue}) {
                const double f = plan::inverse_logit(d.intercept + d.slope * a + t);
                lo = std::min(lo, f);
                hi = std::max(hi, f);
            }
        }
        std::string runs;
        for (const plan::plan_design &p : d.designs) {
            runs += (runs.empty() ? "" : ", ") + std::to_string(p.ge.size()) + "x" +
                    std::to_string(p.wells.front());
        }
        for (std::size_t j = 0; j < PARAMETER_COUNT; ++j) {
            const bool sigma = j == 3;
            std::printf(
                "| %s | %zu (%zu) | %s | %.2g–%.2g | %.0f | %s | %g | %s | %s | %s | %s |\n",
                j == 0 ? d.name : "", d.subjects, d.per_group, runs.c_str(), lo, hi,
                100.0 * static_cast<double>(zeros) / static_cast<double>(subjects), PARAMETERS[j],
                truth[j], percent(model.covered[j], model.fitted).c_str(),
                bias(model.errors[j]).c_str(),
                sigma ? "—" : percent(two.covered[j], two.fitted).c_str(),
                sigma ? "—" : bias(two.errors[j]).c_str());
        }
        for (std::size_t t = 0; t < TEST_COUNT; ++t) {
            if (truth[TEST_PARAMETER[t]] != 0) {
                continue;
            }
            char row[256];
            std::snprintf(row, sizeof row, "| %s | %zu (%zu) | %s | %s | %s | %zu / %zu |", d.name,
                          d.subjects, d.per_group, TESTS[t],
                          percent(model.rejected[t], model.fitted).c_str(),
                          t == 2 ? "—" : percent(two.rejected[t], two.fitted).c_str(),
                          n - model.fitted, n - two.fitted);
            size_rows.emplace_back(row);
        }
        for (std::size_t t = 0; t < TEST_COUNT; ++t) {
            std::size_t runs_calibrated = 0, rejected = 0;
            double mc = 0;
            for (const cohort_outcome &o : outcomes) {
                if (o.calibrated[t]) {
                    ++runs_calibrated;
                    rejected += o.calibrated_rejected[t] ? 1 : 0;
                    mc += o.calibrated_mc_error[t];
                }
            }
            if (runs_calibrated == 0) {
                continue;
            }
            char row[256];
            std::snprintf(row, sizeof row, "| %s | %zu (%zu) | %s | %s | %zu | %d | %.3f |", d.name,
                          d.subjects, d.per_group, TESTS[t],
                          percent(rejected, runs_calibrated).c_str(), runs_calibrated,
                          CALIBRATION_DRAWS,
                          runs_calibrated > 0 ? mc / static_cast<double>(runs_calibrated) : 0.0);
            calibrated_rows.emplace_back(row);
        }
        std::fflush(stdout);
        std::fprintf(
            stderr, "design %s: %zu subjects left out, %.1f s so far\n", d.name, dropped,
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::printf("\nSize of the tests (truth 0) at 0.05, %% ± MC SE; not fitted: cohorts whose "
                "fit failed, model / two-stage.\n\n");
    std::printf("| design | subjects (per group) | test | size | two-stage size | not fitted |\n");
    std::printf("|---|---|---|---|---|---|\n");
    for (const std::string &row : size_rows) {
        std::printf("%s\n", row.c_str());
    }
    if (!calibrated_rows.empty()) {
        std::printf("\nSize of the bootstrap-calibrated tests (plan/cohort_calibration.hpp: the "
                    "null fit's cohorts redrawn and refitted) at 0.05, %% ± MC SE of the cohorts; "
                    "p MC SE: the mean Monte Carlo SE of the cohorts' p-values.\n\n");
        std::printf("| design | subjects (per group) | test | calibrated size | cohorts | draws "
                    "| p MC SE |\n");
        std::printf("|---|---|---|---|---|---|---|\n");
        for (const std::string &row : calibrated_rows) {
            std::printf("%s\n", row.c_str());
        }
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr, "%.1f s on %d threads\n", seconds, threads);
    return 0;
}
