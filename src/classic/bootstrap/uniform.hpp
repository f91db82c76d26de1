// Uniform deviates in (0, 1) from a two-word add-and-shift recurrence.
//
// The state is the two words of a uniform_state that the caller owns, seeded once per analysis (the
// classic program seeds it from one reading of the process clock). One step:
//   t = (seed2 << 16) + (seed2 >> 16, shifted as a signed word) + seed1   (mod 2^32)
//   seed2 = t;  seed1 = seed1 + t;  k = (t as unsigned) mod 2147483562 + 1
//   deviate = (k * 4.656613057) * 1e-10
// The deviate lies in [4.66e-10, 1 - 5.5e-10] (k = 1 and k = 2147483562), never 0 or 1.
#pragma once

#include <cstdint>

namespace mutfreq {

struct uniform_state {
    std::int32_t rng_seed1;
    std::int32_t rng_seed2;
    bool operator==(const uniform_state &) const = default;
};

// rng_seed1 = clock_reading, rng_seed2 = its bitwise complement.
void seed_uniform(uniform_state &state, std::int32_t clock_reading);

// One step of the recurrence on `state`, and its deviate.
double uniform_deviate(uniform_state &state);

} // namespace mutfreq
