// The main() of a fuzzing driver, included at the end of a driver that defines
// `int read_one(std::string_view input, bool print)`: one input, printing its problems and
// returning its exit status.
//
// Built by afl-clang-fast: AFL++'s persistent mode, many inputs per process through shared memory;
// the readers keep no state between calls, so each input is read as by a fresh process. Built
// otherwise: one input from standard input, as a crash or a hang is replayed.
#pragma once

#include <cstddef>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>

#ifdef __AFL_FUZZ_TESTCASE_LEN
#include <unistd.h> // read(), which AFL++'s macros call

__AFL_FUZZ_INIT();

int main() {
    __AFL_INIT();
    const unsigned char *buffer = __AFL_FUZZ_TESTCASE_BUF;
    // Inputs per process before AFL++ starts a fresh one.
    while (__AFL_LOOP(10000)) {
        const auto length = static_cast<std::size_t>(__AFL_FUZZ_TESTCASE_LEN);
        read_one(std::string_view(reinterpret_cast<const char *>(buffer), length), false);
    }
    return 0;
}
#else
int main() {
    std::ios::sync_with_stdio(false);
    const std::string input(std::istreambuf_iterator<char>(std::cin), {});
    return read_one(input, true);
}
#endif
