// The files a command writes (-o, --report, ...), committed together and only when the whole run
// has succeeded.
//
// What a path names decides how it is written:
//   - a regular file, or nothing yet: replaced atomically. The text goes to a temporary file in the
//     same folder (a short name, `.mfXXXXXX`, so that any legal target name works), is fsync'ed,
//     given the permission bits (and, where allowed, the owner) of the file it replaces, and
//     renamed over the target; the folder is then fsync'ed. A hard link to the old file keeps the
//     old contents, as with any atomic replacement.
//   - a symbolic link: followed (link by link, to a target that may not exist yet), and its final
//     target replaced as above; the link itself stays.
//   - anything else (a character device, a FIFO, a socket) and every name that goes through
//     /proc (/dev/stdout, /dev/fd/N, /proc/self/fd/N): opened and written in place, never renamed
//     over; a name of this process's own standard output is written on standard output itself.
//
// Paths are checked before any work is done (prepare_output), and a run stages every output before
// committing any: temporary files are written first; the commit then writes the in-place targets,
// renames the temporary files over their targets, and writes standard output last, so that
// nothing reaches standard output unless every file was committed. A failure before the renames
// removes every temporary file and leaves every target as it was; so does a terminating signal
// (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ) at any
// moment before them: a handler removes the temporary files and ends the process by the same
// signal. These signals are blocked from the first rename to the last, so that one sent meanwhile
// ends the process with every file new: a signal leaves all files old or all new. SIGPIPE is
// ignored while the in-place targets are written: a FIFO whose reader left is a failure of that
// target (EPIPE), one line and status 1. Only a rename that fails midway (the folder changed
// under the run) or SIGKILL can leave some targets new and others old.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "support/outcome.hpp"

namespace mutfreq {

struct output_target {
    std::string path;       // as given
    std::string resolved;   // symbolic links followed: the file replaced (unused when in_place)
    bool in_place = false;  // not a regular file: opened and written directly
    bool to_stdout = false; // the same file as this process's standard output
    bool exists = false;
    dev_t device = 0; // of the existing file
    ino_t inode = 0;
    std::string identity; // for a file not there yet: the canonical folder and the name
};

// Resolves `path` and checks that it can be written: not a folder; for a file replaced by rename,
// its folder exists and is writable. Refuses with the problem, a sentence naming the path.
outcome<output_target> prepare_output(const std::string &path);

// Whether two targets are one file, or a target is the file named by `input` (an input name; "-"
// is standard input and names no file).
bool same_output(const output_target &a, const output_target &b);
bool output_names_input(const output_target &target, const std::string &input);

// Checks the outputs of a run before it starts: each target as prepare_output does, then that no
// two name the same file and none names an input. The targets are in the order of `named_paths`,
// "" and "-" left out; where they are refused, `usage` tells a usage error (two names for one
// file, an output naming an input: exit 2) from a file that cannot be written (exit 1).
struct output_check {
    outcome<std::vector<output_target>> targets;
    bool usage = false;
};
output_check check_outputs(const std::vector<std::pair<std::string, std::string>> &named_paths,
                           const std::vector<std::string> &inputs);

// The outputs of one run. stage() the texts, then commit(): nothing reaches a target before
// commit, and a transaction destroyed without a commit removes what it staged.
class output_transaction {
public:
    output_transaction();
    ~output_transaction();
    output_transaction(const output_transaction &) = delete;
    output_transaction &operator=(const output_transaction &) = delete;

    // A regular target: its temporary file is written and fsync'ed now. Refused: the problem.
    outcome<void> stage(const output_target &target, std::string text);
    // Standard output, written at commit before the renames (texts staged twice are joined).
    void stage_stdout(std::string text);
    // Writes the in-place targets, renames the temporary files over their targets, then writes
    // standard output. Refused: the problem; on a problem before the renames no target changed,
    // and on any problem nothing was written to standard output by the commit (unless standard
    // output itself failed, after every file was committed).
    outcome<void> commit();

private:
    struct staged;
    std::vector<std::unique_ptr<staged>> files_;
    std::string stdout_text_;
    bool has_stdout_ = false;
    void remove_temporaries();
};

// Called by commit after each rename, with the target's path as given, while the signals are
// blocked: a seam for tests that send a signal in the middle of a commit. nullptr: none.
using commit_hook = void (*)(const std::string &path);
void set_commit_hook(commit_hook hook);

// Writes all of `text` to `fd`, through short writes and interruptions; false with errno set.
bool write_all(int fd, const std::string &text);

// Flushes and closes standard output as coreutils' close_stdout does: a write error, or one kept
// by the stream, is reported on stderr ("mutfreq: cannot write the output: REASON") and ends the
// process with exit code 1; a closed standard output on which nothing was written, and a broken
// pipe, stay silent. Registered with atexit by main.
void close_stdout();

} // namespace mutfreq
