#include "traces/dyes.hpp"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

namespace mutfreq::traces {
namespace {

constexpr const char DYE_LETTERS[] = "BGYRO";
constexpr const char *COLOUR_NAMES[] = {"BLUE", "GREEN", "YELLOW", "RED", "ORANGE"};

// The dyes of the usual dye sets (G5/DS-33, DS-30/D, F, E5, the STR kits' sets) by the channel
// they take; a dye asked for by name that the file does not name is looked for here.
struct dye_place {
    const char *name; // normalised: upper case, letters and digits only
    int dye;
};
constexpr dye_place KNOWN_DYES[] = {
    {"6FAM", 1},    {"FAM", 1},   {"5FAM", 1}, {"VIC", 2},     {"HEX", 2}, {"JOE", 2}, {"TET", 2},
    {"NED", 3},     {"TAMRA", 3}, {"TMR", 3},  {"ATTO550", 3}, {"PET", 4}, {"ROX", 4}, {"CXR", 4},
    {"ATTO565", 4}, {"LIZ", 5},   {"WEN", 5},  {"CC5", 5},     {"SID", 5},
};

// The dyes of size standards, normalised, in the order they are looked for: a file's first
// channel named by the earliest of them is the standard's. (TAMRA comes last: it is a data dye in
// some sets and the standard's in older ones.)
constexpr const char *STANDARD_DYES[] = {"LIZ", "ORANGE", "WEN", "CC5",  "SID",
                                         "ILS", "ROX",    "CXR", "TAMRA"};

std::string normalised(std::string_view name) {
    std::string key;
    for (const char c : name) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            key += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
    }
    return key;
}

std::optional<std::size_t> channel_of_dye(const std::vector<abif_channel> &channels, int dye) {
    for (std::size_t i = 0; i < channels.size(); ++i) {
        if (channels[i].dye == dye) {
            return i;
        }
    }
    return std::nullopt;
}

} // namespace

char dye_letter(int dye) {
    return dye >= 1 && dye <= 5 ? DYE_LETTERS[dye - 1] : '?';
}

std::optional<std::size_t> find_dye_channel(const std::vector<abif_channel> &channels,
                                            std::string_view dye) {
    const std::string key = normalised(dye);
    if (key.empty()) {
        return std::nullopt;
    }
    if (key.size() == 1) {
        const char *letter = std::strchr(DYE_LETTERS, key[0]);
        if (letter != nullptr && *letter != '\0') {
            return channel_of_dye(channels, static_cast<int>(letter - DYE_LETTERS) + 1);
        }
        if (key[0] >= '1' && key[0] <= '5') {
            return channel_of_dye(channels, key[0] - '0');
        }
        return std::nullopt;
    }
    for (int d = 0; d < 5; ++d) {
        if (key == COLOUR_NAMES[d]) {
            return channel_of_dye(channels, d + 1);
        }
    }
    for (std::size_t i = 0; i < channels.size(); ++i) {
        if (!channels[i].dye_name.empty() && normalised(channels[i].dye_name) == key) {
            return i;
        }
    }
    // A file that names the channel otherwise has no channel of this dye.
    for (const dye_place &known : KNOWN_DYES) {
        if (key == known.name) {
            const std::optional<std::size_t> channel = channel_of_dye(channels, known.dye);
            if (channel && channels[*channel].dye_name.empty()) {
                return channel;
            }
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::size_t standard_channel(const std::vector<abif_channel> &channels) {
    for (const char *dye : STANDARD_DYES) {
        for (std::size_t i = 0; i < channels.size(); ++i) {
            if (normalised(channels[i].dye_name) == dye) {
                return i;
            }
        }
    }
    return channels.empty() ? 0 : channels.size() - 1;
}

} // namespace mutfreq::traces
