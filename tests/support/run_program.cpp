/*
 * Starts the built mutfreq executable in a forked child with the clock stub preloaded, and hands
 * back its output, error text and exit code; a few helpers read and write the files that tests
 * use. The plain run goes through run_in_child, while the runs with arguments or at a terminal
 * fork here and collect output in temporary files. The environment is changed in the child alone,
 * so the test process keeps its own.
 */
#include "support/run_program.hpp"

#include <pty.h>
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
            // Reached only when execl fails, since a successful exec does not return; 127 is the
            // shell's code for a command not found.
            _exit(127);
        },
        input);
}

namespace {

std::string read_stream(std::FILE *file) {
    // The child wrote through a descriptor that shares this file's offset, so the offset stands at
    // the end of the output until it is rewound.
    std::rewind(file);
    std::string text;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        text.append(buffer, n);
    }
    std::fclose(file);
    return text;
}

} // namespace

program_run run_mutfreq_args(const std::vector<std::string> &arguments, const std::string &input,
                             long clock_reading, const std::string &directory) {
    std::FILE *in = std::tmpfile();
    std::FILE *out = std::tmpfile();
    std::FILE *err = std::tmpfile();
    std::fwrite(input.data(), 1, input.size(), in);
    std::fflush(in);
    // The child inherits this offset and would otherwise meet the end of the input at once.
    std::rewind(in);
    std::fflush(nullptr);
    const std::string reading = std::to_string(clock_reading);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fileno(in), STDIN_FILENO);
        dup2(fileno(out), STDOUT_FILENO);
        dup2(fileno(err), STDERR_FILENO);
        if (!directory.empty() && chdir(directory.c_str()) != 0) {
            // Kept apart from the 127 of a failed exec, so a test can tell a bad directory from a
            // missing executable.
            _exit(126);
        }
        setenv("MUTFREQ_TEST_CLOCK", reading.c_str(), 1);
        setenv("LD_PRELOAD", CLOCK_STUB, 1);
        setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
        // The pointers refer to the strings in arguments, which stay alive in the child's copy of
        // memory until execv replaces it. execv needs the closing null.
        std::vector<char *> argv;
        argv.push_back(const_cast<char *>(MUTFREQ_EXE));
        for (const std::string &argument : arguments) {
            argv.push_back(const_cast<char *>(argument.c_str()));
        }
        argv.push_back(nullptr);
        execv(MUTFREQ_EXE, argv.data());
        _exit(127);
    }
    std::fclose(in);
    int status = 0;
    // Waiting before reading cannot deadlock, because the output goes to files, which do not fill
    // up as a pipe does.
    waitpid(pid, &status, 0);
    program_run run;
    run.out = read_stream(out);
    run.err = read_stream(err);
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    return run;
}

// A run that outlives this is hanging; the alarm ends it.
constexpr unsigned HANG_SECONDS = 60;

outcome run_mutfreq_at_terminal(const std::string &typed, long clock_reading) {
    int controller = -1;
    int terminal = -1;
    if (openpty(&controller, &terminal, nullptr, nullptr, nullptr) != 0) {
        // An exit code of -1 could also mean signal 1, so the error text is what identifies this
        // case.
        return {"", -1, "openpty failed"};
    }
    std::FILE *out = std::tmpfile();
    std::FILE *err = std::tmpfile();
    const std::string reading = std::to_string(clock_reading);
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        close(controller);
        dup2(terminal, STDIN_FILENO);
        dup2(fileno(out), STDOUT_FILENO);
        dup2(fileno(err), STDERR_FILENO);
        close(terminal);
        setenv("MUTFREQ_TEST_CLOCK", reading.c_str(), 1);
        setenv("LD_PRELOAD", CLOCK_STUB, 1);
        setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
        // A pending alarm survives exec, so it goes on counting in mutfreq, whose default action
        // on SIGALRM is to end.
        alarm(HANG_SECONDS);
        execl(MUTFREQ_EXE, MUTFREQ_EXE, static_cast<char *>(nullptr));
        _exit(127);
    }
    close(terminal);
    // A line typed at the terminal reaches the program when its line end is entered.
    const bool typed_all =
        write(controller, typed.data(), typed.size()) == static_cast<ssize_t>(typed.size());
    int status = 0;
    waitpid(pid, &status, 0);
    // Closed only after the child has ended: closing the controller hangs up the terminal, and
    // input not yet read could be lost.
    close(controller);
    outcome run{read_stream(out), WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status),
                read_stream(err)};
    if (!typed_all) {
        run.errors += "(the input could not be typed at the terminal)";
    }
    return run;
}

// A name that cannot be opened gives an empty text, not an error.
std::string read_test_file(const std::string &name) {
    std::ifstream file(std::string(TEST_DATA_DIR) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string temporary_directory(const std::string &name) {
    std::string pattern = "/tmp/mutfreq_" + name + "_XXXXXX";
    // mkdtemp replaces the X's in place, so pattern must be a modifiable string. The caller owns
    // the folder; nothing here removes it.
    const char *made = mkdtemp(pattern.data());
    return made == nullptr ? std::string("/tmp") : std::string(made);
}

std::string file_contents(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_file(const std::string &path, const std::string &bytes) {
    // The temporary stream is closed at the end of the statement, so a program started next finds
    // the bytes written. Earlier contents are replaced.
    std::ofstream(path, std::ios::binary) << bytes;
}

} // namespace mutfreq::test
