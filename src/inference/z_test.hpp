// Two mutant frequencies f1, f2 with standard errors s1, s2 compared by a one-sided Z test:
// Z = -|f1 - f2| / sqrt(s1^2 + s2^2), significance = P(N(0,1) <= Z), at most 0.5.
#pragma once

namespace mutfreq {

struct z_comparison {
    double z;            // -|f1 - f2| / sqrt(s1^2 + s2^2); NaN when f1 = f2 and s1 = s2 = 0
    double significance; // P(N(0,1) <= z)
};

// The test as the classic program computes it, bit for bit.
z_comparison compare_two_frequencies(double f1, double f2, double s1, double s2);

// The same test computed without overflow or underflow, for the command line: the difference and
// the standard errors are halved before they are subtracted, and the root of the sum of squares
// is std::hypot's, so that 1e200 or 1e-170 give the Z their ratio has (-0 for equal fractions, as
// the classic test gives).
z_comparison compare_two_frequencies_scaled(double f1, double f2, double s1, double s2);

} // namespace mutfreq
