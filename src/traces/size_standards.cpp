/*
 * Turns the text a user or a trace file gives for a size standard into its fragment sizes. The
 * first character decides the path: a digit sends the text to the list parser, anything else is
 * reduced to a key and compared with the names of a table built once. The two paths never fall
 * back on each other, and both report failure as an empty optional.
 */
#include "traces/size_standards.hpp"

#include <cctype>
#include <charconv>

namespace mutfreq::traces {
namespace {

constexpr const char *CUSTOM_NAME = "custom";

// The most fragments a list of sizes may give: GS1200 LIZ, the largest standard, has 68.
constexpr std::size_t MAX_CUSTOM_SIZES = 200;

// Upper case without blanks, hyphens and underscores, cut at a range or a suffix: "GS600
// LIZ(60-600) +Normalization" -> "GS600LIZ".
std::string key_of(std::string_view name) {
    std::string key;
    for (const char c : name) {
        if (c == '(' || c == '+') {
            break;
        }
        if (c != ' ' && c != '-' && c != '_' && c != '\t') {
            key += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
    }
    return key;
}

// Reads the sizes cell by cell, and one bad cell refuses the whole list. Empty text would give an
// empty list, but the caller passes only text that starts with a digit.
std::optional<std::vector<double>> size_list(std::string_view text) {
    std::vector<double> sizes;
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        // Without a comma the count is npos, so the cell is all the remaining text.
        std::string_view cell = text.substr(0, comma);
        while (!cell.empty() && cell.front() == ' ') {
            cell.remove_prefix(1);
        }
        while (!cell.empty() && cell.back() == ' ') {
            cell.remove_suffix(1);
        }
        double size = 0;
        const auto [end, error] = std::from_chars(cell.data(), cell.data() + cell.size(), size);
        // The number must fill its cell: "50bp" stops at the b and is refused, as is the empty
        // cell in "35,,50". Written as !(size > 0), the test also refuses a NaN, which from_chars
        // can read. Sizes must strictly increase, so a duplicate fails too.
        if (error != std::errc() || end != cell.data() + cell.size() || !(size > 0) || size > 1e6 ||
            (!sizes.empty() && size <= sizes.back()) || sizes.size() >= MAX_CUSTOM_SIZES) {
            return std::nullopt;
        }
        sizes.push_back(size);
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        // A trailing comma leaves nothing to parse, and the loop would end and accept "35,50,"; it
        // is refused here instead.
        if (comma != std::string_view::npos && text.empty()) {
            return std::nullopt;
        }
    }
    return sizes;
}

} // namespace

const std::vector<size_standard> &known_size_standards() {
    // Built on the first call and kept for the rest of the program, so the returned reference
    // stays valid.
    static const std::vector<size_standard> standards = [] {
        // The 250 fragment of the 500 and 350 standards runs anomalously (its sequence), so the
        // sizing software's default definitions leave it out; a list of sizes brings it back.
        const std::vector<double> gs500 = {35,  50,  75,  100, 139, 150, 160, 200,
                                           300, 340, 350, 400, 450, 490, 500};
        const std::vector<double> gs600 = {20,  40,  60,  80,  100, 114, 120, 140, 160,
                                           180, 200, 214, 220, 240, 250, 260, 280, 300,
                                           314, 320, 340, 360, 380, 400, 414, 420, 440,
                                           460, 480, 500, 514, 520, 540, 560, 580, 600};
        const std::vector<double> gs1200 = {
            20,  30,  40,  60,   80,   100,  114,  120,  140,  160,  180,  200, 214, 220,
            240, 250, 260, 280,  300,  314,  320,  340,  360,  380,  400,  414, 420, 440,
            460, 480, 500, 514,  520,  540,  560,  580,  600,  614,  620,  640, 660, 680,
            700, 714, 720, 740,  760,  780,  800,  820,  840,  850,  860,  880, 900, 920,
            940, 960, 980, 1000, 1020, 1040, 1060, 1080, 1100, 1120, 1160, 1200};
        const std::vector<double> rox350 = {35, 50, 75, 100, 139, 150, 160, 200, 300, 340, 350};
        const std::vector<double> rox400hd = {50,  60,  90,  100, 120, 150, 160, 180, 190, 200, 220,
                                              240, 260, 280, 290, 300, 320, 340, 360, 380, 400};
        // Names must be spelled as key_of leaves them, in upper case without blanks, hyphens or
        // underscores, or no lookup can match them. Several names share one list, with the dye
        // before or after the number.
        return std::vector<size_standard>{
            {"GS500LIZ", gs500},  {"GS600LIZ", gs600},     {"GS1200LIZ", gs1200},
            {"ROX500", gs500},    {"TAMRA500", gs500},     {"ROX400HD", rox400hd},
            {"ROX350", rox350},   {"TAMRA350", rox350},    {"GS500ROX", gs500},
            {"GS350ROX", rox350}, {"GS400HDROX", rox400hd}};
    }();
    return standards;
}

std::optional<size_standard> find_size_standard(std::string_view name) {
    // A name that starts with a digit is not looked up in the table: "400HD" fails as a list and
    // gives nothing.
    if (!name.empty() && std::isdigit(static_cast<unsigned char>(name.front()))) {
        if (std::optional<std::vector<double>> sizes = size_list(name)) {
            return size_standard{CUSTOM_NAME, std::move(*sizes)};
        }
        return std::nullopt;
    }
    // "gs-500 liz (35-500)" becomes "GS500LIZ"; an empty name gives an empty key, which equals no
    // entry.
    const std::string key = key_of(name);
    for (const size_standard &standard : known_size_standards()) {
        if (standard.name == key) {
            return standard;
        }
    }
    return std::nullopt;
}

} // namespace mutfreq::traces
