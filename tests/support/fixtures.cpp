#include "support/fixtures.hpp"

#include "driver/count_table.hpp"
#include "state/analysis_state.hpp"

namespace mutfreq::test {

data_set example_data_set() {
    return {{0.75, 0.75, 0.75},
            {120, 120, 88},
            {88, 94, 98},
            {94, 98},
            {{3, 5, 3}, {66, 60, 63}, {88, 55, 88}}};
}

void reset_state() {
    analysis_state = analysis_record{};
}

void install(const data_set &data) {
    reset_state();
    auto &st = analysis_state;
    st.n_runs = static_cast<std::int32_t>(data.ge.size());
    st.n_alleles = static_cast<std::int32_t>(data.sizes.size());
    st.ge = data.ge;
    st.replicates = data.wells;
    st.allele_size = data.sizes;
    st.progenitor = data.progenitors;
    st.seen_count = data.seen;
}

void install_trimmed(const data_set &data) {
    install(data);
    trim_alleles();
}

generator_words generator_now() {
    return {analysis_state.rng_seed1, analysis_state.rng_seed2};
}

void rewind_generator(const generator_words &words) {
    analysis_state.rng_seed1 = words.seed1;
    analysis_state.rng_seed2 = words.seed2;
}

} // namespace mutfreq::test
