/*
 * Cuts a data set down to the alleles the estimation needs and lays it out in the record's
 * fixed-size tables. trimmed_record runs the steps in order: choose the alleles, check that they
 * fit, copy their data, then derive the model's ge and the real tables. The capacity check has to
 * precede the copying and filling, whose loops do not check bounds. From then on an allele's index
 * is its place among the kept alleles, not in the data set.
 */
#include "classic/engine/trim.hpp"

#include "support/analysis_error.hpp"

namespace mutfreq {

std::vector<int> kept_alleles(const data_set &data) {
    std::vector<int> kept;
    // The length of ge sets the number of runs, so each row of counts must have at least that many
    // entries.
    const auto runs = data.ge.size();
    for (std::size_t a = 0; a < data.allele_size.size(); ++a) {
        std::int64_t total = 0;
        for (std::size_t r = 0; r < runs; ++r) {
            total += data.seen_count[a][r];
        }
        const std::int32_t size = data.allele_size[a];
        // With sizes 88, 94, 98 and progenitors 94 and 98, a row of zeros drops 88 but not 94,
        // leaving indices 1 and 2.
        if (total != 0 || is_progenitor(data, size)) {
            kept.push_back(static_cast<int>(a));
        }
    }
    return kept;
}

void check_capacity(std::int32_t runs, std::int32_t kept) {
    if (runs > MAX_RUNS) {
        raise_analysis_error(1, "error: %d runs entered; at most %d can be analysed\n",
                             "%d runs entered; at most %d can be analysed", runs, MAX_RUNS);
    }
    // The limit applies after trimming, so a data set with more alleles passes if enough of them
    // are dropped.
    if (kept > MAX_KEPT_ALLELES) {
        raise_analysis_error(
            1, "error: %d alleles remain after trimming; at most %d can be analysed\n",
            "%d alleles remain after trimming; at most %d can be analysed", kept, MAX_KEPT_ALLELES);
    }
}

std::array<std::int32_t, 2> progenitor_indices(const std::vector<std::int32_t> &sizes,
                                               const std::array<std::int32_t, 2> &progenitor) {
    std::array<std::int32_t, 2> indices{};
    const auto count = static_cast<std::int32_t>(sizes.size());
    for (int i = 0; i < 2; ++i) {
        std::int32_t index = 0;
        // The first match wins, and two equal progenitor sizes get the same index.
        while (index < count && sizes[index] != progenitor[i]) {
            ++index;
        }
        // Reaching the end means that no size matched; raising here keeps an index outside the
        // table from being stored.
        if (index == count) {
            raise_analysis_error(1, "error: progenitor size %d is not among the allele sizes\n",
                                 "progenitor size %d is not among the allele sizes", progenitor[i]);
        }
        indices[i] = index;
    }
    return indices;
}

void take_kept_data(analysis_record &record, const data_set &data, const std::vector<int> &kept) {
    record.n_runs = static_cast<std::int32_t>(data.ge.size());
    record.n_alleles = static_cast<std::int32_t>(kept.size());
    record.ge = data.ge;
    record.wells = data.wells;
    // Emptied first, so that filling a record a second time does not append to the old alleles.
    record.allele_size.clear();
    record.seen_count.clear();
    for (const int a : kept) {
        record.allele_size.push_back(data.allele_size[a]);
        record.seen_count.push_back(data.seen_count[a]);
    }
    record.progenitor = data.progenitor;
    // Looked up among the kept sizes, which must be filled by now: once 88 is dropped from 88, 94,
    // 98, progenitors 94 and 98 have indices 0 and 1.
    record.progenitor_index = progenitor_indices(record.allele_size, data.progenitor);
}

void form_model_ge(analysis_record &record) {
    for (int r = 0; r < record.n_runs; ++r) {
        record.model_ge[r] = record.ge[r] * 2.0;
    }
}

void fill_real_tables(analysis_record &record) {
    for (int a = 0; a < record.n_alleles; ++a) {
        for (int r = 0; r < record.n_runs; ++r) {
            record.seen[a][r] = record.seen_count[a][r];
            // Derived from the count just stored: 66 seen of 120 wells leaves 54 unseen.
            record.unseen[a][r] = static_cast<double>(record.wells[r]) - record.seen[a][r];
        }
    }
}

analysis_record trimmed_record(const data_set &data) {
    const std::vector<int> kept = kept_alleles(data);
    check_capacity(static_cast<std::int32_t>(data.ge.size()),
                   static_cast<std::int32_t>(kept.size()));
    // The braces zero the arrays and scalars, including the bootstrap sums; without them those
    // would start with indeterminate values.
    analysis_record record{};
    take_kept_data(record, data, kept);
    // This and the table fill read n_runs, ge, wells and the counts from the record, so they
    // follow take_kept_data.
    form_model_ge(record);
    fill_real_tables(record);
    return record;
}

} // namespace mutfreq
