/*
 * Checks the report's plotting helpers on small inputs with known answers: tick positions,
 * rounding to 1, 2 or 5 times a power of ten, clipping a line to its frame, and marker styles. The
 * tick tests pass their marks through values, which reduces them to plain numbers, and then
 * through expect_values, which compares within a tolerance. The path tests compare the path text
 * exactly, so a change in how coordinates are written fails them as well as a change in the
 * geometry.
 */
#include "report/svg_plot.hpp"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace mutfreq {
namespace {

std::vector<double> values(const std::vector<tick_mark> &ticks, bool labelled_only) {
    std::vector<double> out;
    for (const auto &t : ticks) {
        if (t.labelled || !labelled_only) {
            out.push_back(t.value);
        }
    }
    return out;
}

// The absolute 1e-15 gives an expected 0 some room, where the relative part vanishes. Expected
// values must not be negative, since the tolerance would then turn negative too. The size check
// comes first because the loop indexes both vectors; when it fails it ends this helper only, and
// the calling test goes on.
void expect_values(const std::vector<double> &actual, const std::vector<double> &expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual[i], expected[i], 1e-12 * expected[i] + 1e-15) << i;
    }
}

TEST(LogTicks, OneTwoFiveWithinThreeDecadesDecadesBeyond) {
    const auto short_range = log_ticks(0.2, 2);
    expect_values(values(short_range, false), {0.2, 0.5, 1, 2});
    expect_values(values(short_range, true), {0.2, 0.5, 1, 2});

    const auto four_decades = log_ticks(0.01, 100);
    expect_values(values(four_decades, true), {0.01, 0.1, 1, 10, 100});
    EXPECT_EQ(four_decades.size(), 13u); // 1, 2, 5 in each of four decades and 100

    // Over these eight decades the unlabelled marks are asked for too, so the test shows that the
    // 2 and 5 marks are gone altogether, not just left without labels.
    expect_values(values(log_ticks(1e-3, 1e5), false),
                  {1e-3, 1e-2, 0.1, 1, 10, 100, 1e3, 1e4, 1e5});
}

TEST(LinearTicks, NiceStepsFromZero) {
    expect_values(values(linear_ticks(0, 1, 6), true), {0, 0.2, 0.4, 0.6, 0.8, 1});
    // The range need not end on a tick: with a step of 0.01 the last one is 0.03, as 0.04 would
    // pass 0.0384.
    expect_values(values(linear_ticks(0, 0.0384, 7), true), {0, 0.01, 0.02, 0.03});
    expect_values(values(linear_ticks(0, 10, 6), true), {0, 2, 4, 6, 8, 10});
    const auto ticks = linear_ticks(0, 0.3, 4); // 0.1 * 3 is not 0.3 in binary
    EXPECT_EQ(ticks.front().value, 0.0);
    EXPECT_NEAR(ticks.back().value, 0.3, 1e-15);
}

TEST(NiceNumbers, UpAndDownToOneTwoFive) {
    const double cases[][3] = {
        // value, ceiling, floor
        {0.3, 0.5, 0.2},   {1.875, 2, 1}, {0.2, 0.2, 0.2}, {7, 10, 5},
        {0.09, 0.1, 0.05}, {1, 1, 1},     {12, 20, 10},
    };
    for (const auto &c : cases) {
        // A value that is already 1, 2 or 5 times a power of ten, such as 0.2, must come back
        // unchanged from both functions, while 7 goes up into the next decade to 10 and down to 5.
        EXPECT_NEAR(nice_ceiling(c[0]), c[1], 1e-12) << c[0];
        EXPECT_NEAR(nice_floor(c[0]), c[2], 1e-12) << c[0];
    }
}

TEST(ClippedPath, KeepsInsideCutsAtEdgesBreaksAtGaps) {
    const plot_frame frame{10, 10, 100, 100}; // x and y in [10, 110]
    EXPECT_EQ(clipped_path({{20, 20}, {30, 40}, {50, 50}}, frame), "M20 20L30 40L50 50");
    // Leaves through the top edge (y = 10) and comes back: two pieces, cut at the edge.
    EXPECT_EQ(clipped_path({{20, 30}, {40, -10}, {60, 30}}, frame), "M20 30L30 10M50 10L60 30");
    // A point that is not finite breaks the line.
    EXPECT_EQ(clipped_path({{20, 20}, {30, 30}, {NAN, 40}, {50, 50}, {60, 60}}, frame),
              "M20 20L30 30M50 50L60 60");
    // A segment wholly outside the frame and a lone point both leave nothing to draw, so the path
    // is empty and holds no stray M command.
    EXPECT_EQ(clipped_path({{-50, -50}, {0, -20}}, frame), "");
    EXPECT_EQ(clipped_path({{20, 20}}, frame), "");
}

TEST(Styles, ProgenitorsAndMutantsDifferInFillAndDashAndMutantsInShape) {
    const auto first = style_of(true, 0);
    const auto second = style_of(true, 1);
    EXPECT_TRUE(first.filled && second.filled);
    EXPECT_STREQ(first.dash, "");
    EXPECT_NE(first.marker, second.marker);
    EXPECT_STRNE(first.colour, second.colour);
    // The last pass compares styles 11 and 12, so a shorter cycle of colours, shapes or dashes is
    // also tested where it starts again.
    for (int i = 0; i < 12; ++i) {
        const auto m = style_of(false, i);
        EXPECT_FALSE(m.filled);
        EXPECT_STRNE(m.dash, "");
        EXPECT_NE(m.marker, marker_shape::circle);
        // Neighbouring mutants differ in colour, shape and dash all at once.
        const auto next = style_of(false, i + 1);
        EXPECT_STRNE(m.colour, next.colour);
        EXPECT_NE(m.marker, next.marker);
        EXPECT_STRNE(m.dash, next.dash);
    }
}

} // namespace
} // namespace mutfreq
