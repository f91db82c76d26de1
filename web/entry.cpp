// The entry point of the page's WebAssembly module. The page runs one command of the command line
// at a time (`analyse`, `compare` or `plan`, with the same options and the same outputs) through
// emscripten's callMain: the files it was given lie in the module's in-memory file system, and the
// outputs are written there (--output FORMAT:FILE for every format of one run, and --report), for
// the page to read back. Every rule is the command line's own; this file only refuses what a page
// cannot do.
#include <sys/stat.h>

#include <cstdio>
#include <string_view>

#include "app/command_line.hpp"
#include "app/run_command.hpp"

int main(int argc, char **argv) {
    if (argc <= 1) {
        // The classic program would wait for a dialogue on standard input, which a page has not.
        std::fputs("mutfreq: the page runs analyse, compare or plan\n", stderr);
        return mutfreq::EXIT_USAGE;
    }
    // The module is built without threads: every pool runs on the calling thread, which is what
    // the command line's default of one thread per processor gives here (one processor).
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--threads" || argument.starts_with("--threads=")) {
            std::fputs("mutfreq: --threads: the page runs on one thread\n", stderr);
            return mutfreq::EXIT_USAGE;
        }
    }
    // emscripten's file system starts with a mask of 0777, which would give the output files no
    // permission at all; a process on a desktop system starts with 022.
    umask(022);
    return mutfreq::run_command_line(argc, argv);
}
