// From the command line's results to the HTML report's plain values (report/report_data.hpp): each
// subject's bootstrap results (subject_result) beside its likelihood analysis and the profile
// deviance curve of its mutant fraction (sampled by inference/profile_curve.hpp), the comparison
// tests of several subjects, and the provenance of the run. The report library itself knows nothing
// of data sets or results.
//
// Intervals in the report. Per point of the dose-response plot: Wilson's score interval of a
// binomial proportion (Wilson 1927, JASA 22:209-212; recommended by Brown, Cai & DasGupta 2001,
// Statistical Science 16:101-133), drawn by the report. Per estimate: the profile-likelihood
// interval (inference/profile.hpp) beside the classic bootstrap interval.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "analysis/subject_result.hpp"
#include "inference/fraction_comparison.hpp"
#include "inference/likelihood_analysis.hpp"
#include "report/report_data.hpp"
#include "report/well_section.hpp"
#include "state/data_set.hpp"
#include "tables/table_reader.hpp"

namespace mutfreq {

// One subject of the report. `bootstrap` may be null (a front end that runs no bootstrap): the
// estimates are then the likelihood's and the bootstrap intervals are shown as missing. Otherwise
// the estimates are the bootstrap results' (the figures of the text output) where they exist.
// Warnings of both analyses are listed, each once.
report_subject make_report_subject(const data_set &data, const subject_result *bootstrap,
                                   const inference::likelihood_results &likelihood);
// The same where the likelihood analysis may have been refused: its figures are then missing and
// a warning names its problem; `level` is the level it was asked at.
report_subject make_report_subject(const data_set &data, const subject_result *bootstrap,
                                   const outcome<inference::likelihood_results> &likelihood,
                                   double level);

// The report subjects of an analysis: `results[i]` belongs to `subjects[i]`. Each result's own
// likelihood analysis is used where it has one; the others are computed here, at the level given,
// on `threads` threads.
std::vector<report_subject> make_report_subjects(const std::vector<data_set> &subjects,
                                                 const std::vector<subject_result> &results,
                                                 double level, int threads);

// The comparison tests for the report. `names[i]` is the name of the subject the comparison's
// index i stands for. The one-sided p-value shown is the one in the direction the estimates differ
// (first greater where the signed root is positive), as the smaller of the two; the adjusted
// p-value is Holm's of the two-sided family.
report_comparisons make_report_comparisons(const inference::fraction_comparison &comparison,
                                           const std::vector<std::string> &names);

// The footer: program version, seed, replicates, level, each input file with its SHA-256, and the
// command line as typed (see quoted_command_line).
report_provenance make_report_provenance(int argc, const char *const *argv, std::int32_t seed,
                                         int replicates, double level,
                                         const std::vector<input_file_info> &files);

// The command line as one line a shell reads back to the same arguments, the program named by its
// file name without its directory.
std::string quoted_command_line(int argc, const char *const *argv);

// The report of `mutfreq analyse`: per subject its results and plots, and the forest plot across
// subjects.
// `wells`: the section on wells, for counts called from peak tables.
std::string analysis_report_html(const std::vector<data_set> &subjects,
                                 const std::vector<subject_result> &results, double level,
                                 int threads, const report_provenance &provenance,
                                 const report_wells *wells = nullptr);

// The report of a comparison of mutant fractions (for `mutfreq compare`): the comparison table
// and, per subject, its likelihood results and plots; `results` (the bootstrap results, in the
// order of `subjects`) may be empty, and the bootstrap intervals are then shown as missing.
// `comparison` indexes `subjects`; `measure` names the share compared. Where the comparison has a
// level, the report shows each subject's share and each pair's ratio and difference with their
// intervals.
std::string comparison_report_html(const std::vector<data_set> &subjects,
                                   const std::vector<subject_result> &results,
                                   const inference::fraction_comparison &comparison, double level,
                                   int threads, const report_provenance &provenance,
                                   const std::string &measure = "mutant fraction");

} // namespace mutfreq
