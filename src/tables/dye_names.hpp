// The fluorescent dyes of capillary electrophoresis and the names under which labs and sizing
// software give them: a channel letter (B, G, Y, R, O), the colour in which the software draws
// the channel, and the dyes that are read in it. The one list drives the reading of a peak
// table's dye column, the `--dye` option and its help text.
//
//   B  blue    6-FAM, FAM
//   G  green   VIC, HEX, JOE
//   Y  yellow  NED, TAMRA
//   R  red     ROX, PET
//   O  orange  LIZ (the usual size standard's dye)
//
// The dye names are those of the common five-dye sets of the instruments' chemistry guides;
// names match without regard to case, blanks or hyphens ("6-FAM", "6fam").
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mutfreq {

// The channel letter of a dye given by its letter, its colour or a dye name; nothing if the name
// is none of the list.
std::optional<char> dye_letter(std::string_view name);

// "B (blue)" for a message.
std::string dye_text(char letter);

// Every accepted name, one channel after another: "B, blue, 6-FAM, FAM; G, green, ...".
std::string dye_names_text();

} // namespace mutfreq
