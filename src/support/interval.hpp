// An interval of a quantity whose ends say what they are. Every interval the program computes (the
// likelihood intervals of inference/, the classic bootstrap intervals, the binomial intervals of
// the report, the plan's simulated intervals) is one of these, from where it is computed to every
// writer and the report.
//
// An end is one of three things:
//   - a number;
//   - unbounded: the data put no bound on that side (a likelihood interval whose profile deviance
//     stays below its critical value out to the edge of the parameter space, such as the upper end
//     of the rate of an allele seen in every well); it keeps the side it stands for, so that it
//     compares as -infinity below and +infinity above;
//   - unknown: the end was not computed (a solve that failed, a figure without a finite value); a
//     warning beside the results says why, and no writer shows a number for it.
// The writers show them as a number, as Inf, "unbounded", null or an open end, and as NA, null or
// a dash.
#pragma once

#include <cmath>
#include <limits>
#include <optional>

namespace mutfreq {

class interval_end {
public:
    enum class kind : unsigned char { number, unbounded, unknown };

    // Unknown until set.
    constexpr interval_end() = default;

    // A finite x is a number; an infinity is unbounded on its side; a NaN is unknown. This is the
    // one place where the floating-point results of a solve are read as ends.
    static interval_end of(double x) {
        if (std::isnan(x)) {
            return {};
        }
        return interval_end(x, std::isinf(x) ? kind::unbounded : kind::number);
    }
    static constexpr interval_end unbounded_above() {
        return interval_end(std::numeric_limits<double>::infinity(), kind::unbounded);
    }
    static constexpr interval_end unbounded_below() {
        return interval_end(-std::numeric_limits<double>::infinity(), kind::unbounded);
    }
    static constexpr interval_end unknown() { return {}; }

    constexpr kind what() const { return what_; }
    constexpr bool is_number() const { return what_ == kind::number; }
    constexpr bool is_unbounded() const { return what_ == kind::unbounded; }
    constexpr bool is_unknown() const { return what_ == kind::unknown; }

    // The number, where the end is one.
    constexpr std::optional<double> number() const {
        return is_number() ? std::optional<double>(value_) : std::nullopt;
    }
    // The end on the extended real line, for comparisons and arithmetic: the number, -infinity or
    // +infinity where unbounded below or above, NaN where unknown (so that every comparison with
    // it is false).
    constexpr double extended() const {
        return is_unknown() ? std::numeric_limits<double>::quiet_NaN() : value_;
    }

    friend constexpr bool operator==(const interval_end &, const interval_end &) = default;

private:
    constexpr interval_end(double value, kind what) : value_(value), what_(what) {}

    double value_ = 0;
    kind what_ = kind::unknown;
};

struct interval {
    interval_end lower;
    interval_end upper;

    // From two floating-point ends, each read as interval_end::of reads it.
    static interval of(double lower, double upper) {
        return {interval_end::of(lower), interval_end::of(upper)};
    }

    // Both ends computed (each a number or unbounded): the interval can be shown and drawn.
    constexpr bool known() const { return !lower.is_unknown() && !upper.is_unknown(); }
    // Both ends numbers.
    constexpr bool finite() const { return lower.is_number() && upper.is_number(); }
    // x lies within the closed interval; false where an end is unknown.
    constexpr bool contains(double x) const {
        return lower.extended() <= x && x <= upper.extended();
    }

    friend constexpr bool operator==(const interval &, const interval &) = default;
};

// The interval of 1/x for x > 0 in `i`: the ends swap sides, 1/0 is unbounded above and an
// unbounded upper end gives the lower end 0.
inline interval reciprocal(const interval &i) {
    const auto flip = [](const interval_end &end) {
        if (end.is_unknown()) {
            return end;
        }
        const double x = end.extended();
        return x == 0 ? interval_end::unbounded_above() : interval_end::of(1 / x);
    };
    return {flip(i.upper), flip(i.lower)};
}

// The interval of factor * x for x in `i`, factor > 0 and finite.
inline interval scaled(const interval &i, double factor) {
    const auto scale = [&](const interval_end &end) {
        return end.is_number() ? interval_end::of(factor * end.extended()) : end;
    };
    return {scale(i.lower), scale(i.upper)};
}

} // namespace mutfreq
