// What the whole-program benchmarks share: running the built mutfreq as a child process, and the
// median of a set of timings (the machine's speed drifts, so every figure is a median of passes
// measured side by side).
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace mutfreq::bench {

// Runs `program` (the built mutfreq by default) with the arguments, standard input from input_path
// (nullptr: the caller's), standard output, and standard error too where discard_errors, to
// /dev/null. Returns its exit code, or -1 where it did not end normally.
inline int exit_code_of(const std::vector<std::string> &arguments, const char *input_path,
                        const char *program = MUTFREQ_PROGRAM, bool discard_errors = false) {
    const pid_t child = fork();
    if (child == 0) {
        const int out = open("/dev/null", O_WRONLY);
        if (out < 0 || dup2(out, STDOUT_FILENO) < 0 ||
            (discard_errors && dup2(out, STDERR_FILENO) < 0)) {
            _exit(126);
        }
        if (input_path != nullptr) {
            const int in = open(input_path, O_RDONLY);
            if (in < 0 || dup2(in, STDIN_FILENO) < 0) {
                _exit(126);
            }
        }
        std::vector<char *> argv = {const_cast<char *>(program)};
        for (const std::string &argument : arguments) {
            argv.push_back(const_cast<char *>(argument.c_str()));
        }
        argv.push_back(nullptr);
        execv(program, argv.data());
        _exit(127);
    }
    int status = 0;
    if (child <= 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

// The same, true when it ends with exit code 0.
inline bool run_mutfreq(const std::vector<std::string> &arguments, const char *input_path,
                        const char *program = MUTFREQ_PROGRAM) {
    return exit_code_of(arguments, input_path, program) == 0;
}

inline double median_of(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

} // namespace mutfreq::bench
