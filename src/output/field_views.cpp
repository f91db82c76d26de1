/*
 * Renders one declared field value, a variant, as JSON or as a text cell. Both public functions
 * visit the variant and choose a branch by the held type at compile time, with the small helpers
 * handling missing numbers and interval ends. The style adjusts only fractions in JSON, and signs
 * and yes/no words in text.
 */
#include "output/field_views.hpp"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <type_traits>

namespace mutfreq {
namespace {

using json = nlohmann::ordered_json;

json json_number(const std::optional<double> &value) {
    return value ? json(*value) : json(nullptr);
}

json json_pair(const interval &range) {
    return json::array({json_number(range.lower.number()), json_number(range.upper.number())});
}

// The format must consume exactly one double. The formats passed here print at most 6 significant
// digits, so 32 characters are ample.
std::string text_number(const std::optional<double> &value, const char *format) {
    if (!value || std::isnan(*value)) {
        return "NA";
    }
    char text[32];
    std::snprintf(text, sizeof text, format, *value);
    return text;
}

// Unboundedness is tested first so that it reads differently from an end that is merely not known,
// which falls through to NA.
std::string end_text(const interval_end &end) {
    return end.is_unbounded() ? std::string("unbounded") : text_number(end.number(), "%.6g");
}

} // namespace

json field_json(const field_value &value, const field_style &style) {
    return std::visit(
        [&](const auto &v) -> json {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, field_absent>) {
                return json(nullptr);
            } else if constexpr (std::is_same_v<T, std::optional<double>>) {
                // The integer 0 is written as 0, where a double zero would be written as 0.0.
                return style.fraction && v && *v == 0 ? json(0) : json_number(v);
            } else if constexpr (std::is_same_v<T, std::optional<std::int64_t>>) {
                return v ? json(*v) : json(nullptr);
            } else if constexpr (std::is_same_v<T, std::optional<interval>>) {
                return v ? json_pair(*v) : json(nullptr);
            } else if constexpr (std::is_same_v<T, inference::goodness_of_fit>) {
                json object = json::object();
                object["deviance"] = v.testable ? json(v.deviance) : json(nullptr);
                object["df"] = v.testable ? v.df : 0;
                object["p"] = v.testable ? json(v.p) : json(nullptr);
                return object;
            } else {
                // Integers, booleans, strings and count lists convert to JSON directly.
                return json(v);
            }
        },
        value);
}

std::string field_text(const field_value &value, const field_style &style) {
    return std::visit(
        [&](const auto &v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, field_absent>) {
                return std::string();
            } else if constexpr (std::is_same_v<T, std::optional<double>>) {
                return text_number(v, style.signed_text ? "%+.6g" : "%.6g");
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                return std::to_string(v);
            } else if constexpr (std::is_same_v<T, std::optional<std::int64_t>>) {
                // A missing count shows as a dash, unlike a missing double, which shows as NA.
                return v ? std::to_string(*v) : std::string("-");
            } else if constexpr (std::is_same_v<T, bool>) {
                return v ? (style.yes ? style.yes : "yes") : (style.no ? style.no : "no");
            } else if constexpr (std::is_same_v<T, std::string>) {
                return v;
            } else if constexpr (std::is_same_v<T, std::optional<interval>>) {
                return v ? end_text(v->lower) + " to " + end_text(v->upper) : std::string("NA");
            } else if constexpr (std::is_same_v<T, std::vector<std::int32_t>>) {
                std::string text;
                for (const std::int32_t count : v) {
                    // The space goes before every count but the first: 3, 0, 5 gives "3 0 5", and
                    // an empty list gives an empty cell.
                    if (!text.empty()) {
                        text += ' ';
                    }
                    text += std::to_string(count);
                }
                return text;
            } else {
                // Only the goodness of fit reaches this last branch; a new variant type without
                // these members would fail to compile here.
                if (!v.testable) {
                    return "not testable";
                }
                char text[64];
                std::snprintf(text, sizeof text, "deviance %.4g, %d df, p %.3g", v.deviance, v.df,
                              v.p);
                return text;
            }
        },
        value);
}

} // namespace mutfreq
