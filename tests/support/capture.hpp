// Runs a piece of code in a child process and collects what it printed and how it ended, so that
// routines that end the process (every fatal condition) can be tested for their exact output and
// exit code.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace mutfreq::test {

struct outcome {
    std::string output; // everything the child wrote to standard output
    int exit_code;      // the child's exit code, or -signal if it was killed by one
};

// Runs body in a forked child with standard input taken from `input` and standard output captured.
// A body that returns ends the child with exit code 0.
outcome run_in_child(const std::function<void()> &body, const std::string &input = "");

// Process-wide state that a test can no longer find untouched in its own process (the solvers'
// state, say) is reached by running `call` in a fresh image of the test binary. A test file
// registers the call at static initialisation:
//   const bool registered = call_when_fresh("name", [] { ... });
// which runs it (and ends the image) only in an image started by run_fresh("name"), before any test
// has run. `call` must end the process; an image whose call returns exits with code 99.
bool call_when_fresh(const char *name, void (*call)());
outcome run_fresh(const char *name);

// The lines of a text, without their line ends.
std::vector<std::string> lines_of(const std::string &text);

} // namespace mutfreq::test
