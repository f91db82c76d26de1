// Whole-program runs of the built mutfreq executable, with the process clock pinned by a preloaded
// stub so that the bootstrap is reproducible.
#pragma once

#include <string>
#include <vector>

#include "support/capture.hpp"

namespace mutfreq::test {

// Runs mutfreq with `input` on standard input and clock() returning `clock_reading`.
outcome run_mutfreq(const std::string &input, long clock_reading = 0);

// Runs mutfreq without arguments as run_mutfreq does, but with a pseudo-terminal as its standard
// input at which `typed` is entered (a line reaches the program with its line end); a run that
// takes longer than a minute is ended by SIGALRM.
outcome run_mutfreq_at_terminal(const std::string &typed, long clock_reading = 0);

// Contents of a file under tests/data.
std::string read_test_file(const std::string &name);

// A fresh folder for a test's files, /tmp/mutfreq_NAME_XXXXXX ("/tmp" where none can be made).
std::string temporary_directory(const std::string &name);

// The bytes of a file ("" where it cannot be read), and a file written with `bytes`.
std::string file_contents(const std::string &path);
void write_file(const std::string &path, const std::string &bytes);

} // namespace mutfreq::test

namespace mutfreq::test {

struct program_run {
    std::string out;
    std::string err;
    int exit_code; // or -signal
};

// Runs mutfreq with the arguments (argv[1] on), `input` on standard input, clock() returning
// `clock_reading`, and the working directory `directory` (empty: unchanged).
program_run run_mutfreq_args(const std::vector<std::string> &arguments,
                             const std::string &input = "", long clock_reading = 0,
                             const std::string &directory = "");

} // namespace mutfreq::test
