// How long a test may let one run of the code take before it counts as hanging or as grown out of
// proportion to its input. Natively the limits are tight enough to catch a quadratic reader; under
// a sanitizer (several times slower, and on a shared machine slower still) a wall clock proves
// nothing, so the limit becomes a hang timeout of minutes.
#pragma once

namespace mutfreq::test {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool UNDER_SANITIZER = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) ||                         \
    __has_feature(undefined_behavior_sanitizer)
inline constexpr bool UNDER_SANITIZER = true;
#else
inline constexpr bool UNDER_SANITIZER = false;
#endif
#else
inline constexpr bool UNDER_SANITIZER = false;
#endif

// `native_seconds` natively; a hang timeout of five minutes under a sanitizer.
constexpr double time_limit(double native_seconds) {
    return UNDER_SANITIZER ? 300.0 : native_seconds;
}

} // namespace mutfreq::test
