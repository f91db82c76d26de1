/*
 * Maps a channel letter, colour or dye name to its channel letter, and writes the channels out as
 * text, all from one constant table. Lookups compare against a folded copy of that table, built on
 * first use; the query goes through the same folding, so plain equality is enough.
 */
#include "tables/dye_names.hpp"

#include <array>
#include <utility>
#include <vector>

namespace mutfreq {
namespace {

struct dye_channel {
    char letter;
    const char *colour;
    std::vector<const char *> dyes;
};

// The order here is the order of the help text. No two channels may share a name once folded, as
// the first match wins.
const std::array<dye_channel, 5> DYES = {{
    {'B', "blue", {"6-FAM", "FAM"}},
    {'G', "green", {"VIC", "HEX", "JOE"}},
    {'Y', "yellow", {"NED", "TAMRA"}},
    {'R', "red", {"ROX", "PET"}},
    {'O', "orange", {"LIZ"}},
}};

// Upper case without blanks and hyphens: "6-fam" and "6 FAM" alike.
std::string folded(std::string_view text) {
    std::string name;
    for (const char c : text) {
        if (c == ' ' || c == '\t' || c == '-') {
            continue;
        }
        name += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return name;
}

// Every accepted name folded, with its channel's letter; made once.
const std::vector<std::pair<std::string, char>> &folded_names() {
    static const std::vector<std::pair<std::string, char>> names = [] {
        std::vector<std::pair<std::string, char>> made;
        for (const dye_channel &channel : DYES) {
            // The letter goes in unfolded, so the table must hold it in upper case to be matched.
            made.emplace_back(std::string(1, channel.letter), channel.letter);
            made.emplace_back(folded(channel.colour), channel.letter);
            for (const char *dye : channel.dyes) {
                made.emplace_back(folded(dye), channel.letter);
            }
        }
        return made;
    }();
    return names;
}

} // namespace

std::optional<char> dye_letter(std::string_view name) {
    // "6 fam" becomes "6FAM", as does the table's "6-FAM", giving 'B'; a name of only blanks and
    // hyphens becomes empty and matches nothing.
    const std::string key = folded(name);
    for (const auto &[known, letter] : folded_names()) {
        if (key == known) {
            return letter;
        }
    }
    return std::nullopt;
}

std::string dye_text(char letter) {
    for (const dye_channel &channel : DYES) {
        if (channel.letter == letter) {
            return std::string(1, letter) + " (" + channel.colour + ")";
        }
    }
    // A letter outside the table, lower case included, comes back alone without a colour.
    return std::string(1, letter);
}

std::string dye_names_text() {
    std::string text;
    for (const dye_channel &channel : DYES) {
        text += text.empty() ? "" : "; ";
        text += std::string(1, channel.letter) + ", " + channel.colour;
        for (const char *dye : channel.dyes) {
            text += std::string(", ") + dye;
        }
    }
    return text;
}

} // namespace mutfreq
