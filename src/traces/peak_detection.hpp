// Finding the peaks of one channel of a trace. The signal is corrected for its baseline (the
// running minimum over BASELINE_WINDOW scans, smoothed by a running mean of the same width, which
// follows the slow drift and stays under the peaks) and smoothed by a 7-point quadratic
// Savitzky-Golay filter (Savitzky & Golay 1964, Anal. Chem. 36:1627); a peak is a local maximum of
// the smoothed signal whose corrected height reaches the threshold and stands out of the channel's
// noise (NOISE_FACTOR times the median absolute first difference). Its apex and height are
// placed between scans by the parabola through the logarithms of the three corrected values
// around the maximum (exact for a Gaussian peak); its area is the sum of the corrected signal
// between the minima on either side. A peak is saturated where a scan of it is in the file's
// off-scale list or reaches SATURATION_RFU.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mutfreq::traces {

// RFU of a detected peak's corrected height below which it is not reported: the detection
// threshold the sizing software uses by default for every dye.
inline constexpr double DEFAULT_PEAK_THRESHOLD = 50.0;

// The instruments' cameras saturate a little below the 16-bit signed limit (32767); a raw value
// at or above this is off scale even where the file keeps no off-scale list.
inline constexpr std::int32_t SATURATION_RFU = 32000;

struct detected_peak {
    double scan = 0;       // the apex, between scans
    std::size_t apex = 0;  // the scan of the apex, rounded
    double height = 0;     // RFU above the baseline at the interpolated apex
    double area = 0;       // RFU x scans above the baseline
    std::size_t start = 0; // the first and last scan of the peak
    std::size_t end = 0;
    bool saturated = false;
};

struct detection_options {
    double threshold = DEFAULT_PEAK_THRESHOLD;
    std::vector<std::int32_t> off_scale; // the file's off-scale scans, increasing
};

// The peaks of a channel, in scan order.
std::vector<detected_peak> detect_peaks(const std::vector<std::int32_t> &signal,
                                        const detection_options &options);

} // namespace mutfreq::traces
