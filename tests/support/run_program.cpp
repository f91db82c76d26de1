#include "support/run_program.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace mutfreq::test {

outcome run_mutfreq(const std::string &input, long clock_reading) {
    const std::string reading = std::to_string(clock_reading);
    return run_in_child(
        [&reading] {
            setenv("MUTFREQ_TEST_CLOCK", reading.c_str(), 1);
            setenv("LD_PRELOAD", CLOCK_STUB, 1);
            // The sanitizer runtime must otherwise come first among the preloaded libraries.
            setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
            execl(MUTFREQ_EXE, MUTFREQ_EXE, static_cast<char *>(nullptr));
            _exit(127);
        },
        input);
}

std::string read_test_file(const std::string &name) {
    std::ifstream file(std::string(TEST_DATA_DIR) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

} // namespace mutfreq::test
