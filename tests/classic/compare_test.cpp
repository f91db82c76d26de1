#include "classic/compare.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/capture.hpp"

namespace mutfreq::test {
namespace {

const std::string PROMPTS = "Enter the first mutant frequency: Enter the second mutant frequency: "
                            "Enter the first standard error: Enter the second standard error: ";

// The lower tail of the standard normal distribution at Z = -|f1 - f2| / sqrt(s1^2 + s2^2), formed
// independently in long double through the complementary error function and printed as the
// program prints the significance.
std::string significance_by_erfc(const std::string &numbers) {
    long double v[4];
    const char *p = numbers.c_str();
    for (long double &x : v) {
        char *end = nullptr;
        x = std::strtold(p, &end);
        p = end;
    }
    const long double z = -fabsl(v[0] - v[1]) / sqrtl(v[2] * v[2] + v[3] * v[3]);
    const long double lower = 0.5L * erfcl(-z / sqrtl(2.0L));
    char text[64];
    std::snprintf(text, sizeof text, "%E", static_cast<double>(lower));
    return text;
}

struct comparison_case {
    const char *numbers; // f1 f2 s1 s2
    const char *z;       // as printed after "Z = "
    const char *significance;
};

// The table's significance column is what the program must print; each row is also checked
// against the long-double computation, so a typo in the table cannot hide a fault.
TEST(CompareFrequencies, ZAndSignificanceInBothForms) {
    const comparison_case cases[] = {
        {"0.1 0.2 0.03 0.04", "-2.000000", "2.275013E-02"},
        {"0.2 0.1 0.03 0.04", "-2.000000", "2.275013E-02"},
        {"0.1 0.2 0.04 0.03", "-2.000000", "2.275013E-02"},
        {"0.2\n0.1\r\n\t0.04 0.03", "-2.000000", "2.275013E-02"},
        {"0.1 0.2 -0.03 -0.04", "-2.000000", "2.275013E-02"},
        {"0.3 0.3 0.1 0.2", "-0.000000", "5.000000E-01"},
        {"0.5 0.5 0 2", "-0.000000", "5.000000E-01"},
        {"0 0.5 1 0", "-0.500000", "3.085375E-01"},
        {"0 1 1 0", "-1.000000", "1.586553E-01"},
        {"0.016160 0.004694 0.004669 0.003", "-2.066045", "1.941214E-02"},
        {"0 1.96 1 0", "-1.960000", "2.499790E-02"},
        {"0 5 1 0", "-5.000000", "2.866516E-07"},
        {"0 7.5 1 0", "-7.500000", "3.190892E-14"},
        {"0 20 1 0", "-20.000000", "2.753624E-89"},
        {"0 37 1 0", "-37.000000", "5.725571E-300"},
        {"1 2 3 4", "-0.200000", "4.207403E-01"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(significance_by_erfc(c.numbers), c.significance) << c.numbers;

        const outcome prompted = run_in_child([] { compare_frequencies(true); }, c.numbers);
        EXPECT_EQ(prompted.output,
                  PROMPTS + "Z = " + c.z + "\nsignificance = " + c.significance + "\n")
            << c.numbers;
        EXPECT_EQ(prompted.exit_code, 0) << c.numbers;

        const outcome bare = run_in_child([] { compare_frequencies(false); }, c.numbers);
        EXPECT_EQ(bare.output, std::string(c.significance) + "\n") << c.numbers;
        EXPECT_EQ(bare.exit_code, 0) << c.numbers;
    }
}

// With both standard errors 0 the division is unguarded: a difference gives Z = -inf and a
// significance of 0, no difference gives 0/0, not a number, whose sign the platform decides.
TEST(CompareFrequencies, ZeroStandardErrors) {
    const outcome apart = run_in_child([] { compare_frequencies(true); }, "0.1 0.2 0 0");
    EXPECT_EQ(apart.output, PROMPTS + "Z = -inf\nsignificance = 0.000000E+00\n");
    EXPECT_EQ(apart.exit_code, 0);
    const outcome apart_bare = run_in_child([] { compare_frequencies(false); }, "0.1 0.2 0 0");
    EXPECT_EQ(apart_bare.output, "0.000000E+00\n");

    const outcome equal = run_in_child([] { compare_frequencies(true); }, "0.1 0.1 0 0");
    const bool nan_printed = equal.output == PROMPTS + "Z = nan\nsignificance = NAN\n" ||
                             equal.output == PROMPTS + "Z = -nan\nsignificance = -NAN\n" ||
                             equal.output == PROMPTS + "Z = -nan\nsignificance = NAN\n" ||
                             equal.output == PROMPTS + "Z = nan\nsignificance = -NAN\n";
    EXPECT_TRUE(nan_printed) << equal.output;
    EXPECT_EQ(equal.exit_code, 0);
    const outcome equal_bare = run_in_child([] { compare_frequencies(false); }, "0.1 0.1 0 0");
    EXPECT_TRUE(equal_bare.output == "NAN\n" || equal_bare.output == "-NAN\n") << equal_bare.output;
}

// Each prompt is printed just before its own number is read, so input that ends early stops the
// dialogue after the prompt of the number that is missing.
TEST(CompareFrequencies, MissingOrNonNumericInputEndsWithAMessage) {
    struct bad_case {
        const char *input;
        bool prompted;
        const char *output;
    };
    const bad_case cases[] = {
        {"0.1 0.2 0.03", false, "error: could not read the second standard error: end of input\n"},
        {"0.1 0.2", true,
         "Enter the first mutant frequency: Enter the second mutant frequency: Enter the first "
         "standard error: error: could not read the first standard error: end of input\n"},
        {"0.1 0.2 0.03 -", true,
         "Enter the first mutant frequency: Enter the second mutant frequency: Enter the first "
         "standard error: Enter the second standard error: error: could not read the second "
         "standard error: not a number\n"},
    };
    for (const auto &c : cases) {
        const outcome result = run_in_child([&c] { compare_frequencies(c.prompted); }, c.input);
        EXPECT_EQ(result.output, c.output) << c.input;
        EXPECT_EQ(result.exit_code, 1) << c.input;
    }
}

} // namespace
} // namespace mutfreq::test
