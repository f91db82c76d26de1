/*
 * Turns a result table into delimited text, passing the column names and then each row's cell
 * texts through one row writer, so header and data share separator and escaping.
 */
#include "output/delimited_table.hpp"

#include <vector>

#include "output/writers.hpp"

namespace mutfreq {

std::string delimited_table(const result_table &table, output_format format) {
    // Anything but tsv gets a comma.
    const char separator = format == output_format::tsv ? '\t' : ',';
    std::string out;
    write_delimited_row(out, table.columns, separator);
    std::vector<std::string> fields;
    for (const std::vector<result_cell> &row : table.rows) {
        fields.clear();
        for (const result_cell &cell : row) {
            fields.push_back(cell_text(cell));
        }
        write_delimited_row(out, fields, separator);
    }
    return out;
}

} // namespace mutfreq
