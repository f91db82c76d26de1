/*
 * Pins down how a pair of doubles becomes an interval: NaN makes an end unknown, an infinity makes
 * it unbounded, anything else is a number. The tables build ends with of() and compare their
 * kinds, the intervals derived from them and membership. Whole intervals are compared with ==, so
 * the unknown rows pass only if two unknown ends count as equal, unlike two NaNs.
 */
#include "support/interval.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace mutfreq {
namespace {

constexpr double INF = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

TEST(Interval, EndsReadFromASolveSayWhatTheyAre) {
    using kind = interval_end::kind;
    const struct {
        double x;
        kind what;
        double extended; // NaN: unknown
    } cases[] = {
        {0.0, kind::number, 0.0},      {-2.5, kind::number, -2.5}, {INF, kind::unbounded, INF},
        {-INF, kind::unbounded, -INF}, {NaN, kind::unknown, NaN},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.x);
        const interval_end end = interval_end::of(c.x);
        EXPECT_EQ(end.what(), c.what);
        EXPECT_EQ(end.number().has_value(), c.what == kind::number);
        if (std::isnan(c.extended)) {
            EXPECT_TRUE(std::isnan(end.extended()));
        } else {
            EXPECT_EQ(end.extended(), c.extended);
        }
    }
    EXPECT_TRUE(interval_end().is_unknown());
    EXPECT_EQ(interval_end::of(INF), interval_end::unbounded_above());
    EXPECT_EQ(interval_end::of(-INF), interval_end::unbounded_below());
}

// 1/x and ge * x of an interval as the likelihood analysis forms d0 and the estimated ge from the
// total rate: an unbounded end becomes 0 and 0 unbounded, an unknown end stays unknown on its side.
TEST(Interval, ReciprocalAndScaledKeepTheMeaningOfEachEnd) {
    // 1/x falls as x grows, so the ends trade places: [0.5, 4] gives [1/4, 1/0.5] = [0.25, 2], and
    // an unknown lower end of the total makes the upper end of d0 unknown.
    const struct {
        interval total;
        interval d0;
        interval twice;
    } cases[] = {
        {interval::of(0.5, 4), interval::of(0.25, 2), interval::of(1, 8)},
        {interval::of(0, 4), interval::of(0.25, INF), interval::of(0, 8)},
        {interval::of(2, INF), interval::of(0, 0.5), interval::of(4, INF)},
        {interval::of(NaN, 4), interval::of(0.25, NaN), interval::of(NaN, 8)},
        {interval::of(2, NaN), interval::of(NaN, 0.5), interval::of(4, NaN)},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(reciprocal(c.total), c.d0);
        EXPECT_EQ(scaled(c.total, 2), c.twice);
    }
}

TEST(Interval, ContainsIsFalseWhereAnEndIsUnknown) {
    EXPECT_TRUE(interval::of(0, INF).contains(1e300));
    EXPECT_TRUE(interval::of(0.5, 1).contains(0.5));
    EXPECT_FALSE(interval::of(0.5, 1).contains(1.5));
    // 0.5 is below the upper end, but the unknown lower end might lie above it, so membership
    // cannot be claimed.
    EXPECT_FALSE(interval::of(NaN, 1).contains(0.5));
    EXPECT_FALSE(interval::of(NaN, 1).known());
    EXPECT_TRUE(interval::of(0, INF).known());
    EXPECT_FALSE(interval::of(0, INF).finite());
}

} // namespace
} // namespace mutfreq
