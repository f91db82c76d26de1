// Reading standard input the way C's formatted reading does: a number skips any white space
// (blanks, tabs, line ends, CR) and then takes the longest valid number, leaving the rest of the
// input in place; a raw character is the next byte, white space included. Standard output is
// flushed before every read, so a prompt is on the screen before the program waits for its answer.
//
// Unlike C's formatted reading, a failed read is reported and never leaves a value unset, and an
// integer outside the 32-bit range is an error.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace mutfreq {

enum class read_status { ok, end_of_input, not_a_number, out_of_range };

// Decimal integer: optional sign, then digits.
read_status read_int(std::int32_t &value);

// Real number as strtod reads it (decimal or hexadecimal, inf, infinity, nan).
read_status read_real(double &value);

// The next raw byte, or EOF.
int read_char();

// Reads a number or ends the process with exit code 1 and a message naming what was being read
// (for instance "the ge of run 2").
std::int32_t require_int(const std::string &what);
double require_real(const std::string &what);

// Reads from another stream instead of standard input, dropping anything pushed back (for tests).
void set_input_stream(std::FILE *stream);

} // namespace mutfreq
