#include "classic/engine/analysis.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "classic/bootstrap/bootstrap.hpp"
#include "classic/data_input.hpp"
#include "classic/engine/classic_report.hpp"
#include "classic/input.hpp"
#include "support/fixtures.hpp"
#include "support/raised.hpp"
#include "support/run_program.hpp"

namespace mutfreq::test {
namespace {

const std::string PROGRESS_END = "doing bootstrap: \n\n";

// What the classic program printed after its progress lines, from a recorded output.
std::string recorded_report(const std::string &file) {
    const std::string output = read_test_file(file);
    const auto at = output.find(PROGRESS_END);
    return at == std::string::npos ? std::string() : output.substr(at + PROGRESS_END.size());
}

std::string printed(void (*report)(const analysis_record &), const analysis_record &record) {
    testing::internal::CaptureStdout();
    report(record);
    return testing::internal::GetCapturedStdout();
}

// The full-capacity record of bench/, read by the batch reader.
data_set full_capacity_data_set() {
    std::string record = read_test_file("../../bench/full_capacity.txt");
    EXPECT_FALSE(record.empty());
    std::FILE *file = fmemopen(record.data(), record.size(), "r");
    set_input_stream(file);
    data_set data = read_batch_data();
    set_input_stream(stdin);
    std::fclose(file);
    return data;
}

// The seed is the classic program's clock reading: the recorded outputs of whole runs under pinned
// readings are reproduced digit for digit by the analysis of the same data set with that seed.
TEST(AnalyseDataSet, GivesTheClassicProgramsNumbersForItsClockReading) {
    for (const long reading : {0L, 12345L}) {
        SCOPED_TRACE(reading);
        const analysis_record record =
            analyse_data_set(as_data_set(example_data_set()), static_cast<std::int32_t>(reading),
                             BOOTSTRAP_REPLICATES);
        const std::string expected =
            recorded_report("example_clock" + std::to_string(reading) + ".out");
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(printed(print_report, record), expected);
    }
    const analysis_record full =
        analyse_data_set(full_capacity_data_set(), 0, BOOTSTRAP_REPLICATES);
    const std::string expected = recorded_report("full_capacity_clock0.out");
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(printed(print_batch_report, full), expected);
}

TEST(AnalyseDataSet, BootstrapErrorOfTheTotalAgreesWithTheDeltaMethod) {
    // The parametric bootstrap and the delta method measure the same spread of the total rate;
    // for the example they agree within a factor 1.3 whatever the seed.
    for (const std::int32_t seed : {0, 1, 31337}) {
        const analysis_record record =
            analyse_data_set(as_data_set(example_data_set()), seed, BOOTSTRAP_REPLICATES);
        const double delta_se = record.total_se[OBSERVED];
        const double bootstrap_se = record.total_se[REPLICATE];
        ASSERT_GT(delta_se, 0);
        EXPECT_GT(bootstrap_se, delta_se / 1.3) << "seed " << seed;
        EXPECT_LT(bootstrap_se, delta_se * 1.3) << "seed " << seed;
    }
}

TEST(AnalyseDataSet, RaisesTheProblemsOfTheDataSetAndTheAnalysis) {
    struct refusal_case {
        const char *name;
        fixture_data data;
        int replicates;
        const char *message;
    };
    // clang-format off
    const refusal_case cases[] = {
        {"no runs", {{}, {}, {88}, {88, 88}, {{}}}, 10,
         "error: the number of runs must be between 1 and 50, not 0\n"},
        {"a count table row short", {{0.75, 0.75}, {10, 10}, {88}, {88, 88}, {{3}}}, 10,
         "error: allele 1 has 1 counts for 2 runs\n"},
        {"a progenitor no allele", {{0.75}, {10}, {88}, {88, 90}, {{3}}}, 10,
         "error: progenitor size 90 is not among the allele sizes\n"},
        {"ge 0", {{0.75, 0}, {10, 10}, {88}, {88, 88}, {{3, 4}}}, 10,
         "error: the ge of run 2 must be a finite number above 0, not 0.000000\n"},
        {"a size twice", {{0.75}, {10}, {88, 88}, {88, 88}, {{3}, {4}}}, 10,
         "error: the size of allele 2 must differ from the other allele sizes, not 88 (the size "
         "of allele 1)\n"},
        {"a run without wells", {{0.75, 0.75}, {10, 0}, {88}, {88, 88}, {{3, 0}}}, 10,
         "error: the number of wells of run 2 must be at least 1, not 0\n"},
        {"a count above the wells", {{0.75}, {10}, {88, 94}, {94, 94}, {{12}, {5}}}, 10,
         "error: the seen count of allele 1 in run 1 must be between 0 and the 10 wells of the "
         "run, not 12\n"},
        {"no replicates", example_data_set(), 0,
         "error: the number of bootstrap replicates must be at least 1, not 0\n"},
        {"a rate without a maximum", {{1e308}, {100}, {88, 94}, {88, 94}, {{20}, {5}}}, 10,
         "error: the rate of the allele of size 88 could not be estimated: its likelihood has no "
         "maximum that the search can find; check the ge and the counts\n"},
    };
    // clang-format on
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto error =
            raised_by([&c] { analyse_data_set(as_data_set(c.data), 0, c.replicates); });
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->classic_message, c.message);
        EXPECT_EQ(error->exit_code, 1);
    }
}

// Every estimate of both slots, compared by bit pattern (so that NaN compares with NaN).
bool same_bits(const analysis_record &x, const analysis_record &y) {
    const allele_vector analysis_record::*per_allele[] = {
        &analysis_record::lambda0,     &analysis_record::lambda,    &analysis_record::lambda_var,
        &analysis_record::lambda_se,   &analysis_record::prop,      &analysis_record::prop_var,
        &analysis_record::prop_se,     &analysis_record::prop_asin, &analysis_record::prop_asin_var,
        &analysis_record::prop_asin_se};
    const slot_scalar analysis_record::*per_slot[] = {
        &analysis_record::total_lambda, &analysis_record::total_var,
        &analysis_record::total_se,     &analysis_record::mf,
        &analysis_record::mf_var,       &analysis_record::mf_se,
        &analysis_record::mf_asin,      &analysis_record::mf_asin_var,
        &analysis_record::mf_asin_se};
    for (const auto field : per_allele) {
        if (std::memcmp(&(x.*field), &(y.*field), sizeof(allele_vector)) != 0) {
            return false;
        }
    }
    for (const auto field : per_slot) {
        if (std::memcmp(&(x.*field), &(y.*field), sizeof(slot_scalar)) != 0) {
            return false;
        }
    }
    return x.allele_size == y.allele_size && x.seen_count == y.seen_count;
}

// Four data sets that between them draw by inversion and by rejection, keep and drop alleles, and
// have a homozygous subject and an allele seen in every well of a run.
std::array<data_set, 4> thread_data_sets() {
    return {as_data_set(example_data_set()),
            as_data_set({{0.5, 1.0}, {96, 96}, {88, 94, 98}, {94, 94}, {{2, 5}, {40, 70}, {0, 0}}}),
            as_data_set({{0.25, 0.5, 1, 2, 4},
                         {40, 40, 40, 40, 40},
                         {7, 8, 9},
                         {8, 9},
                         {{1, 2, 3, 1, 4}, {20, 22, 30, 28, 36}, {11, 13, 20, 19, 30}}}),
            as_data_set({{0.75}, {200}, {1, 2, 3, 4}, {1, 2}, {{100}, {60}, {5}, {200}}})};
}

// Analyses of different data sets on four threads at once, 200 each, give every bit that the same
// analyses give one at a time. (Run under ThreadSanitizer by the tsan preset, which also reports
// any shared state that the bits would not show.)
TEST(AnalyseDataSet, FourThreadsAtOnceGiveTheBitsOfOneAtATime) {
    // Few replicates, so that the 800 analyses take seconds under ThreadSanitizer too.
    constexpr int REPLICATES = 50;
    constexpr int ANALYSES = 200;
    constexpr int SEEDS = 10; // each thread cycles through these seeds
    const std::array<data_set, 4> data = thread_data_sets();

    std::vector<std::vector<analysis_record>> reference(data.size());
    for (std::size_t d = 0; d < data.size(); ++d) {
        for (int seed = 0; seed < SEEDS; ++seed) {
            reference[d].push_back(analyse_data_set(data[d], seed, REPLICATES));
        }
    }

    std::array<int, 4> mismatches{};
    std::vector<std::thread> threads;
    for (std::size_t d = 0; d < data.size(); ++d) {
        threads.emplace_back([&, d] {
            for (int i = 0; i < ANALYSES; ++i) {
                const int seed = i % SEEDS;
                if (!same_bits(analyse_data_set(data[d], seed, REPLICATES), reference[d][seed])) {
                    ++mismatches[d];
                }
            }
        });
    }
    for (auto &thread : threads) {
        thread.join();
    }
    for (std::size_t d = 0; d < data.size(); ++d) {
        EXPECT_EQ(mismatches[d], 0) << "data set " << d;
    }
}

TEST(AnalyseDataSet, AFailedAnalysisLeavesNothingBehind) {
    // An analysis that ends in an error in the middle of its bootstrap (a replicate's rate solve
    // finds no zero) does not change the next one in the same thread.
    const data_set good = as_data_set(example_data_set());
    const analysis_record before = analyse_data_set(good, 7, 100);
    const auto error = raised_by([] {
        analyse_data_set(as_data_set({{8.9e307}, {100}, {1, 2, 3}, {1, 2}, {{20}, {5}, {1}}}), 7,
                         100);
    });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->classic_message.rfind("error: the rate of the allele of size ", 0), 0u)
        << error->classic_message;
    EXPECT_NE(error->classic_message.find("could not be estimated in a bootstrap replicate"),
              std::string::npos)
        << error->classic_message;
    EXPECT_TRUE(same_bits(analyse_data_set(good, 7, 100), before));
}

} // namespace
} // namespace mutfreq::test
