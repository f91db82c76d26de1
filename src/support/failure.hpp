// The one way work fails in mutfreq's libraries: code that cannot go on throws a `failure`, which
// says what kind of thing went wrong and the problems behind it, each a sentence with the place it
// lies in. Nothing below the program's entry point prints or ends the process; the top-level
// handler (app/run_command.cpp) catches every failure, prints its problems on standard error and
// picks the exit code from its kind.
//
// A check that only answers a question ("is this data set valid?", "can this design be
// planned?") returns the problem it found as a value instead (std::optional); its caller decides
// whether that ends the work.
#pragma once

#include <exception>
#include <string>
#include <utility>
#include <vector>

namespace mutfreq {

enum class failure_kind {
    usage,       // the command line asks for something that cannot be done
    bad_input,   // an input file, or a value it holds, was refused
    computation, // a method could not compute its result from an accepted input
    output,      // a result could not be written
};

// One problem, one line on standard error: "PLACE: MESSAGE", or the message as it stands where
// there is no place (an input problem already worded with its file and line).
struct problem {
    std::string place;
    std::string message;
};

// The place of the program's own sentences: they read "mutfreq: ...".
inline constexpr const char *PROGRAM_PLACE = "mutfreq";

inline std::string problem_line(const problem &found) {
    return found.place.empty() ? found.message : found.place + ": " + found.message;
}

class failure : public std::exception {
public:
    // One sentence of the program's own.
    failure(failure_kind kind, std::string message)
        : kind_(kind), problems_{problem{PROGRAM_PLACE, std::move(message)}} {}
    // At least one problem, in the order they are to be shown.
    failure(failure_kind kind, std::vector<problem> problems)
        : kind_(kind), problems_(std::move(problems)) {}

    failure_kind kind() const noexcept { return kind_; }
    const std::vector<problem> &problems() const noexcept { return problems_; }
    const char *what() const noexcept override {
        return problems_.empty() ? "" : problems_.front().message.c_str();
    }

private:
    failure_kind kind_;
    std::vector<problem> problems_;
};

} // namespace mutfreq
