// Analyses every subject of an input on a small pool of threads. Each subject gets the engine's
// whole classic analysis with the same seed and, beside it on the same thread, the likelihood
// analysis (inference/likelihood_analysis.hpp) unless only the classic report is wanted, so its
// results do not depend on the other subjects or their order; the results come back in input order
// (or go to a sink as they are made), and all of them are there before the caller writes anything.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "analysis/subject_result.hpp"
#include "state/data_set.hpp"
#include "support/work_pool.hpp"

namespace mutfreq {

struct analysis_settings {
    std::int32_t seed;
    int replicates;
    int threads; // at least 1
    bool
        classic_report; // also keep each subject's readable report as the classic program prints it
    double level = DEFAULT_LEVEL; // of the likelihood intervals; not for the classic report
    inference::spectrum_settings spectrum; // of the mutation spectrum, beside the likelihood
    // A report is wanted: each subject's profile of the mutant fraction is sampled for its plot,
    // and beside the classic report (which has no likelihood analysis of its own) the likelihood
    // analysis is made for the report at the default level, without changing the classic figures.
    bool report = false;
};

// The first subject in input order whose analysis failed, and the engine's message.
struct subject_failure {
    std::size_t index;
    std::string subject;
    std::string message;
};

struct analysis_outcome {
    std::vector<subject_result> results; // complete only when there is no failure
    std::optional<subject_failure> failure;
};

// The subjects on settings.threads threads of the pool (support/work_pool.hpp), which calls
// on_progress (may be empty) with the number of subjects finished.
analysis_outcome analyse_subjects(const std::vector<data_set> &subjects,
                                  const analysis_settings &settings,
                                  const progress_callback &on_progress);

// Takes each subject's results as soon as they are made, on the worker thread that made them, in
// any order: `index` is the subject's place in the input. It may move the results away; whatever
// it keeps it keeps per index, so that no two threads touch the same thing.
using subject_sink =
    std::function<void(std::size_t index, const data_set &data, subject_result &&result)>;

// As analyse_subjects, but every result goes to `sink` instead of being kept, so that a caller
// that keeps only its output of each subject holds no more than that. Returns the first failure
// in input order, as analyse_subjects does.
std::optional<subject_failure> analyse_subjects_into(const std::vector<data_set> &subjects,
                                                     const analysis_settings &settings,
                                                     const subject_sink &sink,
                                                     const progress_callback &on_progress);

} // namespace mutfreq
