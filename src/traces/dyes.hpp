// Which channel of a trace holds which dye. A dye is asked for as the peak tables name it: a
// letter (B, G, Y, R, O: blue, green, yellow, red, orange, the sizing software's letters for
// channels 1 to 5), a colour name, or a dye's name (6-FAM, VIC, NED, PET, LIZ, ...), which is
// looked for among the file's own dye names and else, where the file leaves a channel unnamed,
// in the usual dye sets' order.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "traces/abif_reader.hpp"

namespace mutfreq::traces {

// The sizing software's letter of a dye number (1 B, 2 G, 3 Y, 4 R, 5 O); '?' past them.
char dye_letter(int dye);

// The index in `channels` of the dye asked for, or nothing where the trace has no such channel.
std::optional<std::size_t> find_dye_channel(const std::vector<abif_channel> &channels,
                                            std::string_view dye);

// The index of the size standard's channel: the channel whose dye name is a standard's dye (LIZ,
// ROX, ORANGE, WEN, CXR, CC5, ...), else the last channel.
std::size_t standard_channel(const std::vector<abif_channel> &channels);

} // namespace mutfreq::traces
