// What every subcommand of the command line shares: the defaults and limits of its options, the
// names --delimiter takes, and the exit codes.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "output/format.hpp"

namespace CLI {
class App;
class Option;
class Validator;
} // namespace CLI

namespace mutfreq {

// The names --delimiter takes: auto (0: detected per file), comma, tab, semicolon, or the
// character itself. False for any other name.
bool delimiter_from_name(const std::string &name, char &delimiter);

// The check of --delimiter, naming the delimiters in words.
CLI::Validator delimiter_check();

// The seed when --seed is not given, so that the same input always gives the same output. Any
// 32-bit value is a valid seed of the uniform generator; this one is also the clock reading of a
// recorded regression output of the classic program.
inline constexpr std::int32_t DEFAULT_SEED = 12345;

// The classic program's number of bootstrap replicates.
inline constexpr int DEFAULT_REPLICATES = 1000;

// A million replicates of the largest data set take hours on one core; more is surely a typing
// error.
inline constexpr int MAX_REPLICATES = 1000000;

// More threads than this gives no speed on any machine this runs on.
inline constexpr int MAX_THREADS = 1024;

// Exit codes of the command line.
inline constexpr int EXIT_DONE = 0;
inline constexpr int EXIT_BAD_DATA = 1; // input refused, an analysis failed, a file unusable
inline constexpr int EXIT_USAGE = 2;

// Adds --format to a subcommand: the formats `offered`, named in that order in the help and in the
// message for any other name; `format` keeps its value when the option is not given.
CLI::Option *add_format_option(CLI::App &command, output_format &format,
                               std::initializer_list<output_format> offered,
                               const std::string &description);

} // namespace mutfreq
