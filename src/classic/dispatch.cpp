#include "classic/dispatch.hpp"

#include <array>
#include <cstdio>
#include <ctime>
#include <new>

#include "classic/bootstrap/bootstrap.hpp"
#include "classic/compare.hpp"
#include "classic/count_table.hpp"
#include "classic/data_input.hpp"
#include "classic/engine/analysis.hpp"
#include "classic/engine/classic_report.hpp"
#include "classic/fatal.hpp"
#include "classic/input.hpp"
#include "support/analysis_error.hpp"

namespace mutfreq {
namespace {

constexpr int EXAMPLE_RUNS = 3;
constexpr int EXAMPLE_ALLELES = 3;
constexpr std::array<std::int32_t, EXAMPLE_ALLELES> EXAMPLE_SIZES = {88, 94, 98};
constexpr std::array<std::int32_t, EXAMPLE_RUNS> EXAMPLE_WELLS = {120, 120, 88};
// Seen counts [allele][run].
constexpr std::array<std::array<std::int32_t, EXAMPLE_RUNS>, EXAMPLE_ALLELES> EXAMPLE_SEEN = {{
    {3, 5, 3},
    {66, 60, 63},
    {88, 55, 88},
}};

enum class report_kind { readable, batch };

// The estimates and the bootstrap of a prepared record, with the progress lines around the
// bootstrap: an error of the observed estimates ends the program before them, one of a replicate
// after "doing bootstrap: ".
void estimate_and_bootstrap(analysis_record &record, std::int32_t seed) {
    analysis_workspace work = make_analysis_workspace(seed);
    estimate_observed(record, work);
    std::fputs(format_bootstrap_opening(record.n_runs, record.n_alleles).c_str(), stdout);
    bootstrap_record(record, work);
    std::fputs(BOOTSTRAP_CLOSING, stdout);
}

// One line on standard error per allele seen in every well of every run; standard output, which
// scripts read, stays as it is.
void warn_of_saturated_alleles(const analysis_record &record) {
    for (const int a : saturated_alleles(record)) {
        std::fprintf(stderr,
                     "warning: the allele of size %d was seen in every well of every run, so its "
                     "rate has no finite estimate, and the 1/d0, d0, estimated ge and mutant "
                     "frequency printed are not meaningful\n",
                     record.allele_size[a]);
    }
}

void analyse_and_report(const data_set &data, std::int32_t seed, report_kind report) {
    analysis_record record = prepare_analysis(data, BOOTSTRAP_REPLICATES);
    estimate_and_bootstrap(record, seed);
    warn_of_saturated_alleles(record);
    if (report == report_kind::readable) {
        print_report(record);
    } else {
        print_batch_report(record);
    }
}

void run_example(std::int32_t seed) {
    const data_set data = load_example_data();
    std::printf("your table:\n");
    print_count_table(data.seen_count, EXAMPLE_RUNS);
    analysis_record record = prepare_analysis(data, BOOTSTRAP_REPLICATES);
    std::printf("your table after trimming\nallele sizes:\n");
    for (const std::int32_t size : record.allele_size) {
        std::printf("%d ", size);
    }
    std::printf("\n");
    print_count_table(record.seen_count, record.n_runs);
    estimate_and_bootstrap(record, seed);
    warn_of_saturated_alleles(record);
    print_report(record);
}

int run_mode(int mode, std::int32_t seed) {
    switch (mode) {
    case '0':
        std::printf("exiting the program\n");
        return 0;
    case '1':
        return 0;
    case '2':
        run_example(seed);
        return 0;
    case '3':
        analyse_and_report(enter_data_interactive(), seed, report_kind::readable);
        return 0;
    case '4':
        analyse_and_report(read_batch_data(), seed, report_kind::batch);
        return 0;
    case '5':
        compare_frequencies(false);
        return 0;
    case '6':
        compare_frequencies(true);
        return 0;
    case '7':
        analyse_and_report(read_batch_data(), seed, report_kind::readable);
        return 0;
    default:
        std::printf("got an illegal menuselection and now exiting\n");
        return 0;
    }
}

} // namespace

data_set load_example_data() {
    // The prompt of the dialogue is printed, but nothing is read.
    std::printf("Enter the sizes of the %d alleles:", EXAMPLE_ALLELES);
    data_set data;
    data.allele_size.assign(EXAMPLE_SIZES.begin(), EXAMPLE_SIZES.end());
    data.progenitor = {94, 98};
    data.ge.assign(EXAMPLE_RUNS, 0.75);
    data.wells.assign(EXAMPLE_WELLS.begin(), EXAMPLE_WELLS.end());
    for (const auto &row : EXAMPLE_SEEN) {
        data.seen_count.emplace_back(row.begin(), row.end());
    }
    return data;
}

int run_program() {
    // One clock reading seeds the generator in every mode; the reading is taken as a signed
    // 32-bit value.
    const auto seed = static_cast<std::int32_t>(std::clock());
    try {
        const int mode = read_char();
        const int code = run_mode(mode, seed);
        std::fflush(stdout);
        return code;
    } catch (const analysis_error &error) {
        // Whatever was printed before stays; no report follows.
        fatal_exit(error.exit_code, "%s", error.classic_message.c_str());
    } catch (const std::bad_alloc &) {
        fatal_exit(1, "error: out of memory\n");
    }
}

} // namespace mutfreq
