/*
 * Takes a trace, as bytes, as a read result or already parsed, to its sized peaks along one path:
 * each entry hands on to the next, and a refusal passes through. The overload for a parsed trace
 * picks the two channels, detects the peaks of both with the same settings, fits the standard and
 * only then sizes the marker's peaks, since size_at needs the fit. Trouble with the standard does
 * not refuse the trace: it goes into the QC status, which starts as sized and decides whether
 * peaks get sizes.
 */
#include "traces/trace_analysis.hpp"

#include <algorithm>

#include "support/outcome.hpp"
#include "traces/dyes.hpp"
#include "traces/size_standards.hpp"

namespace mutfreq::traces {

const char *trace_status_text(trace_status status) {
    switch (status) {
    case trace_status::sized:
        return "sized";
    case trace_status::no_size_standard:
        return "no size standard named";
    case trace_status::unknown_size_standard:
        return "the size standard the file names is not a known one";
    case trace_status::standard_not_found:
        return "size standard not found";
    }
    // Reached only by a value outside the enumerators; without a default case, compilers can warn
    // when a new status lacks its words.
    return "";
}

outcome<trace_result> analyse_trace(abif_trace trace, const std::string &name,
                                    const trace_options &options) {
    trace_result result;
    result.standard_channel = standard_channel(trace.channels);
    if (options.dye.empty()) {
        // Channel 0 unless the standard is there, then channel 1; in a trace of one channel both
        // roles fall to channel 0.
        result.data_channel = result.standard_channel == 0 && trace.channels.size() > 1 ? 1 : 0;
    } else if (const std::optional<std::size_t> channel =
                   find_dye_channel(trace.channels, options.dye)) {
        result.data_channel = *channel;
    } else {
        std::string dyes;
        for (const abif_channel &channel : trace.channels) {
            dyes += (dyes.empty() ? "" : ", ") + std::string(1, dye_letter(channel.dye)) +
                    (channel.dye_name.empty() ? "" : " " + channel.dye_name);
        }
        return problem{name, "has no channel of dye '" + options.dye + "' (it has " + dyes + ")"};
    }

    detection_options detection;
    detection.threshold = options.threshold;
    detection.off_scale = trace.off_scale;
    trace_qc &qc = result.qc;
    qc.off_scale_points = trace.off_scale.size();
    if (qc.off_scale_points == 0) {
        // Without an off-scale list, the scans at the camera's limit in any channel.
        std::vector<char> off(trace.channels.front().values.size(), 0);
        // A scan counts once however many channels reach the limit, so scans are marked first and
        // counted afterwards. The list given to detection stays empty.
        for (const abif_channel &channel : trace.channels) {
            for (std::size_t i = 0; i < channel.values.size(); ++i) {
                off[i] = off[i] || channel.values[i] >= SATURATION_RFU;
            }
        }
        qc.off_scale_points = static_cast<std::size_t>(std::count(off.begin(), off.end(), 1));
    }

    std::optional<size_standard> standard;
    // Both branches are string lvalues, so nothing is copied and the reference may point into
    // trace, which must not be moved from while asked is in use.
    const std::string &asked =
        options.size_standard.empty() ? trace.size_standard : options.size_standard;
    qc.standard_name = asked;
    if (asked.empty()) {
        qc.status = trace_status::no_size_standard;
    } else if (standard = find_size_standard(asked); !standard) {
        qc.status = trace_status::unknown_size_standard;
    }

    const std::vector<detected_peak> data_peaks =
        detect_peaks(trace.channels[result.data_channel].values, detection);
    if (standard) {
        qc.standard_name = standard->name;
        qc.expected = standard->sizes.size();
        const std::vector<detected_peak> ladder =
            detect_peaks(trace.channels[result.standard_channel].values, detection);
        result.fit = fit_ladder(ladder, standard->sizes, options.sizing);
        result.fit.expected = standard->sizes.size();
        if (result.fit.status == ladder_status::found) {
            qc.matched = result.fit.points.size();
            qc.max_residual = result.fit.max_residual;
            qc.rms_residual = result.fit.rms_residual;
            for (const ladder_point &p : result.fit.points) {
                trace_peak peak;
                peak.size = p.size;
                peak.height = p.height;
                peak.scan = p.scan;
                // Ladder points carry no area or saturation, so these come from the detected peak
                // at exactly the same scan; with none there they stay 0 and false.
                const auto at =
                    std::find_if(ladder.begin(), ladder.end(),
                                 [&](const detected_peak &d) { return d.scan == p.scan; });
                if (at != ladder.end()) {
                    peak.area = at->area;
                    peak.saturated = at->saturated;
                }
                result.standard_peaks.push_back(peak);
            }
        } else {
            qc.status = trace_status::standard_not_found;
        }
    }
    for (const detected_peak &d : data_peaks) {
        trace_peak peak;
        if (qc.status == trace_status::sized) {
            peak.size = size_at(result.fit, d.scan);
        }
        peak.height = d.height;
        peak.area = d.area;
        peak.scan = d.scan;
        peak.saturated = d.saturated;
        qc.saturated_peaks += d.saturated ? 1 : 0;
        result.peaks.push_back(peak);
    }
    // Moved last, because the channels, the off-scale list and possibly asked are read from it
    // above.
    result.trace = std::move(trace);
    return result;
}

outcome<trace_result> analyse_trace(outcome<abif_trace> trace, const std::string &name,
                                    const trace_options &options) {
    if (!trace) {
        return std::move(trace).refused();
    }
    // The unwrapped value is an abif_trace, so this goes to the overload above and does not call
    // itself.
    return analyse_trace(std::move(trace).value(), name, options);
}

outcome<trace_result> analyse_trace_bytes(std::string_view bytes, const std::string &name,
                                          const trace_options &options) {
    return analyse_trace(read_abif(bytes, name, abif_options{options.channels}), name, options);
}

} // namespace mutfreq::traces
