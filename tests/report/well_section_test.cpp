// The plate maps of the report's wells section: one per run up to the limit, then a note of the
// runs drawn and left out.
#include <gtest/gtest.h>

#include <string>

#include "report/well_section.hpp"

namespace mutfreq {
namespace {

std::size_t count_of(const std::string &text, const std::string &part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

TEST(WellSection, DrawsAHundredPlateMapsAndNotesTheRest) {
    struct row {
        int runs;
        std::size_t maps;
        const char *note; // "" where every run is drawn
    };
    const row rows[] = {
        {1, 1, ""},
        {100, 100, ""},
        {101, 100, "Plate maps are drawn for the first 100 of 101 runs; the other 1 runs"},
        {4000, 100, "Plate maps are drawn for the first 100 of 4000 runs; the other 3900 runs"},
    };
    for (const row &r : rows) {
        report_wells wells;
        for (int i = 0; i < r.runs; ++i) {
            std::string run = "R";
            run += std::to_string(i + 1);
            wells.plates.push_back(report_plate{run, 8, 12, {{0, 0, well_colour::mutant, "A1"}}});
        }
        std::string out;
        append_well_section(out, wells);
        EXPECT_EQ(count_of(out, "<svg"), r.maps) << r.runs;
        EXPECT_EQ(count_of(out, "Plate maps are drawn"), *r.note == '\0' ? 0u : 1u) << r.runs;
        if (*r.note != '\0') {
            EXPECT_NE(out.find(r.note), std::string::npos) << r.runs;
        }
        // The maps drawn are the first runs, in order.
        EXPECT_NE(out.find("Plate map of run R1<"), std::string::npos);
        std::string first_left_out = "Plate map of run R";
        first_left_out += std::to_string(r.maps + 1);
        first_left_out += '<';
        EXPECT_EQ(out.find(first_left_out), std::string::npos);
    }
}

} // namespace
} // namespace mutfreq
