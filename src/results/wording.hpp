// The number formats of sentences: the findings' (results/finding.cpp) and the per-well checks'
// lines of the text format say numbers, p-values and lists of names the same way.
#pragma once

#include <string>
#include <vector>

namespace mutfreq {

// Sample or well names listed in a sentence before "...".
inline constexpr std::size_t LISTED_NAMES = 5;

// Three significant digits (%.3g).
std::string short_number(double value);

// A p-value: "< 0.0001" below that, else three significant digits.
std::string p_text(double p);

// The first LISTED_NAMES names separated by ", ", then ", ..." where there are more.
std::string listed(const std::vector<std::string> &names);

// A level as a percentage of three significant digits, e.g. "95%".
std::string short_percent(double level);

} // namespace mutfreq
