// The analysis_error a call raises, for tests of the fatal conditions of the engine.
#pragma once

#include <optional>
#include <utility>

#include "support/analysis_error.hpp"

namespace mutfreq::test {

// The analysis_error that `call` raises, or nothing when it returns.
template <typename F> std::optional<analysis_error> raised_by(F &&call) {
    try {
        std::forward<F>(call)();
    } catch (const analysis_error &error) {
        return error;
    }
    return std::nullopt;
}

} // namespace mutfreq::test
