// What the report tests share: a scratch directory, commands run through the shell, and the
// summaries of report_check.py read as JSON.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace mutfreq::test {

struct command_result {
    std::string output; // standard output
    int status;         // exit code, or -1 where the command did not exit normally
};

inline command_result run_command(const std::string &command) {
    command_result result{"", -1};
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return result;
    }
    char buffer[65536];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        result.output.append(buffer, n);
    }
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// A path quoted for the shell.
inline std::string quoted(const std::string &text) {
    std::string out = "'";
    for (const char c : text) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

// The full path of `program` on PATH, or nothing.
inline std::optional<std::string> find_program(const std::string &program) {
    const char *path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    std::size_t begin = 0;
    while (begin <= dirs.size()) {
        const std::size_t end = std::min(dirs.find(':', begin), dirs.size());
        const std::filesystem::path candidate =
            std::filesystem::path(dirs.substr(begin, end - begin)) / program;
        std::error_code ec;
        if (std::filesystem::is_regular_file(candidate, ec) &&
            access(candidate.c_str(), X_OK) == 0) {
            return candidate.string();
        }
        begin = end + 1;
    }
    return std::nullopt;
}

// A fresh directory removed with everything in it when this goes out of scope.
class scratch_directory {
public:
    scratch_directory() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "mutfreq-report-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
        }
    }
    ~scratch_directory() {
        std::error_code ec;
        if (!path_.empty()) {
            std::filesystem::remove_all(path_, ec);
        }
    }
    scratch_directory(const scratch_directory &) = delete;
    scratch_directory &operator=(const scratch_directory &) = delete;

    const std::filesystem::path &path() const { return path_; }

    std::filesystem::path write(const std::string &name, const std::string &content) const {
        const auto file = path_ / name;
        std::ofstream(file, std::ios::binary) << content;
        return file;
    }

private:
    std::filesystem::path path_;
};

// Under CI=true every check must run: a tool the machine lacks (python3, chromium) fails the test
// there instead of skipping it.
inline bool every_check_must_run() {
    const char *ci = std::getenv("CI");
    return ci != nullptr && std::string_view(ci) == "true";
}

// Skips the test for `reason` (a missing tool), or fails it under CI=true.
#define SKIP_OR_FAIL(reason)                                                                       \
    do {                                                                                           \
        if (::mutfreq::test::every_check_must_run()) {                                             \
            FAIL() << (reason) << " (CI=true: every check must run)";                              \
        }                                                                                          \
        GTEST_SKIP() << (reason);                                                                  \
    } while (false)

// report_check.py MODE FILE read as JSON; nothing where python3 is missing, and nothing with a
// recorded failure where the script failed (a broken check never passes as a skipped one).
inline std::optional<nlohmann::json> report_check(const std::string &mode,
                                                  const std::filesystem::path &file) {
    const auto python = find_program("python3");
    if (!python) {
        return std::nullopt;
    }
    const auto result = run_command(quoted(*python) + " " + quoted(REPORT_CHECK) + " " + mode +
                                    " " + quoted(file.string()));
    if (result.status != 0) {
        ADD_FAILURE() << "report_check.py " << mode << " failed on " << file << ": "
                      << result.output;
        return std::nullopt;
    }
    return nlohmann::json::parse(result.output, nullptr, false);
}

} // namespace mutfreq::test
