/*
 * Makes the integer count table, prints the one in the global analysis state, and cuts the data
 * set down to the form the estimation works on. Rows are alleles and columns are runs; the row
 * length comes from n_runs, which has to be set before a table is made. Trimming needs sizes,
 * progenitors, ge, wells and counts all filled in, and changes the state in place.
 */
#include "driver/count_table.hpp"

#include <cstdio>
#include <new>
#include <stdexcept>
#include <utility>

#include "support/fatal.hpp"

namespace mutfreq {

std::optional<count_table> alloc_count_table(std::int32_t count) {
    try {
        count_table table;
        if (count <= 0) {
            return table;
        }
        const auto runs = static_cast<std::size_t>(analysis_state.n_runs);
        table.reserve(static_cast<std::size_t>(count));
        for (std::int32_t a = 0; a < count; ++a) {
            table.emplace_back(runs);
        }
        return table;
    } catch (const std::bad_alloc &) {
        return std::nullopt;
    } catch (const std::length_error &) {
        // A row length beyond what a vector can hold (n_runs not set to a count of runs).
        return std::nullopt;
    }
}

count_table require_count_table(std::int32_t count) {
    std::optional<count_table> table = alloc_count_table(count);
    if (!table) {
        fatal_exit(1, "error: out of memory for the count table\n");
    }
    // Moving out of the optional hands the rows over; returning *table would copy them.
    return std::move(*table);
}

void print_count_table() {
    const auto &st = analysis_state;
    for (int r = 0; r < st.n_runs; ++r) {
        for (int a = 0; a < st.n_alleles; ++a) {
            std::printf("%d\t", st.seen_count[a][r]);
        }
        std::printf("\n");
    }
}

void trim_alleles() {
    auto &st = analysis_state;
    if (st.n_runs > TABLE_DIM) {
        fatal_exit(1, "error: %d runs entered; at most %d can be analysed\n", st.n_runs, TABLE_DIM);
    }

    // An allele stays when it was seen in some well or is a progenitor (matched by size).
    std::vector<int> kept;
    for (int a = 0; a < st.n_alleles; ++a) {
        // The sum is 64-bit so that adding up 32-bit counts does not overflow.
        std::int64_t total = 0;
        for (int r = 0; r < st.n_runs; ++r) {
            total += st.seen_count[a][r];
        }
        const std::int32_t size = st.allele_size[a];
        if (total != 0 || size == st.progenitor[0] || size == st.progenitor[1]) {
            kept.push_back(a);
        }
    }
    const auto k = static_cast<std::int32_t>(kept.size());
    if (k > TABLE_DIM) {
        fatal_exit(1, "error: %d alleles remain after trimming; at most %d can be analysed\n", k,
                   TABLE_DIM);
    }

    // The new table is filled before it replaces the old one, since kept holds row numbers of the
    // old table.
    count_table table = require_count_table(k);
    std::vector<std::int32_t> sizes(kept.size());
    for (int i = 0; i < k; ++i) {
        table[i] = std::move(st.seen_count[kept[i]]);
        sizes[i] = st.allele_size[kept[i]];
    }
    st.seen_count = std::move(table);
    st.allele_size = std::move(sizes);
    st.n_alleles = k;

    for (int r = 0; r < st.n_runs; ++r) {
        st.ge[r] *= 2.0;
    }

    // Sizes become row numbers here, so a second call would take those numbers for sizes. With
    // sizes 88, 94, 98 and progenitors 94 and 98 the result is 1 and 2; a homozygous subject gets
    // the same index twice.
    for (auto &progenitor : st.progenitor) {
        int index = 0;
        while (index < k && st.allele_size[index] != progenitor) {
            ++index;
        }
        if (index == k) {
            fatal_exit(1, "error: progenitor size %d is not among the allele sizes\n", progenitor);
        }
        progenitor = index;
    }

    // Seen and unseen add up to the wells of the run: 3 seen of 120 gives 117 unseen.
    for (int a = 0; a < k; ++a) {
        for (int r = 0; r < st.n_runs; ++r) {
            st.seen[a][r] = st.seen_count[a][r];
            st.unseen[a][r] = static_cast<double>(st.replicates[r]) - st.seen[a][r];
        }
    }
}

} // namespace mutfreq
