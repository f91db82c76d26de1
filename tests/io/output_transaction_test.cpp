// The commit of several output files: a terminating signal at any moment leaves all of them old
// or all new, with no temporary file behind and nothing on standard output. Deterministically, by
// a signal sent from inside the commit between two renames, and as a user would meet it, by
// signals sent to whole runs of the program at random moments.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "io/output_file.hpp"

namespace mutfreq::test {
namespace {

// A fresh private folder, removed with what is in it.
struct temporary_folder {
    std::string path;
    temporary_folder() {
        char name[] = "/tmp/mutfreq-commit-XXXXXX";
        path = mkdtemp(name);
    }
    ~temporary_folder() { std::system(("rm -rf '" + path + "'").c_str()); }
};

std::string read_text(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_text(const std::string &path, const std::string &text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The names in `folder` that are temporary files of a commit.
std::vector<std::string> temporaries_in(const std::string &folder) {
    std::vector<std::string> names;
    if (DIR *dir = opendir(folder.c_str())) {
        while (const dirent *entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.starts_with(".mf")) {
                names.push_back(name);
            }
        }
        closedir(dir);
    }
    return names;
}

void signal_self(const std::string &) {
    kill(getpid(), SIGTERM);
}

// In a child: stages A and B over their old contents and commits, the hook (if any) called after
// each rename. Returns the child's wait status.
int commit_in_child(const std::string &folder, commit_hook hook, bool signal_before_commit) {
    const pid_t child = fork();
    if (child == 0) {
        output_transaction outputs;
        for (const char *name : {"A", "B"}) {
            const outcome<output_target> target = prepare_output(folder + "/" + name);
            if (!target || !outputs.stage(*target, std::string("new ") + name)) {
                _exit(3);
            }
        }
        if (signal_before_commit) {
            kill(getpid(), SIGTERM);
        }
        set_commit_hook(hook);
        _exit(outputs.commit() ? 0 : 4);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

TEST(OutputCommit, SignalBetweenRenamesEndsTheProcessOnlyOnceEveryFileIsNew) {
    const temporary_folder folder;
    write_text(folder.path + "/A", "old A");
    write_text(folder.path + "/B", "old B");
    const int status = commit_in_child(folder.path, signal_self, false);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(read_text(folder.path + "/A"), "new A");
    EXPECT_EQ(read_text(folder.path + "/B"), "new B");
    EXPECT_TRUE(temporaries_in(folder.path).empty());
}

TEST(OutputCommit, SignalBeforeTheCommitLeavesEveryFileOld) {
    const temporary_folder folder;
    write_text(folder.path + "/A", "old A");
    write_text(folder.path + "/B", "old B");
    const int status = commit_in_child(folder.path, nullptr, true);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(read_text(folder.path + "/A"), "old A");
    EXPECT_EQ(read_text(folder.path + "/B"), "old B");
    EXPECT_TRUE(temporaries_in(folder.path).empty());
}

// Starts mutfreq with `arguments` in `folder`, standard output to the file `out` there, and
// returns its process id.
pid_t start_mutfreq(const std::string &folder, const std::vector<std::string> &arguments) {
    const pid_t child = fork();
    if (child == 0) {
        const int out = open((folder + "/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open((folder + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || dup2(out, STDOUT_FILENO) < 0 || dup2(err, STDERR_FILENO) < 0 ||
            chdir(folder.c_str()) != 0) {
            _exit(126);
        }
        setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
        std::vector<char *> argv = {const_cast<char *>(MUTFREQ_EXE)};
        for (const std::string &argument : arguments) {
            argv.push_back(const_cast<char *>(argument.c_str()));
        }
        argv.push_back(nullptr);
        execv(MUTFREQ_EXE, argv.data());
        _exit(127);
    }
    return child;
}

int wait_for(pid_t child) {
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

struct signalled_command {
    const char *name;
    std::vector<std::string> arguments; // writing the files A and B of the folder
    std::vector<std::string> inputs;    // copied from the examples into the folder
};

void PrintTo(const signalled_command &command, std::ostream *os) {
    *os << command.name;
}

class SignalledRunTest : public testing::TestWithParam<signalled_command> {};

// Runs of the program, each sent SIGTERM after a random delay spread over a whole run (a little
// past its end, so that the commit's last moments are hit as often as its first): every run
// leaves both files old or both new, and no temporary file.
TEST_P(SignalledRunTest, LeavesAllFilesOldOrAllNew) {
    // Enough runs to hit the short window between the two renames of the old commit several
    // times, in a few seconds.
    constexpr int RUNS = 300;
    const signalled_command &command = GetParam();
    const temporary_folder folder;
    for (const std::string &input : command.inputs) {
        write_text(folder.path + "/" + input, read_text(std::string(EXAMPLES_DIR) + "/" + input));
    }
    // The new contents, and how long one whole run takes.
    ASSERT_EQ(wait_for(start_mutfreq(folder.path, command.arguments)), 0)
        << read_text(folder.path + "/err");
    const std::string new_a = read_text(folder.path + "/A");
    const std::string new_b = read_text(folder.path + "/B");
    ASSERT_NE(new_a, "");
    ASSERT_NE(new_b, "");
    std::vector<double> seconds;
    for (int i = 0; i < 5; ++i) {
        const auto start = std::chrono::steady_clock::now();
        wait_for(start_mutfreq(folder.path, command.arguments));
        seconds.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(seconds.begin(), seconds.end());
    const double run_seconds = seconds[2];

    std::mt19937 random(20270103);
    std::uniform_real_distribution<double> delay(0, 1.2 * run_seconds);
    int signalled = 0;
    for (int run = 0; run < RUNS; ++run) {
        write_text(folder.path + "/A", "old A");
        write_text(folder.path + "/B", "old B");
        const pid_t child = start_mutfreq(folder.path, command.arguments);
        const double wait = delay(random);
        const timespec pause{0, static_cast<long>(wait * 1e9)};
        nanosleep(&pause, nullptr);
        kill(child, SIGTERM);
        const int status = wait_for(child);
        signalled += WIFSIGNALED(status) ? 1 : 0;
        const std::string a = read_text(folder.path + "/A");
        const std::string b = read_text(folder.path + "/B");
        const bool all_old = a == "old A" && b == "old B";
        const bool all_new = a == new_a && b == new_b;
        ASSERT_TRUE(all_old || all_new) << "run " << run << ", signal after " << wait << " s";
        ASSERT_TRUE(temporaries_in(folder.path).empty()) << "run " << run;
        if (WIFSIGNALED(status)) {
            EXPECT_EQ(read_text(folder.path + "/out"), "") << "run " << run;
        }
    }
    // The delays reach into the runs: many of them are ended by the signal (how many depends on
    // the machine's load, which stretches the runs unevenly, so the bound is loose).
    EXPECT_GT(signalled, RUNS / 5);
}

INSTANTIATE_TEST_SUITE_P(
    CountAndAnalyse, SignalledRunTest,
    testing::Values(signalled_command{"Count",
                                      {"count", "-q", "--samples", "peaks_sheet.csv", "--marker",
                                       "D5S1", "--repeat-unit", "4", "-o", "A", "--wells-out", "B",
                                       "peaks_export.txt"},
                                      {"peaks_sheet.csv", "peaks_export.txt"}},
                    signalled_command{"Analyse",
                                      {"analyse", "-q", "--replicates", "50", "-o", "A", "--report",
                                       "B", "example_wide.csv"},
                                      {"example_wide.csv"}}),
    [](const testing::TestParamInfo<signalled_command> &info) { return info.param.name; });

} // namespace
} // namespace mutfreq::test
