// The size standards run in the capillary beside the samples: their names and fragment sizes (in
// bases), from the makers' product sheets. A standard is named as --size-standard takes it (the
// name of the table below, without regard to case, blanks, hyphens or a trailing range such as
// "(60-600)" or "+Normalization", so that the StdF tag's names match) or given as a list of sizes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mutfreq::traces {

struct size_standard {
    std::string name;
    std::vector<double> sizes; // bases, increasing
};

// The known standards, in the order --help lists them.
const std::vector<size_standard> &known_size_standards();

// The standard a name means ("GS500LIZ", "GS600LIZ(60-600)+Normalization", "ROX400HD"), or a
// comma-separated list of increasing sizes ("35,50,75,100"), named "custom"; nothing for a name
// that is neither.
std::optional<size_standard> find_size_standard(std::string_view name);

} // namespace mutfreq::traces
