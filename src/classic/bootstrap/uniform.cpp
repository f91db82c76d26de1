#include "classic/bootstrap/uniform.hpp"

#include <cmath>

namespace mutfreq {
namespace {

constexpr std::uint32_t MODULUS = 2147483562u;
constexpr double SCALE = 4.656613057;
// The second factor is 10^-10 as the power function gives it, formed once.
const double EXPONENT_FACTOR = std::pow(10.0, -10.0);

} // namespace

void seed_uniform(uniform_state &st, std::int32_t clock_reading) {
    st.rng_seed1 = clock_reading;
    st.rng_seed2 = ~clock_reading;
}

double uniform_deviate(uniform_state &st) {
    const auto seed1 = static_cast<std::uint32_t>(st.rng_seed1);
    const auto seed2 = static_cast<std::uint32_t>(st.rng_seed2);
    // The right shift is arithmetic on the signed word: for a negative word it fills with ones, so
    // the sum is the 16-bit rotation minus 65536, not the rotation. The stream depends on it.
    const auto shifted = static_cast<std::uint32_t>(st.rng_seed2 >> 16);
    const std::uint32_t t = (seed2 << 16) + shifted + seed1;
    st.rng_seed2 = static_cast<std::int32_t>(t);
    st.rng_seed1 = static_cast<std::int32_t>(seed1 + t);
    const std::uint32_t k = t % MODULUS + 1;
    const double scaled = static_cast<double>(k) * SCALE;
    return scaled * EXPONENT_FACTOR;
}

} // namespace mutfreq
