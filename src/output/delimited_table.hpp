// A result table (results/result_table.hpp) as TSV or CSV: the header of its column names, then
// one line per row, each cell as cell_text writes it, escaped for the format (writers.hpp,
// write_delimited_row). The one rendering of every table view a command's delimited output is.
#pragma once

#include <string>

#include "output/format.hpp"
#include "results/result_table.hpp"

namespace mutfreq {

// format: tsv or csv.
std::string delimited_table(const result_table &table, output_format format);

} // namespace mutfreq
