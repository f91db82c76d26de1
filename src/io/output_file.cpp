#include "io/output_file.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if __has_include(<linux/magic.h>)
#include <linux/magic.h>
#endif
#ifndef PROC_SUPER_MAGIC
#define PROC_SUPER_MAGIC 0x9fa0 // the f_type of Linux's proc file system
#endif

namespace mutfreq {
namespace {

// Symbolic links followed before a path is taken for a loop (the kernel's own limit).
constexpr int MAX_LINKS = 40;

std::string folder_of(const std::string &path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string &path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool on_proc(const std::string &folder) {
    struct statfs info {};
    return statfs(folder.c_str(), &info) == 0 && info.f_type == PROC_SUPER_MAGIC;
}

problem reason(const std::string &path, int error) {
    return refusal("cannot write " + path + ": " + std::strerror(error));
}

// ---- temporary files removed by a signal handler ----------------------------------------------
//
// A fixed table, so that the handler touches nothing but these bytes and unlink (both safe in a
// signal handler). Slots are filled and emptied with the signals blocked.

constexpr int TEMPORARY_SLOTS = 16;
char temporary_names[TEMPORARY_SLOTS][PATH_MAX];
volatile sig_atomic_t temporary_used[TEMPORARY_SLOTS];
bool handlers_installed = false;
// The signals whose default action ends the process without a core dump being the point: each
// removes the temporary files before the process ends, and all are held back while the renames
// of a commit run. (SIGQUIT dumps core by default; it ends the process here too, files cleaned.)
const int CLEANUP_SIGNALS[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGPIPE,
                               SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ};

commit_hook after_rename_hook = nullptr;

void remove_temporaries_on_signal(int signal_number) {
    for (int i = 0; i < TEMPORARY_SLOTS; ++i) {
        if (temporary_used[i] != 0) {
            unlink(temporary_names[i]);
            temporary_used[i] = 0;
        }
    }
    // End by the same signal, so that the parent sees what happened.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
    raise(signal_number);
}

sigset_t cleanup_set() {
    sigset_t set;
    sigemptyset(&set);
    for (const int s : CLEANUP_SIGNALS) {
        sigaddset(&set, s);
    }
    return set;
}

void install_handlers() {
    if (handlers_installed) {
        return;
    }
    handlers_installed = true;
    for (const int s : CLEANUP_SIGNALS) {
        struct sigaction old {};
        sigaction(s, nullptr, &old);
        if (old.sa_handler == SIG_IGN) {
            continue; // ignored by the parent (nohup, a background job): stays ignored
        }
        struct sigaction action {};
        action.sa_handler = remove_temporaries_on_signal;
        action.sa_mask = cleanup_set();
        sigaction(s, &action, nullptr);
    }
}

// Holds the cleanup signals back for its lifetime; one sent meanwhile is delivered at its end.
// (The commit runs on the main thread alone: every worker thread has been joined by then, so the
// mask of this thread is the process's.)
struct blocked_signals {
    sigset_t old;
    blocked_signals() {
        const sigset_t set = cleanup_set();
        pthread_sigmask(SIG_BLOCK, &set, &old);
    }
    ~blocked_signals() { pthread_sigmask(SIG_SETMASK, &old, nullptr); }
};

// SIGPIPE ignored for its lifetime, so that a write to a pipe or FIFO whose reader has left
// fails with EPIPE, reported as a failure of that target, instead of ending the process unheard.
struct ignored_sigpipe {
    struct sigaction old {};
    ignored_sigpipe() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGPIPE, &ignore, &old);
    }
    ~ignored_sigpipe() { sigaction(SIGPIPE, &old, nullptr); }
};

// Writes `text` to the in-place target, or refuses with the problem.
outcome<void> write_in_place(const output_target &target, const std::string &text) {
    int fd = STDOUT_FILENO;
    if (!target.to_stdout) {
        fd = open(target.path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    } else {
        std::fflush(stdout);
    }
    bool done = fd >= 0 && write_all(fd, text);
    const int error = errno;
    if (fd >= 0 && fd != STDOUT_FILENO) {
        done = close(fd) == 0 && done;
    }
    if (!done) {
        return reason(target.path, error);
    }
    return {};
}

} // namespace

bool write_all(int fd, const std::string &text) {
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            errno = EIO;
            return false;
        }
        written += static_cast<std::size_t>(n);
    }
    return true;
}

outcome<output_target> prepare_output(const std::string &path) {
    output_target target;
    target.path = path;
    if (path.empty()) {
        return refusal("an output file name is empty");
    }
    // Follow the links one at a time: a link into /proc (/dev/stdout, /dev/fd/N) names an open
    // file, not a place where a file could be renamed.
    std::string current = path;
    struct stat info {};
    bool exists = false;
    for (int links = 0;; ++links) {
        if (on_proc(folder_of(current))) {
            target.in_place = true;
            break;
        }
        if (lstat(current.c_str(), &info) != 0) {
            if (errno != ENOENT) {
                return reason(path, errno);
            }
            break;
        }
        if (!S_ISLNK(info.st_mode)) {
            exists = true;
            break;
        }
        if (links == MAX_LINKS) {
            return reason(path, ELOOP);
        }
        char link[PATH_MAX];
        const ssize_t length = readlink(current.c_str(), link, sizeof link - 1);
        if (length < 0) {
            return reason(path, errno);
        }
        const std::string text(link, static_cast<std::size_t>(length));
        current = text.starts_with('/') ? text : folder_of(current) + "/" + text;
    }
    target.resolved = current;

    if (target.in_place) {
        if (stat(path.c_str(), &info) != 0) {
            return reason(path, errno);
        }
        exists = true;
    }
    if (exists) {
        if (S_ISDIR(info.st_mode)) {
            return refusal("cannot write " + path + ": it is a folder");
        }
        target.exists = true;
        target.device = info.st_dev;
        target.inode = info.st_ino;
        target.in_place = target.in_place || !S_ISREG(info.st_mode);
        struct stat out {};
        target.to_stdout = target.in_place && fstat(STDOUT_FILENO, &out) == 0 &&
                           out.st_dev == info.st_dev && out.st_ino == info.st_ino;
        if (target.in_place) {
            return target;
        }
    }
    if (path.ends_with('/')) {
        return refusal("cannot write " + path + ": it names a folder");
    }
    const std::string folder = folder_of(target.resolved);
    struct stat folder_info {};
    if (stat(folder.c_str(), &folder_info) != 0) {
        return refusal("cannot write " + path + ": folder " + folder + ": " + std::strerror(errno));
    }
    if (!S_ISDIR(folder_info.st_mode)) {
        return refusal("cannot write " + path + ": " + folder + " is not a folder");
    }
    if (access(folder.c_str(), W_OK | X_OK) != 0) {
        return refusal("cannot write " + path + ": folder " + folder + ": " + std::strerror(errno));
    }
    if (!exists) {
        char canonical[PATH_MAX];
        if (realpath(folder.c_str(), canonical) == nullptr) {
            return refusal("cannot write " + path + ": folder " + folder + ": " +
                           std::strerror(errno));
        }
        target.identity = std::string(canonical) + "/" + name_of(target.resolved);
    }
    return target;
}

bool same_output(const output_target &a, const output_target &b) {
    if (a.exists || b.exists) {
        return a.exists && b.exists && a.device == b.device && a.inode == b.inode;
    }
    return a.identity == b.identity;
}

bool output_names_input(const output_target &target, const std::string &input) {
    struct stat info {};
    if (input == "-" || !target.exists || stat(input.c_str(), &info) != 0) {
        return false;
    }
    return info.st_dev == target.device && info.st_ino == target.inode;
}

output_check check_outputs(const std::vector<std::pair<std::string, std::string>> &named_paths,
                           const std::vector<std::string> &inputs) {
    std::vector<output_target> targets;
    std::vector<std::string> options;
    for (const auto &[option, path] : named_paths) {
        if (path.empty() || path == "-") {
            continue;
        }
        outcome<output_target> prepared = prepare_output(path);
        if (!prepared) {
            return {std::move(prepared).refused(), false};
        }
        output_target &target = *prepared;
        for (std::size_t i = 0; i < targets.size(); ++i) {
            if (same_output(targets[i], target)) {
                return {
                    refusal(options[i] + " and " + option + " name the same file (" + path + ")"),
                    true};
            }
        }
        for (const std::string &input : inputs) {
            if (output_names_input(target, input)) {
                return {refusal(option + " names the input file " + input +
                                "; it would be overwritten"),
                        true};
            }
        }
        targets.push_back(std::move(target));
        options.push_back(option);
    }
    return {std::move(targets), false};
}

struct output_transaction::staged {
    output_target target;
    std::string text;      // for an in-place target, written at commit
    std::string temporary; // for a replaced file
    int slot = -1;
};

output_transaction::output_transaction() = default;

output_transaction::~output_transaction() {
    remove_temporaries();
}

void output_transaction::remove_temporaries() {
    const blocked_signals blocked;
    for (const std::unique_ptr<staged> &file : files_) {
        if (file->slot >= 0) {
            unlink(file->temporary.c_str());
            temporary_used[file->slot] = 0;
            file->slot = -1;
        }
    }
}

outcome<void> output_transaction::stage(const output_target &target, std::string text) {
    auto file = std::make_unique<staged>();
    file->target = target;
    if (target.in_place) {
        file->text = std::move(text);
        files_.push_back(std::move(file));
        return {};
    }
    const std::string temporary = folder_of(target.resolved) + "/.mfXXXXXX";
    if (temporary.size() >= PATH_MAX) {
        return reason(target.path, ENAMETOOLONG);
    }
    install_handlers();
    int fd = -1;
    {
        // Created and entered in the table with the signals held, so that a signal between the two
        // cannot leave the file behind.
        const blocked_signals blocked;
        int slot = 0;
        while (slot < TEMPORARY_SLOTS && temporary_used[slot] != 0) {
            ++slot;
        }
        if (slot == TEMPORARY_SLOTS) {
            return reason(target.path, EMFILE);
        }
        std::strcpy(temporary_names[slot], temporary.c_str());
        fd = mkstemp(temporary_names[slot]);
        if (fd < 0) {
            return reason(target.path, errno);
        }
        temporary_used[slot] = 1;
        file->temporary = temporary_names[slot];
        file->slot = slot;
    }
    files_.push_back(std::move(file));
    const staged &entry = *files_.back();

    // The permission bits of the file replaced, else those a new file gets; the owner of the file
    // replaced where this process may give it (root replacing another user's file).
    mode_t mode = 0;
    struct stat old {};
    if (target.exists && stat(target.resolved.c_str(), &old) == 0) {
        mode = old.st_mode & 07777;
        if (fchown(fd, old.st_uid, old.st_gid) != 0) {
            // Not permitted: the file becomes this user's, as any new file would.
        }
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    bool done = fchmod(fd, mode) == 0 && write_all(fd, text) && fsync(fd) == 0;
    const int error = errno;
    done = close(fd) == 0 && done;
    if (!done) {
        return reason(target.path, error != 0 ? error : errno);
    }
    (void)entry;
    return {};
}

void output_transaction::stage_stdout(std::string text) {
    stdout_text_ += text;
    has_stdout_ = true;
}

outcome<void> output_transaction::commit() {
    // 1. The in-place targets other than standard output: a device or FIFO cannot be replaced
    //    atomically, so they come before any rename, and a failure here leaves every renamed
    //    target as it was. The signals stay deliverable (an open of a FIFO waits for a reader).
    {
        const ignored_sigpipe no_sigpipe;
        for (const std::unique_ptr<staged> &file : files_) {
            if (!file->target.in_place || file->target.to_stdout) {
                continue;
            }
            if (outcome<void> written = write_in_place(file->target, file->text); !written) {
                remove_temporaries();
                return written;
            }
        }
    }
    // 2. The renames, with the terminating signals held back from the first to the last: a
    //    signal sent meanwhile ends the process only once every target is new.
    std::vector<std::string> folders;
    {
        const blocked_signals blocked;
        for (const std::unique_ptr<staged> &file : files_) {
            if (file->slot < 0) {
                continue;
            }
            if (std::rename(file->temporary.c_str(), file->target.resolved.c_str()) != 0) {
                const int error = errno;
                remove_temporaries();
                return reason(file->target.path, error);
            }
            temporary_used[file->slot] = 0;
            file->slot = -1;
            folders.push_back(folder_of(file->target.resolved));
            if (after_rename_hook != nullptr) {
                after_rename_hook(file->target.path);
            }
        }
    }
    // The renames themselves reach the disk with the folders' own fsync.
    for (const std::string &folder : folders) {
        const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            fsync(fd);
            close(fd);
        }
    }
    // 3. Standard output last, once every file is committed: a run whose file failed has written
    //    nothing there. A broken pipe here ends the process as it ends any filter (by SIGPIPE,
    //    unless the caller ignores it).
    if (has_stdout_) {
        std::fflush(stdout);
        if (!write_all(STDOUT_FILENO, stdout_text_)) {
            return refusal(std::string("cannot write the output: ") + std::strerror(errno));
        }
    }
    for (const std::unique_ptr<staged> &file : files_) {
        if (file->target.in_place && file->target.to_stdout) {
            if (outcome<void> written = write_in_place(file->target, file->text); !written) {
                return written;
            }
        }
    }
    return {};
}

void set_commit_hook(commit_hook hook) {
    after_rename_hook = hook;
}

void close_stdout() {
    // A write that failed earlier left the stream's error flag, and most likely its reason in
    // errno (nothing after it had reason to set errno, as the process is ending).
    const int earlier = errno;
    const bool had_error = std::ferror(stdout) != 0;
    const bool flush_failed = std::fflush(stdout) != 0;
    int error = flush_failed || !had_error ? errno : earlier;
    const bool close_failed = close(STDOUT_FILENO) != 0 && errno != EBADF;
    if (close_failed) {
        error = errno;
    }
    if (!had_error && !flush_failed && !close_failed) {
        return;
    }
    if (error == EPIPE) {
        _exit(1);
    }
    const std::string line = std::string("mutfreq: cannot write the output: ") +
                             (error != 0 ? std::strerror(error) : "a write error") + "\n";
    if (write(STDERR_FILENO, line.data(), line.size()) < 0) {
        // Nothing more can be said.
    }
    _exit(1);
}

} // namespace mutfreq
