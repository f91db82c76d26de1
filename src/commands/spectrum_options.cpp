/*
 * Turns the text of two command-line options into settings of the mutation spectrum. A window's
 * text goes through parse_stutter_window, which reads both ends with read_number and returns
 * either the window or a worded refusal. The option's callback stores the first in the settings or
 * throws the second as a CLI11 validation error.
 */
#include "commands/spectrum_options.hpp"

#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdlib>

#include "commands/command_options.hpp"
#include "tables/cell_values.hpp"

namespace mutfreq {

bool read_number(const std::string &text, double &value) {
    if (text.empty()) {
        return false;
    }
    char *end = nullptr;
    value = std::strtod(text.c_str(), &end);
    // strtod stops at the first character it cannot use, so "12x" fails the end test; "inf", "nan"
    // and an overflow such as "1e999" fail the finite test. `value` may be overwritten even when
    // the result is false.
    return *end == '\0' && std::isfinite(value);
}

outcome<inference::stutter_window> parse_stutter_window(const std::string &text) {
    // The split is at the first colon, so "1:2:3" leaves "2:3" as the upper end, which is refused
    // as no number.
    const std::size_t colon = text.find(':');
    double lowest = 0, highest = 0;
    if (colon == std::string::npos || !read_number(text.substr(0, colon), lowest) ||
        !read_number(text.substr(colon + 1), highest)) {
        return refusal(
            "--stutter-window needs LO:HI, two numbers of repeats such as -1:-1 or -2:1, "
            "not " +
            quote_for_message(text));
    }
    if (!real_in_range(text.substr(0, colon), STUTTER_REPEAT_RANGE) ||
        !real_in_range(text.substr(colon + 1), STUTTER_REPEAT_RANGE)) {
        return refusal("--stutter-window " + quote_for_message(text) + ": LO and HI must lie in " +
                       range_text(STUTTER_REPEAT_RANGE) + " repeats");
    }
    // Equal ends pass: -1:-1 is a window of one change.
    if (lowest > highest) {
        return refusal("--stutter-window " + quote_for_message(text) + ": LO is above HI");
    }
    return inference::stutter_window{lowest, highest};
}

// The callback keeps a reference to `settings`, which must therefore outlive the parsing of the
// command line.
void add_spectrum_options(CLI::App &command, inference::spectrum_settings &settings,
                          bool with_repeat_unit) {
    if (with_repeat_unit) {
        command
            .add_option("--repeat-unit", settings.repeat_unit,
                        "Base pairs per repeat, for each mutant's change in repeats (default 1)")
            ->check(real_check(BASE_PAIR_RANGE))
            ->type_name("N");
    }
    command
        .add_option_function<std::string>(
            "--stutter-window",
            [&settings](const std::string &text) {
                outcome<inference::stutter_window> window = parse_stutter_window(text);
                if (!window) {
                    throw CLI::ValidationError(window.refused().message);
                }
                settings.stutter = *window;
            },
            "Set mutants whose change in repeats lies in LO..HI (relative to their progenitor) "
            "apart as PCR stutter, e.g. -1:-1 or -2:1; they enter no figure of the spectrum, "
            "and the mutant fraction, 1/d0 and d0 count them as any other allele")
        ->option_text("LO:HI");
}

} // namespace mutfreq
