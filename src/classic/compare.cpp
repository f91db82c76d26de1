/*
 * Reads four reals, hands them to the z comparison and prints what comes back. Prompting changes
 * only the output: the same values are read in the same order either way.
 */
#include "classic/compare.hpp"

#include <array>
#include <cstdio>

#include "classic/input.hpp"
#include "inference/z_test.hpp"

namespace mutfreq {

void compare_frequencies(bool prompted) {
    struct field {
        const char *prompt;
        const char *name;
    };
    // The order of the rows is the order of the input and of the names unpacked from values below,
    // so the three must change together.
    constexpr std::array<field, 4> fields = {{
        {"Enter the first mutant frequency: ", "the first mutant frequency"},
        {"Enter the second mutant frequency: ", "the second mutant frequency"},
        {"Enter the first standard error: ", "the first standard error"},
        {"Enter the second standard error: ", "the second standard error"},
    }};
    std::array<double, 4> values{};
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (prompted) {
            std::printf("%s", fields[i].prompt);
        }
        values[i] = require_real(fields[i].name);
    }
    const auto [f1, f2, s1, s2] = values;
    const z_comparison result = compare_two_frequencies(f1, f2, s1, s2);
    const double z = result.z;
    const double lower = result.significance;
    if (prompted) {
        std::printf("Z = %lf\n", z);
        std::printf("significance = %E\n", lower);
    } else {
        // Bare number in exponent form, so 0.05 prints as 5.000000E-02.
        std::printf("%E\n", lower);
    }
}

} // namespace mutfreq
