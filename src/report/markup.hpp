// Text and numbers as they go into the report's HTML and SVG.
//
// Text taken from the input is escaped so that it can only ever be character data: the five
// characters that delimit markup become character references, and bytes that are not well-formed
// UTF-8 or are control characters (which neither XML 1.0 nor HTML accept in a document) become
// U+FFFD. The result is safe inside element content and inside quoted attribute values, in the HTML
// body and in inline SVG alike, and it parses the same way as HTML and as XML.
//
// Numbers are written with std::to_chars, which ignores the locale, with a bounded number of
// digits. Nothing here accepts a non-finite number for a coordinate: callers leave such values out.
#pragma once

#include <string>
#include <string_view>

namespace mutfreq {

// Appends `text` escaped for HTML and SVG character data and attribute values.
void append_escaped(std::string &out, std::string_view text);
std::string escaped(std::string_view text);

// The first `max_chars` characters of `text` (UTF-8), with an ellipsis where it was cut; the cut
// never splits a character. Not escaped.
std::string shortened(std::string_view text, std::size_t max_chars);

// Appends a coordinate or length for an SVG attribute: at most two decimals, trailing zeros
// dropped, "-0" written as "0", clamped to +-1e6 (far outside any view box, so the clamp never
// changes a drawing). `value` must be finite.
void append_coordinate(std::string &out, double value);

// A number for a table or a label, `digits` significant digits in fixed notation where that takes
// at most 6 leading zeros after the point, scientific otherwise; "—" where the value is not finite.
std::string format_number(double value, int digits = 4);

// A p-value: 2 significant digits, "< 0.0001" below that, "—" where not finite.
std::string format_p(double p);

// A tick label: the shortest decimal that reads back as `value` rounded to 6 significant digits.
std::string format_tick(double value);

} // namespace mutfreq
