// The options of `mutfreq analyse` that shape the mutation spectrum (inference/spectrum.hpp):
//   --repeat-unit N        bp per repeat (default 1): each mutant's change in repeats is
//                          (size - progenitor) / N
//   --stutter-window LO:HI changes in repeats (both ends included, LO <= HI) set apart as PCR
//                          stutter; e.g. -1:-1, or -2:1
#pragma once

#include <optional>
#include <string>

#include "inference/spectrum.hpp"
#include "support/outcome.hpp"

namespace CLI {
class App;
}

namespace mutfreq {

// with_repeat_unit false: the command has its own --repeat-unit (analyse, for the peak tables'
// ladder), whose value the caller passes on to the spectrum.
void add_spectrum_options(CLI::App &command, inference::spectrum_settings &settings,
                          bool with_repeat_unit = true);

// Whether an option's whole text is a finite decimal number, read into `value`.
bool read_number(const std::string &text, double &value);

// "LO:HI" as a window, or the problem with it (worded with the option's name).
outcome<inference::stutter_window> parse_stutter_window(const std::string &text);

} // namespace mutfreq
