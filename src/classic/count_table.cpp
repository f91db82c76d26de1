/*
 * Makes the table of counts, turning a failed allocation into an empty optional or, for callers
 * that cannot go on, into the end of the process, and prints it with runs as lines although
 * alleles are its rows.
 */
#include "classic/count_table.hpp"

#include <cstdio>
#include <new>
#include <stdexcept>
#include <utility>

#include "classic/fatal.hpp"

namespace mutfreq {

std::optional<count_table> alloc_count_table(std::int32_t alleles, std::int32_t runs) {
    try {
        count_table table;
        if (alleles <= 0) {
            // An optional that holds an empty table, so require_count_table does not take it for a
            // failure.
            return table;
        }
        table.reserve(static_cast<std::size_t>(alleles));
        for (std::int32_t a = 0; a < alleles; ++a) {
            // Every count starts at 0. A negative runs becomes a huge unsigned length here and
            // ends in the length_error handler.
            table.emplace_back(static_cast<std::size_t>(runs));
        }
        return table;
    } catch (const std::bad_alloc &) {
        return std::nullopt;
    } catch (const std::length_error &) {
        // A row length beyond what a vector can hold (runs not a count of runs).
        return std::nullopt;
    }
}

count_table require_count_table(std::int32_t alleles, std::int32_t runs) {
    std::optional<count_table> table = alloc_count_table(alleles, runs);
    if (!table) {
        fatal_exit(1, "error: out of memory for the count table\n");
    }
    return std::move(*table);
}

void print_count_table(const count_table &table, std::int32_t runs) {
    for (int r = 0; r < runs; ++r) {
        for (const auto &row : table) {
            std::printf("%d\t", row[r]);
        }
        std::printf("\n");
    }
}

} // namespace mutfreq
