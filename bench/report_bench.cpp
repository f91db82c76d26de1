// Time to render the HTML report of 96 subjects (a 96-well plate of subjects), each with 5 runs of
// 96 wells at ge 0.25 to 4, two progenitors and four mutants, and a 61-point profile curve: every
// table, the dose-response and profile plots of each subject, and the forest plots across them.
// The report is meant to add well under a second to the analysis.

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "report/html_report.hpp"

namespace mutfreq::bench {
namespace {

report_subject plate_subject(int index) {
    report_subject s;
    s.name = "plate A subject " + std::to_string(index + 1);
    const double rates[] = {0.55 + 0.002 * index, 0.8, 0.004 * (1 + index % 5), 0.003, 0.002,
                            0.001 * (index % 3)};
    double total = 0;
    for (const double r : rates) {
        total += r;
    }
    for (int k = 0; k < 5; ++k) {
        const double ge = 0.25 * std::pow(2.0, k);
        s.runs.push_back({ge, 96, ge * total});
    }
    for (int a = 0; a < 6; ++a) {
        report_allele allele;
        allele.size_text = std::to_string(88 + 2 * a);
        allele.progenitor = a < 2;
        for (const auto &run : s.runs) {
            allele.seen.push_back(
                static_cast<int>(std::lround(96 * -std::expm1(-2 * rates[a] * run.ge))));
        }
        allele.rate = rates[a];
        allele.rate_interval = interval::of(rates[a] * 0.7, rates[a] * 1.4 + 0.001);
        allele.gof = {3.2, 4, 0.52, true};
        s.alleles.push_back(allele);
    }
    const double mf = (total - rates[0] - rates[1]) / total;
    s.figures = {{"total rate 1/d0", total, interval::of(total * 0.9, total * 1.11),
                  interval::of(total * 0.9, total * 1.1)},
                 {"d0", 1 / total, interval::of(1 / (total * 1.11), 1 / (total * 0.9)),
                  interval::of(1 / (total * 1.1), 1 / (total * 0.9))}};
    s.mutant_fraction = mf;
    s.mf_asin = std::asin(mf);
    s.mf_asin_se = 0.004;
    s.mf_asin_bootstrap = interval::of(s.mf_asin - 0.008, s.mf_asin + 0.008);
    s.mutant_fraction_likelihood = interval::of(mf * 0.6, mf * 1.5);
    for (int i = 0; i <= 60; ++i) {
        const double f = mf * 2 * i / 60;
        s.profile_curve.push_back({f, 3.84 * std::pow((f - mf) / (0.4 * mf), 2)});
    }
    s.level = 0.95;
    if (index % 7 == 0) {
        s.warnings.push_back("allele 90 was seen in every well of run 5");
    }
    return s;
}

void BM_render_report(benchmark::State &state) {
    std::vector<report_subject> subjects;
    for (int i = 0; i < state.range(0); ++i) {
        subjects.push_back(plate_subject(i));
    }
    report_comparisons comparisons{12.3, static_cast<int>(subjects.size()) - 1, 0.5, {}};
    const report_provenance provenance{"1.0",
                                       0,
                                       1000,
                                       0.95,
                                       {{"plate.csv", "0123abcd"}},
                                       "mutfreq analyse --report plate.html plate.csv"};
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string html = render_html_report(subjects, comparisons, provenance);
        bytes = html.size();
        benchmark::DoNotOptimize(html.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_render_report)->ArgName("subjects")->Arg(1)->Arg(96)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace mutfreq::bench
