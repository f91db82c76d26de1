// The analysis_error a call raises, for tests of the fatal conditions of the engine.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "support/analysis_error.hpp"

namespace mutfreq::test {

// The classic text as one line: without the classic "error: " in front and the line ends, the
// lines inside it joined by a space.
inline std::string classic_text_as_line(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    if (text.starts_with("error: ")) {
        text.erase(0, 7);
    }
    for (char &c : text) {
        c = c == '\n' ? ' ' : c;
    }
    return text;
}

// The analysis_error that `call` raises, or nothing when it returns. Every error raised is also
// checked to say in its sentence (the command line's one line) what its classic text says.
template <typename F> std::optional<analysis_error> raised_by(F &&call) {
    try {
        std::forward<F>(call)();
    } catch (const analysis_error &error) {
        EXPECT_EQ(error.sentence(), classic_text_as_line(error.classic_message));
        return error;
    }
    return std::nullopt;
}

} // namespace mutfreq::test
