// The limits every front end and library of mutfreq shares: how large a data set may be, and how
// large an input file and its lines may be. (The ranges of the command line's options are in
// commands/command_options.hpp.)
// Each limit is named once here and every check uses the name; the messages that state a limit
// print it from the constant.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mutfreq {

// The capacity of the classic analysis' real tables, for runs and for kept alleles alike (the
// historical program's fixed arrays; its regression outputs are computed at this size).
inline constexpr int TABLE_DIM = 50;

// The most runs a data set may have: every run is a column of the real tables.
inline constexpr std::int32_t MAX_RUNS = TABLE_DIM;

// The most alleles an analysis keeps (seen in some well, or a progenitor): every kept allele is a
// row of the real tables.
inline constexpr std::int32_t MAX_KEPT_ALLELES = TABLE_DIM;

// Alleles entered for one subject, kept or not: a subject keeps at most MAX_KEPT_ALLELES, and a
// sheet with a column for every size a marker can take has a few hundred. More is not a data set.
inline constexpr std::size_t MAX_ENTERED_ALLELES = 1000;

// Ten thousand wells in a run (over a hundred 96-well plates) is beyond any experiment on one
// subject; the plan draws wells one by one, so a larger number would also make every simulated
// data set slow. It bounds the plan's search for the wells a target needs as well.
inline constexpr std::int32_t MAX_WELLS = 10000;

// No spreadsheet program writes more than 16384 columns; a longer header is not a table.
inline constexpr std::size_t MAX_COLUMNS = 16384;

// The limits of an input: a line longer than this is not a table row (a full-capacity batch
// record is about 20 KB on one line), and a file larger than this is not a table of counts (a
// long table of a thousand subjects of 50 runs by 50 alleles is about 100 MB).
inline constexpr std::size_t MAX_LINE_BYTES = std::size_t{1} << 20;
inline constexpr std::size_t MAX_FILE_BYTES = std::size_t{256} << 20;

} // namespace mutfreq
