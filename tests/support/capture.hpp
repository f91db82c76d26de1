// Runs a piece of code in a child process and collects what it printed and how it ended, so that
// the parts of the classic program that end the process (its refusals, its exit codes) can be
// tested for their exact output and exit code.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace mutfreq::test {

struct outcome {
    std::string output; // everything the child wrote to standard output
    int exit_code;      // the child's exit code, or -signal if it was killed by one
    std::string errors; // everything the child wrote to standard error
};

// Runs body in a forked child with standard input taken from `input` and standard output and
// standard error captured.
// A body that returns ends the child with exit code 0.
outcome run_in_child(const std::function<void()> &body, const std::string &input = "");

// The lines of a text, without their line ends.
std::vector<std::string> lines_of(const std::string &text);

// The fields of one line of a delimited table (no quoting), without a line end: a separator at the
// end gives an empty last field, as it does in the table.
std::vector<std::string> fields_of(const std::string &line, char separator);

} // namespace mutfreq::test
