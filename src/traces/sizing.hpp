// Sizing a trace against its size standard.
//
// Matching. The standard's channel gives candidate peaks (peak_detection.hpp); the primer peak
// and the unincorporated dye at the start of the run are left out (every candidate up to the
// last one, in the first PRIMER_ZONE of the run, that is more than PRIMER_RATIO times the median
// height of the candidates), and of the rest the tallest MAX_CANDIDATES_PER_FRAGMENT per expected
// fragment are kept. The fragments are then matched to candidates by a seed-and-extend search:
// every triple of consecutive candidates is tried as every triple of consecutive fragments whose
// spacing ratio it matches within SEED_RATIO_TOLERANCE (at a plausible number of bases per scan);
// from each seed the match is extended fragment by fragment outwards, each next fragment's scan
// predicted from the matched fragments nearest it (on the local Southern curve through three of
// them where the step is no longer than their span, else on the line through two) and matched to
// the nearest candidate within EXTEND_TOLERANCE of the predicted spacing to the fragment before
// it and half the spacing to the one after it, else left missing. So a fragment may be missing
// and a candidate may be extra. The seed whose match holds the most fragments wins, ties broken by
// the smaller sum of squared residuals; a standard with fewer than MIN_MATCHED_SHARE of its
// fragments matched (or fewer than four) is not found.
//
// Sizing. Each scan between the first and last matched fragment is sized by the local Southern
// method (Elder & Southern 1983, Anal. Biochem. 128:227, in the form the sizing software's
// manuals give): size and mobility follow L = L0 + c / (m - m0) locally; one such curve goes
// through the two matched fragments below the scan and the one above, another through the one
// below and the two above, and the size is the mean of the two (the one curve that exists at
// either end of the standard). The cubic option sizes by the natural cubic spline through the
// matched fragments. Outside the matched range a scan has no size.
//
// The fit's residuals: each matched fragment sized from the others (left out of the curves in
// turn), minus its true size.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "traces/peak_detection.hpp"

namespace mutfreq::traces {

enum class sizing_method { local_southern, cubic };

// One fragment of the standard matched to a peak.
struct ladder_point {
    double scan = 0;
    double size = 0;     // the fragment's size, bases
    double residual = 0; // leave-one-out size minus the size (0 where it cannot be computed)
    double height = 0;
};

enum class ladder_status {
    found,
    too_few_peaks, // the channel has fewer candidate peaks than the least match needs
    not_matched,   // no match holds enough of the standard's fragments
};

struct ladder_fit {
    ladder_status status = ladder_status::not_matched;
    sizing_method method = sizing_method::local_southern;
    std::vector<ladder_point> points; // matched fragments in scan order
    std::size_t expected = 0;         // fragments of the standard
    double max_residual = 0;          // largest |residual|, bases
    double rms_residual = 0;
};

// Matches the standard's sizes to the peaks of its channel (in scan order).
ladder_fit fit_ladder(const std::vector<detected_peak> &peaks, const std::vector<double> &sizes,
                      sizing_method method);

// The size of a scan position, or nothing outside the matched range (or without a found ladder).
std::optional<double> size_at(const ladder_fit &fit, double scan);

} // namespace mutfreq::traces
