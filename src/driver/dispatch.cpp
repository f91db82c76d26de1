/*
 * Runs one session: seeds the generator, reads one character as the mode, and carries that mode
 * out. The modes that analyse a data set load it into the global analysis state, trim it, estimate
 * and bootstrap, then report, and each stage works on what the one before left in that state.
 * Every mode that comes to its end returns 0; running out of memory ends the process with code 1.
 */
#include "driver/dispatch.hpp"

#include <array>
#include <cstdio>
#include <ctime>
#include <new>

#include "bootstrap/bootstrap.hpp"
#include "bootstrap/uniform.hpp"
#include "driver/compare.hpp"
#include "driver/count_table.hpp"
#include "driver/data_input.hpp"
#include "driver/input.hpp"
#include "driver/report.hpp"
#include "estimate/summary.hpp"
#include "state/analysis_state.hpp"
#include "support/fatal.hpp"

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

// Has to follow trimming, which builds the real tables, and come before a report, which takes
// estimates from slot OBSERVED and standard errors from slot REPLICATE.
void analyse() {
    compute_estimates(OBSERVED);
    run_bootstrap();
}

void run_example() {
    load_example_data();
    std::printf("your table:\n");
    print_count_table();
    trim_alleles();
    std::printf("your table after trimming\nallele sizes:\n");
    for (const std::int32_t size : analysis_state.allele_size) {
        std::printf("%d ", size);
    }
    std::printf("\n");
    print_count_table();
    analyse();
    print_report();
}

// The mode is a character code, not a number. End of input or a leading blank falls to the default
// case.
int run_mode(int mode) {
    switch (mode) {
    case '0':
        std::printf("exiting the program\n");
        return 0;
    case '1':
        return 0;
    case '2':
        run_example();
        return 0;
    case '3':
        // The dialogue already ends with trim_alleles. Calling it here as well would double ge
        // again and take the progenitor indices for sizes.
        enter_data_interactive();
        analyse();
        print_report();
        return 0;
    case '4':
        read_batch_data();
        trim_alleles();
        analyse();
        print_batch_report();
        return 0;
    case '5':
        compare_frequencies(false);
        return 0;
    case '6':
        compare_frequencies(true);
        return 0;
    // Differs from mode '4' only in the report it prints.
    case '7':
        read_batch_data();
        trim_alleles();
        analyse();
        print_report();
        return 0;
    default:
        std::printf("got an illegal menuselection and now exiting\n");
        return 0;
    }
}

} // namespace

void load_example_data() {
    auto &st = analysis_state;
    st.n_runs = EXAMPLE_RUNS;
    st.n_alleles = EXAMPLE_ALLELES;
    // The prompt of the dialogue is printed, but nothing is read.
    std::printf("Enter the sizes of the %d alleles:", EXAMPLE_ALLELES);
    st.allele_size.assign(EXAMPLE_SIZES.begin(), EXAMPLE_SIZES.end());
    st.progenitor = {94, 98};
    st.ge.assign(EXAMPLE_RUNS, 0.75);
    st.replicates.assign(EXAMPLE_WELLS.begin(), EXAMPLE_WELLS.end());
    st.seen_count = require_count_table(EXAMPLE_ALLELES);
    for (int a = 0; a < EXAMPLE_ALLELES; ++a) {
        st.seen_count[a].assign(EXAMPLE_SEEN[a].begin(), EXAMPLE_SEEN[a].end());
    }
}

int run_program() {
    // One clock reading seeds the generator in every mode; the reading is taken as a signed
    // 32-bit value.
    seed_uniform(static_cast<std::int32_t>(std::clock()));
    try {
        const int mode = read_char();
        const int code = run_mode(mode);
        std::fflush(stdout);
        return code;
    } catch (const std::bad_alloc &) {
        fatal_exit(1, "error: out of memory\n");
    }
}

} // namespace mutfreq
