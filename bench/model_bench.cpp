// `mutfreq model` of a cohort of 300 subjects with two covariates (age, numeric, and tissue, a
// factor of two levels) and a random intercept per individual (two samples each, 150
// individuals), against `mutfreq analyse` of the same 300 subjects, timed side by side in every
// iteration so that the drift of a shared machine's speed touches both alike; both on one thread
// (--threads 1), their output to /dev/null. The goal: model at most 3 times analyse.
//
// The cohort is simulated (plan/cohort_simulation.hpp, seed 1, cohort 0): two runs of 48 wells
// at ge 0.5 and 1 or three of 96 at 0.25, 0.5 and 1 in turn, two progenitors of rate 0.6, logit
// of the mutant fraction -6 + 0.03 age + 0.4 [skin] + 0.7 z, ages uniform over 20..80.
//
// Reported: the median seconds of each and their ratio (model / analyse).
#include <benchmark/benchmark.h>

#include "program_run.hpp"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "plan/cohort_simulation.hpp"

namespace {

using mutfreq::bench::median_of;
using mutfreq::bench::run_mutfreq;
namespace plan = mutfreq::plan;

constexpr std::size_t SUBJECTS = 300;

void write_cohort(const std::string &counts, const std::string &covariates) {
    plan::cohort_truth truth;
    truth.intercept = -6;
    truth.slope = 0.03;
    truth.sigma = 0.7;
    truth.covariate = {"age", plan::covariate_distribution::uniform, 20, 80};
    truth.factor = plan::factor_covariate{"tissue", {"blood", "skin"}, {0, 0.4}};
    truth.progenitor_rate = {0.6, 0.6};
    const plan::cohort_layout layout{
        SUBJECTS, 2, {{{0.5, 1.0}, {48, 48}}, {{0.25, 0.5, 1.0}, {96, 96, 96}}}};
    const plan::simulated_cohort cohort = plan::simulate_cohort(truth, layout, 1, 0);
    std::ofstream(counts) << plan::cohort_counts_text(cohort);
    std::ofstream(covariates) << plan::cohort_covariates_text(cohort, truth, layout);
}

double seconds_of(const std::vector<std::string> &arguments, bool &ok) {
    const auto start = std::chrono::steady_clock::now();
    ok = run_mutfreq(arguments, "/dev/null") && ok;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_model_against_analyse(benchmark::State &state) {
    char directory_name[] = "/tmp/mutfreq_model_bench_XXXXXX";
    if (mkdtemp(directory_name) == nullptr) {
        state.SkipWithError("cannot create a directory");
        return;
    }
    const std::string directory = directory_name;
    const std::string counts = directory + "/cohort_counts.tsv";
    const std::string covariates = directory + "/cohort_covariates.csv";
    write_cohort(counts, covariates);
    const std::vector<std::string> model = {
        "model",          counts,       "--covariates",     covariates,  "--formula",
        "~ age + tissue", "--group-by", plan::GROUP_COLUMN, "--threads", "1",
        "--format",       "tsv"};
    const std::vector<std::string> analyse = {"analyse",  counts, "--threads", "1",
                                              "--format", "tsv",  "-q"};
    std::vector<double> model_seconds;
    std::vector<double> analyse_seconds;
    bool ok = true;
    for (auto _ : state) {
        model_seconds.push_back(seconds_of(model, ok));
        analyse_seconds.push_back(seconds_of(analyse, ok));
        state.SetIterationTime(model_seconds.back());
    }
    std::system(("rm -rf '" + directory + "'").c_str());
    if (!ok) {
        state.SkipWithError("a run did not end with exit code 0");
        return;
    }
    state.counters["model_s"] = median_of(model_seconds);
    state.counters["analyse_s"] = median_of(analyse_seconds);
    state.counters["ratio"] = median_of(model_seconds) / median_of(analyse_seconds);
}
BENCHMARK(BM_model_against_analyse)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace

BENCHMARK_MAIN();
