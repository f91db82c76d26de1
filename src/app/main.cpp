#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <new>
#include <string>

#include "app/run_command.hpp"
#include "io/output_file.hpp"

namespace {

void print_fatal(const std::string &message) {
    const std::string line = "mutfreq: " + message + "\n";
    if (write(STDERR_FILENO, line.data(), line.size()) < 0) {
        // Nothing more can be said.
    }
}

} // namespace

// With no arguments the classic program; with arguments the command line. This is the one place
// where a failure nobody expected becomes a message: running out of memory or any other exception
// ends the process with one line on stderr and exit code 1, never an abort. Standard output is
// checked when the process ends, whichever way it ends normally.
int main(int argc, char **argv) {
    std::atexit(mutfreq::close_stdout);
    try {
        return mutfreq::run_command_line(argc, argv);
    } catch (const std::bad_alloc &) {
        print_fatal("out of memory");
    } catch (const std::exception &error) {
        print_fatal(error.what());
    } catch (...) {
        print_fatal("an unexpected error ended the run");
    }
    return 1;
}
