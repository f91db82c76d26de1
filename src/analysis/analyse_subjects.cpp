#include "analysis/analyse_subjects.hpp"

#include <algorithm>
#include <new>
#include <string>

#include "classic/service/classic_service.hpp"
#include "inference/likelihood_analysis.hpp"
#include "inference/spectrum.hpp"
#include "support/failure.hpp"
#include "support/outcome.hpp"

namespace mutfreq {
namespace {

// The bootstrap's finding of an allele seen in every well of every run says what the likelihood's
// warning of the same allele says at more length: one warning per cause, the likelihood's.
void drop_repeated_causes(std::vector<finding> &findings,
                          const inference::likelihood_results &likelihood) {
    for (const inference::allele_likelihood &allele : likelihood.alleles) {
        if (!allele.saturated) {
            continue;
        }
        std::erase_if(findings, [&](const finding &f) {
            return f.cause == finding_cause::saturated_allele && f.allele == allele.size;
        });
    }
}

void add_findings(std::vector<finding> &findings, const std::vector<finding> &more) {
    findings.insert(findings.end(), more.begin(), more.end());
}

} // namespace

std::optional<subject_failure> analyse_subjects_into(const std::vector<data_set> &subjects,
                                                     const analysis_settings &settings,
                                                     const subject_sink &sink,
                                                     const progress_callback &on_progress) {
    // One slot per subject: each thread writes only the slots of the indices it was handed.
    std::vector<std::optional<std::string>> failures(subjects.size());

    const auto task = [&](std::size_t index, std::size_t) {
        const data_set &data = subjects[index];
        try {
            classic::bootstrap_analysis bootstrap =
                classic::analyse(data, settings.seed, settings.replicates, settings.classic_report);
            if (settings.classic_report) {
                subject_result result = summarise_subject(data, bootstrap, settings.seed,
                                                          settings.replicates, settings.level);
                result.classic_report = std::move(bootstrap.report);
                if (settings.report) {
                    // The report's likelihood figures at the default level; the classic figures
                    // and the subject's own findings stay the classic solver's.
                    // The classic analysis accepted the data set, so the likelihood's refusals
                    // (of its counts) cannot arise; a refused one would leave the figures out.
                    if (outcome<inference::likelihood_results> likelihood =
                            inference::analyse_likelihood(data, DEFAULT_LEVEL)) {
                        result.fraction_profile = sample_profile(data, *likelihood);
                        attach_likelihood(result, std::move(likelihood).value());
                    }
                }
                sink(index, data, std::move(result));
                return true;
            }
            // Every format but the classic one gives one estimate per quantity, the likelihood
            // solve's; the bootstrap's SEs and intervals are centred on it.
            outcome<inference::likelihood_results> analysed =
                inference::analyse_likelihood(data, settings.level);
            if (!analysed) {
                failures[index] = analysed.refused().message;
                return false;
            }
            inference::likelihood_results &likelihood = *analysed;
            subject_result result = summarise_subject(
                data, bootstrap, settings.seed, settings.replicates, settings.level, &likelihood);
            drop_repeated_causes(result.findings, likelihood);
            add_findings(result.findings, likelihood.warnings);
            if (settings.report) {
                result.fraction_profile = sample_profile(data, likelihood);
            }
            attach_likelihood(result, std::move(likelihood));
            outcome<inference::spectrum_results> spectrum =
                inference::analyse_spectrum(data, settings.spectrum, settings.level);
            if (spectrum) {
                add_findings(result.findings, spectrum->warnings);
                result.spectrum = std::move(spectrum).value();
            } else {
                // A spectrum whose solve failed takes away only the spectrum: its cells are
                // NA and the subject's other figures stand.
                finding f;
                f.cause = finding_cause::spectrum_failed;
                f.text = spectrum.refused().message;
                result.findings.push_back(std::move(f));
            }
            sink(index, data, std::move(result));
            return true;
        } catch (const std::bad_alloc &) {
            failures[index] = "out of memory";
        } catch (const failure &error) {
            // The engine's refusals are one-line sentences made where they are raised.
            failures[index] = error.problems().front().message;
        } catch (const std::exception &error) {
            failures[index] = error.what();
        }
        return false;
    };
    run_indexed(subjects.size(), settings.threads, task, on_progress);

    // Indices are handed out in order and a started task always finishes, so every subject before
    // the first failure has been analysed: the failure reported does not depend on the timing.
    for (std::size_t i = 0; i < subjects.size(); ++i) {
        if (failures[i]) {
            return subject_failure{i, subjects[i].subject, *failures[i]};
        }
    }
    return std::nullopt;
}

analysis_outcome analyse_subjects(const std::vector<data_set> &subjects,
                                  const analysis_settings &settings,
                                  const progress_callback &on_progress) {
    analysis_outcome outcome;
    outcome.results.resize(subjects.size());
    outcome.failure = analyse_subjects_into(
        subjects, settings,
        [&](std::size_t index, const data_set &, subject_result &&result) {
            outcome.results[index] = std::move(result);
        },
        on_progress);
    if (outcome.failure) {
        outcome.results.clear();
    }
    return outcome;
}

} // namespace mutfreq
