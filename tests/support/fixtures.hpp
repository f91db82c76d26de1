// Small data sets installed straight into the analysis state, for tests of single routines.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace mutfreq::test {

struct data_set {
    std::vector<double> ge;                      // as entered (trimming doubles it)
    std::vector<std::int32_t> wells;             // per run
    std::vector<std::int32_t> sizes;             // per allele
    std::array<std::int32_t, 2> progenitors;     // sizes
    std::vector<std::vector<std::int32_t>> seen; // [allele][run]
};

// The built-in example: 3 runs of ge 0.75 with 120, 120, 88 wells; alleles 88, 94, 98.
data_set example_data_set();

// Zeroes the whole analysis state, as at process start.
void reset_state();

// Resets the state and installs the data set as a reader would leave it (untrimmed).
void install(const data_set &data);

// install() followed by trim_alleles().
void install_trimmed(const data_set &data);

// The uniform generator's two words, to replay a stretch of the stream from where it began.
struct generator_words {
    std::int32_t seed1;
    std::int32_t seed2;
    bool operator==(const generator_words &) const = default;
};

generator_words generator_now();
void rewind_generator(const generator_words &words);

} // namespace mutfreq::test
