// A result that is either a value or the problem that kept it from being made: the one way the
// libraries below the commands report that a computation, a solve or the writing of the outputs
// could not be done. The problem carries its place (a file and line, "mutfreq" for the program's
// own sentences, or nothing where the message already names it) and a sentence worded once, where
// the problem is found; a caller that cannot go on passes it up unchanged or adds what it knows
// (the subject, the figure) in front. Only a command turns a problem into a thrown `failure`
// (failure.hpp), at its boundary, choosing its kind.
//
// outcome<T> holds a T or a problem; outcome<void> only the problem or nothing. Asking a refused
// outcome for its value, or a made one for its problem, is a programming error (std::get throws
// std::bad_variant_access).
#pragma once

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "support/failure.hpp"

namespace mutfreq {

// A refusal in the program's own words ("mutfreq: ..."): the usual place of a computation's
// problem.
inline problem refusal(std::string message) {
    return problem{PROGRAM_PLACE, std::move(message)};
}

template <class T> class outcome {
public:
    outcome(T value) : held_(std::in_place_index<0>, std::move(value)) {}
    outcome(problem found) : held_(std::in_place_index<1>, std::move(found)) {}

    bool has_value() const noexcept { return held_.index() == 0; }
    explicit operator bool() const noexcept { return has_value(); }

    T &value() & { return std::get<0>(held_); }
    const T &value() const & { return std::get<0>(held_); }
    T &&value() && { return std::get<0>(std::move(held_)); }
    T &operator*() & { return value(); }
    const T &operator*() const & { return value(); }
    T &&operator*() && { return std::move(*this).value(); }
    T *operator->() { return &value(); }
    const T *operator->() const { return &value(); }

    const problem &refused() const & { return std::get<1>(held_); }
    problem &&refused() && { return std::get<1>(std::move(held_)); }

private:
    std::variant<T, problem> held_;
};

template <> class outcome<void> {
public:
    outcome() = default;
    outcome(problem found) : found_(std::move(found)), refused_(true) {}

    bool has_value() const noexcept { return !refused_; }
    explicit operator bool() const noexcept { return has_value(); }

    const problem &refused() const & { return found_; }
    problem &&refused() && { return std::move(found_); }

private:
    problem found_;
    bool refused_ = false;
};

// The problem of a refused outcome with `context` (the subject, the figure) put in front of its
// message: "CONTEXT: MESSAGE", in the same place.
inline problem with_context(problem found, const std::string &context) {
    found.message = context + ": " + found.message;
    return found;
}

} // namespace mutfreq
