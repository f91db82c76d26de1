// A generic table view of results: named tables of typed cells, one row per subject, allele, run,
// lineage or finding. Every consumer reads the same tables: the TSV and CSV writers render them
// (cell_text), the R package turns them into data frames, a test compares them with the typed
// result. A table's columns are declared once, as a list of column<Row> (a name and the cell it
// gives each row), so that the header and every row come from the same declaration.
//
// A cell is NA (a figure that has no value: a warning says why), a number, an integer, a text, a
// yes/no, or an interval end (a number, or +-infinity where nothing bounds that side; an end that
// is not known is NA).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "support/interval.hpp"

namespace mutfreq {

struct result_cell {
    enum class type : unsigned char { na, number, integer, text, boolean, end };
    type kind = type::na;
    double number = 0; // type::number and type::end (+-infinity: an end nothing bounds)
    std::int64_t integer = 0;
    bool boolean = false;
    std::string text;

    static result_cell na() { return {}; }
    static result_cell of(double value) { return {type::number, value, 0, false, {}}; }
    static result_cell of(const std::optional<double> &value) { return value ? of(*value) : na(); }
    static result_cell of_integer(std::int64_t value) {
        return {type::integer, 0, value, false, {}};
    }
    static result_cell of_text(std::string value) {
        return {type::text, 0, 0, false, std::move(value)};
    }
    static result_cell of_bool(bool value) { return {type::boolean, 0, 0, value, {}}; }
    // An interval end: NA where it is not known.
    static result_cell of_end(const interval_end &end) {
        return end.is_unknown() ? na() : result_cell{type::end, end.extended(), 0, false, {}};
    }

    bool is_na() const { return kind == type::na; }
};

struct result_table {
    std::string name;
    std::vector<std::string> columns;
    std::vector<std::vector<result_cell>> rows; // each as long as columns
};

// A column of a table of Row: its name and the cell it gives a row.
template <typename Row> struct column {
    const char *name;
    result_cell (*cell)(const Row &);
};

template <typename Row>
void add_column_names(std::vector<std::string> &names, std::span<const column<Row>> columns) {
    for (const column<Row> &c : columns) {
        names.emplace_back(c.name);
    }
}

template <typename Row>
void add_cells(std::vector<result_cell> &cells, const Row &row,
               std::span<const column<Row>> columns) {
    for (const column<Row> &c : columns) {
        cells.push_back(c.cell(row));
    }
}

// A cell as the TSV and CSV formats write it (before escaping): NA; the shortest decimal that
// reads back to the same double; an integer; the text; yes or no; an end as a number, Inf or
// -Inf.
std::string cell_text(const result_cell &cell);

// Shortest decimal that reads back to the same double; an empty figure is NA.
std::string shortest_decimal(double value);
std::string shortest_decimal(const std::optional<double> &value);

// The table of that name among `tables`, or null.
const result_table *find_table(const std::vector<result_table> &tables, const std::string &name);

} // namespace mutfreq
