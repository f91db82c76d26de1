// The front end of the command line: parses the arguments, and for `analyse` reads the tables,
// analyses every subject, and writes the results. The only place of the command line that prints
// to standard output or standard error and picks the exit code.
#pragma once

namespace mutfreq {

// argc <= 1 runs the classic program. Returns the exit code.
int run_command_line(int argc, const char *const *argv);

} // namespace mutfreq
