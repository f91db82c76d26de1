/*
 * Runs a function in a forked child with its standard streams redirected, and splits captured text
 * into lines and fields. Output comes back through a pipe and errors through a temporary file. The
 * parent empties the pipe before it waits for the child, because a child blocked on a full pipe
 * would never end.
 */
#include "support/capture.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "classic/input.hpp"

namespace mutfreq::test {
namespace {

std::string read_all(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

} // namespace

outcome run_in_child(const std::function<void()> &body, const std::string &input) {
    // Text still buffered at the fork would be copied into the child and turn up in the captured
    // output; standard error is flushed before the fork for the same reason.
    std::fflush(stdout);
    std::FILE *in = std::tmpfile();
    std::fwrite(input.data(), 1, input.size(), in);
    std::rewind(in);
    // Standard error goes to a file, read once the child has ended, so that neither stream can
    // block the child while the other is being read.
    std::FILE *err = std::tmpfile();
    int out[2];
    if (pipe(out) != 0) {
        std::abort();
    }
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid == 0) {
        close(out[0]);
        dup2(out[1], STDOUT_FILENO);
        close(out[1]);
        dup2(fileno(err), STDERR_FILENO);
        dup2(fileno(in), STDIN_FILENO);
        set_input_stream(stdin);
        body();
        // _exit does not flush stdio buffers, so the output must be flushed by hand. It also keeps
        // the child from running the exit handlers inherited from the test program.
        std::fflush(stdout);
        _exit(0);
    }
    // While the parent holds a write end open, the pipe never reaches its end and read_all would
    // block for good.
    close(out[1]);
    std::fclose(in);
    outcome result{read_all(out[0]), 0, ""};
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    // The child wrote through a descriptor that shares its file offset with this one, so reading
    // would otherwise start at the end.
    std::rewind(err);
    result.errors = read_all(fileno(err));
    std::fclose(err);
    return result;
}

std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Starts with one empty field, so an empty line gives one field and "a,,b" split at commas gives
// three.
std::vector<std::string> fields_of(const std::string &line, char separator) {
    std::vector<std::string> fields(1);
    for (const char c : line) {
        if (c == separator) {
            fields.emplace_back();
        } else if (c != '\n' && c != '\r') {
            fields.back() += c;
        }
    }
    return fields;
}

} // namespace mutfreq::test
