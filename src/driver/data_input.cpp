/*
 * Fills the global analysis state with one data set, either from a bare record or through a
 * prompted dialogue. Both paths read the run count first, because it sizes the per-run vectors and
 * the rows of the count table, then the alleles, their sizes and the progenitors. Text that is no
 * number ends the process in both; the dialogue asks again only for unknown progenitors, a ge
 * outside its limits, or counts the user rejects. The dialogue trims the data itself, while the
 * batch reader leaves that to its caller.
 */
#include "driver/data_input.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "driver/count_table.hpp"
#include "driver/input.hpp"
#include "state/analysis_state.hpp"
#include "support/fatal.hpp"

namespace mutfreq {
namespace {

// Runs are indexed from 0 but named from 1 in messages, so "the ge" with run 0 gives "the ge of
// run 1".
std::string of_run(const char *what, int run) {
    return std::string(what) + " of run " + std::to_string(run + 1);
}

// The number of runs, refused unless it fits the real tables.
void read_run_count() {
    auto &st = analysis_state;
    st.n_runs = require_int("the number of runs");
    // Checked before the vectors are sized, because a negative count would turn into a huge length
    // in the casts below.
    if (st.n_runs < 1 || st.n_runs > TABLE_DIM) {
        fatal_exit(1, "error: the number of runs must be between 1 and %d, not %d\n", TABLE_DIM,
                   st.n_runs);
    }
    st.ge.assign(static_cast<std::size_t>(st.n_runs), 0.0);
    st.replicates.assign(static_cast<std::size_t>(st.n_runs), 0);
}

// The batch record passes 0 as the smallest count, the dialogue 1. There is no upper limit here,
// since trimming may still bring a larger number down to TABLE_DIM.
void read_allele_count(std::int32_t smallest) {
    auto &st = analysis_state;
    st.n_alleles = require_int("the number of alleles");
    if (st.n_alleles < smallest) {
        fatal_exit(1, "error: the number of alleles must be at least %d, not %d\n", smallest,
                   st.n_alleles);
    }
}

// The sizes are stored as they are read, so a count far beyond the input allocates nothing.
void read_allele_sizes() {
    auto &st = analysis_state;
    st.allele_size.clear();
    for (std::int32_t a = 0; a < st.n_alleles; ++a) {
        st.allele_size.push_back(require_int("the size of allele " + std::to_string(a + 1)));
    }
}

// An empty list matches nothing, so a batch record with 0 alleles is refused at its first
// progenitor.
bool is_allele_size(std::int32_t size) {
    const auto &sizes = analysis_state.allele_size;
    return std::find(sizes.begin(), sizes.end(), size) != sizes.end();
}

// Fills column r, so the count table must already have its n_alleles rows. Earlier counts are
// overwritten, which lets the dialogue read the table again without a new allocation.
void read_counts_of_run(int r) {
    auto &st = analysis_state;
    for (int a = 0; a < st.n_alleles; ++a) {
        st.seen_count[a][r] = require_int("the seen count of allele " + std::to_string(a + 1) +
                                          " in run " + std::to_string(r + 1));
    }
}

void print_sizes() {
    for (const std::int32_t size : analysis_state.allele_size) {
        std::printf("%d ", size);
    }
    std::printf("\n");
}

} // namespace

void read_batch_data() {
    auto &st = analysis_state;
    read_run_count();
    read_allele_count(0);
    read_allele_sizes();
    // Trimming turns the progenitor sizes into allele indices, so both must be allele sizes.
    for (int i = 0; i < 2; ++i) {
        st.progenitor[i] =
            require_int(i == 0 ? "the first progenitor size" : "the second progenitor size");
        if (!is_allele_size(st.progenitor[i])) {
            fatal_exit(1, "error: progenitor size %d is not among the allele sizes\n",
                       st.progenitor[i]);
        }
    }
    // Made only now, when n_alleles sizes have really been read; an exaggerated count has run into
    // the end of the input before this.
    st.seen_count = require_count_table(st.n_alleles);
    for (int r = 0; r < st.n_runs; ++r) {
        st.ge[r] = require_real(of_run("the ge", r));
        // require_real lets inf and nan through, so both are turned away here along with 0 and
        // negative values.
        if (!(std::isfinite(st.ge[r]) && st.ge[r] > 0)) {
            fatal_exit(1, "error: the ge of run %d must be a finite number above 0, not %lf\n",
                       r + 1, st.ge[r]);
        }
        st.replicates[r] = require_int(of_run("the number of wells", r));
        // In the record the counts of a run directly follow its wells, so this call has to stay
        // inside the loop.
        read_counts_of_run(r);
    }
}

void enter_data_interactive() {
    auto &st = analysis_state;
    std::printf("%s\n\n%s\n\n%s\n\n%s\n\n\n%s", "GENERAL INFORMATION ON INTERACTIVE DATA ENTRY:",
                "RUNS: A run  consists of a number  of  wells examined at a  particular genome "
                "equivalent  amount of  dna.   Different runs can have  the same amount of dna, "
                "but this is unusual.",
                "ALLELES: Alleles are  identified through integer  numbers that we term size.  The "
                "size is only the label for the allele -- it is not used in any calculation.",
                "GENERAL: Lists of numbers can be entered on several lines (the program keeps "
                "reading until it has enough numbers then quits reading.  Numbers themselves "
                "cannot span lines.  Thus 123 CANNOT be written as 1 at the end of a line and 23 "
                "at the beginning of the next line.",
                "Enter the number of runs (number of dna amounts):");
    read_run_count();

    std::printf("Enter the number of alleles seen:");
    // With no alleles no progenitor could ever match.
    read_allele_count(1);

    std::printf("Enter the sizes of the %d alleles:", st.n_alleles);
    read_allele_sizes();

    for (;;) {
        std::printf("Enter the size of the 2 progenitor alleles. If the subject is homozygous, "
                    "enter the size of the 1 progenitor twice.");
        // Both sizes are read before either is checked, so one wrong size means entering the pair
        // again.
        st.progenitor[0] = require_int("the first progenitor size");
        st.progenitor[1] = require_int("the second progenitor size");
        if (is_allele_size(st.progenitor[0]) && is_allele_size(st.progenitor[1])) {
            break;
        }
        std::printf("progenitor allele size does not appear in the list of allele sizes. Reenter "
                    "progenitor sizes.\n");
    }

    std::printf("For each run, enter the expected genomes.\n");
    for (int r = 0; r < st.n_runs; ++r) {
        for (;;) {
            std::printf("Expected ge for run %d:", r + 1);
            const double ge = require_real(of_run("the ge", r));
            // NaN fails both comparisons below and would be stored as the ge, so it ends the
            // process. Infinity needs no test of its own: it is above 1000 and is asked for again.
            if (std::isnan(ge)) {
                fatal_exit(1, "error: the ge of run %d is not a number\n", r + 1);
            }
            // The limits themselves are accepted: 0.001 and 1000 pass, while 0.0005 and 1001 are
            // asked for again.
            if (ge < 0.001) {
                std::printf("expected ge of %lf is less than the tolerance of .001. Re enter "
                            "please.\n",
                            ge);
            } else if (ge > 1000) {
                std::printf("expected ge of %lf is greater than the tolerance of 1000. Re enter "
                            "please.\n",
                            ge);
            } else {
                st.ge[r] = ge;
                break;
            }
        }
    }

    std::printf("For each run, enter the number of replicates.\n");
    for (int r = 0; r < st.n_runs; ++r) {
        std::printf("Replicates for run %d:", r + 1);
        st.replicates[r] = require_int(of_run("the number of wells", r));
    }

    std::printf("now enter the number of of times each allele was seen for each run\n");
    std::printf("alleles sizes: ");
    print_sizes();
    st.seen_count = require_count_table(st.n_alleles);

    // After 'n' only the counts are entered again; sizes, progenitors, ge and wells stay as they
    // are.
    for (;;) {
        for (int r = 0; r < st.n_runs; ++r) {
            std::printf("alleles seen for run %d:", r + 1);
            read_counts_of_run(r);
        }
        std::printf("your table:\n");
        print_count_table();
        std::printf("is this correct? (y/n) ");
        // The first character is what the last count left behind it (normally the line end).
        const int left_behind = read_char();
        // When the last count was typed as 88 and a line end, the read above takes the line end
        // and this one the letter typed as the answer.
        const int answer = left_behind == EOF ? EOF : read_char();
        if (answer == EOF) {
            fatal_exit(1, "error: end of input before the answer to \"is this correct?\"\n");
        }
        // Only a lower-case n rejects the table; any other character accepts it.
        if (answer != 'n') {
            break;
        }
        std::printf("reenter data\n");
        print_sizes();
    }
    // Trimming waits for the confirmation because it drops rows and doubles ge, and entering the
    // counts again would not undo that.
    trim_alleles();
}

} // namespace mutfreq
