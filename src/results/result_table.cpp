/*
 * Renders typed cells as text and finds a table by name; cell_text chooses the form by the cell's
 * kind and leaves doubles to shortest_decimal.
 */
#include "results/result_table.hpp"

#include <charconv>

namespace mutfreq {

std::string shortest_decimal(double value) {
    char text[32];
    // to_chars writes no terminating null, so the string is built from the end pointer; the
    // longest shortest form of a double, 24 characters, fits.
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

std::string shortest_decimal(const std::optional<double> &value) {
    return value ? shortest_decimal(*value) : "NA";
}

std::string cell_text(const result_cell &cell) {
    switch (cell.kind) {
    case result_cell::type::na:
        return "NA";
    case result_cell::type::number:
        return shortest_decimal(cell.number);
    case result_cell::type::integer:
        return std::to_string(cell.integer);
    case result_cell::type::text:
        return cell.text;
    case result_cell::type::boolean:
        return cell.boolean ? "yes" : "no";
    case result_cell::type::end:
        // Handled first because to_chars would write "inf".
        if (std::isinf(cell.number)) {
            return cell.number > 0 ? "Inf" : "-Inf";
        }
        return shortest_decimal(cell.number);
    }
    return "NA";
}

const result_table *find_table(const std::vector<result_table> &tables, const std::string &name) {
    for (const result_table &table : tables) {
        if (table.name == name) {
            // Points into the caller's vector, so it lasts only while that vector is unchanged.
            return &table;
        }
    }
    return nullptr;
}

} // namespace mutfreq
