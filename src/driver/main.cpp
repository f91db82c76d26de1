#include "cli/run_command.hpp"

// With no arguments the classic program; with arguments the command line.
int main(int argc, char **argv) {
    return mutfreq::run_command_line(argc, argv);
}
