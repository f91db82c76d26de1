#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "classic/bootstrap/uniform.hpp"

namespace mutfreq::test {
namespace {

constexpr std::int64_t TWO_32 = std::int64_t{1} << 32;

// The generator's two words as unsigned values in 0 .. 2^32 - 1.
struct words {
    std::int64_t seed1;
    std::int64_t seed2;
};

std::int64_t as_unsigned(std::int32_t word) {
    return word < 0 ? word + TWO_32 : word;
}

std::int64_t mod_2_32(std::int64_t value) {
    const std::int64_t r = value % TWO_32;
    return r < 0 ? r + TWO_32 : r;
}

// One step of the recurrence in 64-bit arithmetic: the right shift of the word read as a signed
// 32-bit value is floor division by 65536, so no shift operator of the code under test is reused.
words reference_step(words w, std::int64_t &k) {
    const std::int64_t signed_seed2 = w.seed2 >= TWO_32 / 2 ? w.seed2 - TWO_32 : w.seed2;
    const std::int64_t shifted_right =
        signed_seed2 >= 0 ? signed_seed2 / 65536 : -((-signed_seed2 + 65535) / 65536);
    const std::int64_t t = mod_2_32(w.seed2 * 65536 + shifted_right + w.seed1);
    k = t % 2147483562 + 1;
    return {mod_2_32(w.seed1 + t), t};
}

// The deviate of output integer k: the product with the scale rounded first, then times 10^-10.
double reference_deviate(std::int64_t k) {
    const double scaled = static_cast<double>(k) * 4.656613057;
    return scaled * std::pow(10.0, -10.0);
}

words state_words(const uniform_state &g) {
    return {as_unsigned(g.rng_seed1), as_unsigned(g.rng_seed2)};
}

TEST(Uniform, SeedStoresTheReadingAndItsComplement) {
    const std::int32_t readings[] = {0, 1, -1, 12345, std::numeric_limits<std::int32_t>::min()};
    for (const std::int32_t c : readings) {
        uniform_state g{};
        seed_uniform(g, c);
        EXPECT_EQ(g.rng_seed1, c);
        EXPECT_EQ(g.rng_seed2, -1 - static_cast<std::int64_t>(c)) << c;
    }
}

TEST(Uniform, StreamFollowsTheRecurrenceFromSeveralSeeds) {
    const std::int32_t readings[] = {0,
                                     1,
                                     -1,
                                     12345,
                                     std::numeric_limits<std::int32_t>::min(),
                                     std::numeric_limits<std::int32_t>::max()};
    for (const std::int32_t c : readings) {
        uniform_state g{};
        seed_uniform(g, c);
        words expected = state_words(g);
        for (int step = 0; step < 2000; ++step) {
            std::int64_t k = 0;
            expected = reference_step(expected, k);
            const double u = uniform_deviate(g);
            const words got = state_words(g);
            ASSERT_EQ(got.seed1, expected.seed1) << "seed " << c << ", step " << step;
            ASSERT_EQ(got.seed2, expected.seed2) << "seed " << c << ", step " << step;
            ASSERT_EQ(u, reference_deviate(k)) << "seed " << c << ", step " << step;
        }
    }
}

TEST(Uniform, FirstStepsAfterSmallAndFailedClockReadings) {
    // Reading 0: seed2 has every bit set, its signed shift contributes all ones, and both words
    // become every bit except bit 16; k = 0xFFFEFFFF - 2147483562 + 1.
    uniform_state g{};
    seed_uniform(g, 0);
    const double first = uniform_deviate(g);
    EXPECT_EQ(static_cast<std::uint32_t>(g.rng_seed1), 0xFFFEFFFFu);
    EXPECT_EQ(static_cast<std::uint32_t>(g.rng_seed2), 0xFFFEFFFFu);
    EXPECT_EQ(first, reference_deviate(2147418198));
    EXPECT_GT(first, 0.9999);
    EXPECT_LT(first, 1.0);

    // Reading 1 differs from reading 0 from the first integer on.
    seed_uniform(g, 1);
    EXPECT_NE(uniform_deviate(g), first);

    // Reading -1 (the clock's failure value): seed1 = -1, seed2 = 0, so t = -1 and both words are
    // all ones then; k = 2^32 - 1 - 2 * 2147483562 + 1 = 172.
    seed_uniform(g, -1);
    EXPECT_EQ(uniform_deviate(g), reference_deviate(172));
    EXPECT_EQ(g.rng_seed2, -1);
    EXPECT_EQ(g.rng_seed1, -2);
}

TEST(Uniform, RightShiftCopiesTheSignBitAndIsNoRotation) {
    struct shift_case {
        std::uint32_t seed2;
        std::uint32_t expected_t; // with seed1 = 0
    };
    const shift_case cases[] = {
        {0x12345678u, 0x56781234u}, // top bit clear: the two halves form the rotation
        {0x80000001u, 0x00008000u}, // rotation 0x00018000 minus 65536
        {0xFFFFFFFFu, 0xFFFEFFFFu}, // rotation 0xFFFFFFFF minus 65536
        {0x8000FFFFu, 0xFFFE8000u}, // rotation 0xFFFF8000 minus 65536
    };
    for (const auto &c : cases) {
        uniform_state g{0, static_cast<std::int32_t>(c.seed2)};
        uniform_deviate(g);
        EXPECT_EQ(static_cast<std::uint32_t>(g.rng_seed2), c.expected_t) << std::hex << c.seed2;
        const std::uint32_t rotation = (c.seed2 << 16) | (c.seed2 >> 16);
        if ((c.seed2 & 0x80000000u) != 0) {
            EXPECT_NE(static_cast<std::uint32_t>(g.rng_seed2), rotation);
        }
    }
}

TEST(Uniform, OutputIntegerFoldsModulo2147483562AndScalesInTwoRoundedSteps) {
    // With seed2 = 0 the step's word t is seed1, so each row forces one output integer k.
    struct fold_case {
        std::uint32_t t;
        std::int64_t k;
    };
    const fold_case cases[] = {
        {0u, 1},
        {2147483561u, 2147483562}, // the largest output: modulus 2147483562, not
                                   // 2^31 - 1
        {2147483562u, 1},
        {2147483563u, 2},
        {0x7FFFFFFFu, 86},
        {0xFFFFFFFFu, 172},
        {12345u, 12346},
    };
    const double ten_to_minus_10 = std::pow(10.0, -10.0);
    for (const auto &c : cases) {
        uniform_state g{static_cast<std::int32_t>(c.t), 0};
        const double u = uniform_deviate(g);
        const double scaled = static_cast<double>(c.k) * 4.656613057;
        EXPECT_EQ(u, scaled * ten_to_minus_10) << c.t;
        EXPECT_GT(u, 0.0);
        EXPECT_LT(u, 1.0);
    }
    // The order of the two multiplications matters in the last bit: these k tell the prescribed
    // rounding apart from k * (4.656613057 * 10^-10) and from k * 4.656613057e-10.
    for (const std::int64_t k : {std::int64_t{3}, std::int64_t{12345}, std::int64_t{2147483562}}) {
        const double kd = static_cast<double>(k);
        EXPECT_NE(reference_deviate(k), kd * (4.656613057 * ten_to_minus_10)) << k;
        EXPECT_NE(reference_deviate(k), kd * 4.656613057e-10) << k;
    }
}

TEST(Uniform, EveryDeviateLiesStrictlyBetweenZeroAndOne) {
    uniform_state g{};
    seed_uniform(g, 0);
    double smallest = 1;
    double largest = 0;
    double sum = 0;
    constexpr int DRAWS = 4'000'000;
    for (int i = 0; i < DRAWS; ++i) {
        const double u = uniform_deviate(g);
        smallest = std::fmin(smallest, u);
        largest = std::fmax(largest, u);
        sum += u;
    }
    EXPECT_GT(smallest, 0.0);
    EXPECT_LT(largest, 1.0);
    EXPECT_LT(smallest, 1e-5);
    EXPECT_GT(largest, 1 - 1e-5);
    EXPECT_NEAR(sum / DRAWS, 0.5, 0.001);
}

} // namespace
} // namespace mutfreq::test
