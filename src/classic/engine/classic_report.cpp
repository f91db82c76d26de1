/*
 * Turns a finished analysis record into the classic program's text. The formatters build a string
 * piece by piece with append, and the print functions send that string to standard output. A
 * record has to go through both the estimates and the bootstrap first, because each report mixes
 * values from the two slots.
 */
#include "classic/engine/classic_report.hpp"

#include <cstdarg>
#include <cstdio>

#include "classic/engine/classic_constants.hpp"

namespace mutfreq {
namespace {

constexpr double Z_975 = CLASSIC_Z_975;

// Appends printf-formatted text; the same conversions as printf, so the same bytes.
__attribute__((format(printf, 2, 3))) void append(std::string &text, const char *format, ...) {
    std::va_list args;
    va_start(args, format);
    // The first vsnprintf only measures and uses up its argument list, so the second needs a copy
    // of its own.
    std::va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    // A negative length is a formatting error; like an empty result, it leaves the text unchanged.
    if (length > 0) {
        const std::size_t end = text.size();
        // The extra character is room for vsnprintf's terminating null, cut off again below: 5
        // characters plus 3 new ones grow to 9, then shrink to 8.
        text.resize(end + static_cast<std::size_t>(length) + 1);
        std::vsnprintf(text.data() + end, static_cast<std::size_t>(length) + 1, format, again);
        text.resize(end + static_cast<std::size_t>(length));
    }
    va_end(again);
}

void print(const std::string &text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
}

} // namespace

std::string format_bootstrap_opening(std::int32_t runs, std::int32_t alleles) {
    std::string text = "generating  set\n";
    // The product is formed in 64 bits so that it cannot overflow; 3 runs and 3 alleles give 9
    // dots.
    for (std::int64_t cell = 0; cell < std::int64_t{runs} * alleles; ++cell) {
        text += '.';
    }
    return text + "done\ndoing bootstrap: \n";
}

std::string format_report(const analysis_record &record) {
    std::string text;
    const double t = record.total_lambda[OBSERVED];
    // Half the width of the interval of t. In d0 the ends change places: t = 0.5 and h = 0.1 give
    // d0 = 2 with the interval 1/0.6 to 1/0.4, or 1.6667 to 2.5000.
    const double h = Z_975 * record.total_se[REPLICATE];
    // The interval of d0 = 1/t is the reciprocal of the interval of t.
    append(text, "d0 = %.4lf\n95%% CI (%.4lf,%.4lf)\n", 1 / t, 1 / (t + h), 1 / (t - h));
    append(text, "1/d0 = %.4lf\n95%% CI (%.4lf,%.4lf)\n", t, t - h, t + h);
    for (int r = 0; r < record.n_runs; ++r) {
        append(text, "estimated ge for run %d = %.4lf\n", r, record.ge[r] * t);
    }
    text += "******************************\nMutant Frequency\n";
    const double m = record.mf_asin[OBSERVED];
    const double u = record.mf_asin_se[REPLICATE];
    append(text, "estimate: %lf\n", m);
    // These ends stay on the arcsine scale and are not clamped, so the lower one can be negative.
    const double k = Z_975 * u;
    append(text, "CI(%.4lf,%.4lf)\n", m - k, m + k);
    append(text, "bootsrap SE: %lf\n", u);
    return text;
}

std::string format_batch_report(const analysis_record &record) {
    std::string text;
    const double t = record.total_lambda[OBSERVED];
    for (int r = 0; r < record.n_runs; ++r) {
        append(text, "%.4lf\n", record.ge[r] * t);
    }
    append(text, "%lf\n", record.mf_asin[OBSERVED]);
    append(text, "%lf\n", record.mf_asin_se[REPLICATE]);
    return text;
}

void print_report(const analysis_record &record) {
    print(format_report(record));
}

void print_batch_report(const analysis_record &record) {
    print(format_batch_report(record));
}

} // namespace mutfreq
