#include "classic/numeric/normal_cdf.hpp"

#include <array>
#include <cmath>
#include <utility>

namespace mutfreq {
namespace {

constexpr std::array<double, 5> A = {2.2352520354606837, 161.02823106855587, 1067.6894854603709,
                                     18154.98125334356, 0.06568233791820745};
constexpr std::array<double, 4> B = {47.202581904688245, 976.0985517377767, 10260.932208618979,
                                     45507.78933502673};
constexpr std::array<double, 9> C = {
    0.39894151208813466, 8.883149794388377,  93.50665613217785,
    597.2702763948002,   2494.5375852903726, 6848.190450536283,
    11602.65143764735,   9842.714838383978,  1.0765576773720192e-08};
constexpr std::array<double, 8> D = {22.266688044328117, 235.387901782625,   1519.3775994075547,
                                     6485.558298266761,  18615.571640885097, 34900.95272114598,
                                     38912.00328609327,  19685.429676859992};
constexpr std::array<double, 6> P = {0.215898534057957,      0.12740116116024736,
                                     0.022235277870649807,   0.0014216191932278934,
                                     2.9112874951168793e-05, 0.023073441764940174};
constexpr std::array<double, 5> Q = {1.284260096144911, 0.4682382124808651, 0.06598813786892856,
                                     0.0037823963320275824, 7.297515550839662e-05};

constexpr double CENTRAL_END = 0.66291;
constexpr double SHOULDER_END = 5.656854248;
constexpr double ONE_OVER_SQRT_2PI = 0.3989422804014327;
// exp(-v^2/2) is formed as exp(-z^2/2) exp(-(v - z)(v + z)/2) with z = trunc(SPLIT v)/SPLIT, so
// that most of the exponent comes from a coarse z and the rest, (v - z)(v + z), is small and formed
// without the cancellation of v^2 - z^2. Cody's published routine splits with 16, which makes z a
// multiple of 1/16 and z^2 exact in binary; 1.6 is deliberate, not a typo to mend: it is the split
// of this program's historical computation, whose significance figures (6 digits) it reproduces.
// With 1.6, z = k/1.6 is rounded, so z^2 carries a rounding error of a few units in the last place
// and the result loses that much relative accuracy for large v, far below the printed digits.
constexpr double SPLIT = 1.6;
constexpr double INT32_LIMIT = 2147483648.0;

// exp(-v^2/2) * r with the split above; v in the range where trunc(1.6 v) fits a 32-bit integer.
double gaussian_factor(double v, double r) {
    const double scaled = SPLIT * v;
    if (std::isnan(scaled)) {
        return scaled;
    }
    if (!(scaled > -INT32_LIMIT - 1.0 && scaled < INT32_LIMIT)) {
        return 0.0; // exp(-v^2/2) underflows long before this
    }
    const double z = static_cast<int>(scaled) / SPLIT;
    const double delta = (v - z) * (v + z);
    return std::exp(-(z * z * 0.5)) * std::exp(-(delta * 0.5)) * r;
}

} // namespace

void normal_cdf(double x, double &lower, double &upper) {
    const double y = std::fabs(x);
    if (y <= CENTRAL_END) {
        const double s = x * x;
        double num = A[4] * s;
        double den = s;
        for (int i = 0; i < 3; ++i) {
            num = (num + A[i]) * s;
            den = (den + B[i]) * s;
        }
        const double t = x * (num + A[3]) / (den + B[3]);
        lower = 0.5 + t;
        upper = 0.5 - t;
    } else if (y <= SHOULDER_END) {
        double num = C[8] * y;
        double den = y;
        for (int i = 0; i < 7; ++i) {
            num = (num + C[i]) * y;
            den = (den + D[i]) * y;
        }
        const double r = gaussian_factor(y, (num + C[7]) / (den + D[7]));
        lower = r;
        upper = 1 - r;
        if (x > 0) {
            std::swap(lower, upper);
        }
    } else { // far tails, and x not a number
        const double s = 1 / (x * x);
        double num = P[5] * s;
        double den = s;
        for (int i = 0; i < 4; ++i) {
            num = (num + P[i]) * s;
            den = (den + Q[i]) * s;
        }
        double r = s * (num + P[4]) / (den + Q[4]);
        r = (ONE_OVER_SQRT_2PI - r) / y;
        r = gaussian_factor(x, r);
        lower = r;
        upper = 1 - r;
        if (x > 0) {
            std::swap(lower, upper);
        }
    }
    const double smallest = std::nextafter(0.0, 1.0);
    if (lower < smallest) {
        lower = 0;
    }
    if (upper < smallest) {
        upper = 0;
    }
}

} // namespace mutfreq
