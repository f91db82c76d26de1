// The front end of the command line: parses the arguments and runs the command they name, or the
// classic program without arguments. The one place of the command line that prints a failure and
// picks the exit code: every failure (support/failure.hpp) of parsing or of a command ends here.
#pragma once

namespace mutfreq {

// argc <= 1 runs the classic program. Returns the exit code.
int run_command_line(int argc, const char *const *argv);

} // namespace mutfreq
