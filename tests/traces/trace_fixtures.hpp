// Synthetic trace files for the tests: five dyes (6-FAM, VIC, NED, PET, LIZ), the GS500 LIZ
// standard in the fifth channel, and peaks of given sizes in the first, written by abif_writer.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "traces/abif_writer.hpp"
#include "traces/size_standards.hpp"

namespace trace_test {

// The folder of Debian's sample trace files (r-cran-seqinr), or empty: a test then skips, except
// under CI=true, where their absence is a failure.
inline std::string seqinr_folder() {
    const std::string folder = SEQINR_ABIF_DIR;
    if (std::filesystem::exists(folder + "/1_0000206138_C01_005.fsa")) {
        return folder;
    }
    const char *ci = std::getenv("CI");
    if (ci != nullptr && std::string(ci) == "true") {
        ADD_FAILURE() << "Debian's r-cran-seqinr sample files are missing from " << folder
                      << " (tools/setup-debian tests installs them)";
    }
    return "";
}

// Where the channels are stored.
enum class layout {
    raw,        // DATA 1-4, 105
    processed,  // DATA 9-12, 205, and raw channels of noise beside them
    compressed, // DATA 13-16, 305: gzip streams of int32 values
    hid,        // DATA 1-12 present but empty, the data in 105 and 205 ... and in 13-16
};

struct synthetic_trace {
    std::vector<std::pair<double, double>> alleles; // (size, height) in 6-FAM
    std::vector<double> standard_sizes = mutfreq::traces::find_size_standard("GS500LIZ")->sizes;
    std::vector<double> extra_standard_peaks; // sizes of peaks in the standard's channel off it
    double standard_height = 800;
    std::string sample_name = "S1";
    std::string well = "A1";
    std::string size_standard = "GS500LIZ(35-500)";
    layout where = layout::raw;
    bool optional_tags = true; // DySN, TUBE, RUND, RUNT, HCFG, MODL, StdF
    std::size_t scans = 9000;
};

inline std::string gzip_bytes(const std::string &data) {
    z_stream z{};
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, data.size()) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

inline std::string int32_stream(const std::vector<int> &values) {
    std::string data;
    for (const int v : values) {
        put32(data, v);
    }
    return data;
}

inline abif_writer trace_writer(const synthetic_trace &synthetic) {
    std::vector<std::vector<int>> channels(5);
    std::vector<synthetic_peak> data;
    for (const auto &[size, height] : synthetic.alleles) {
        data.push_back({synthetic_scan(size), height});
    }
    std::vector<synthetic_peak> standard;
    for (const double size : synthetic.standard_sizes) {
        standard.push_back({synthetic_scan(size), synthetic.standard_height});
    }
    for (const double size : synthetic.extra_standard_peaks) {
        standard.push_back({synthetic_scan(size), synthetic.standard_height * 0.9});
    }
    channels[0] = synthetic_channel(synthetic.scans, data);
    channels[1] = synthetic_channel(synthetic.scans, {});
    channels[2] = synthetic_channel(synthetic.scans, {});
    channels[3] = synthetic_channel(synthetic.scans, {});
    channels[4] = synthetic_channel(synthetic.scans, standard);

    abif_writer w;
    const int raw[] = {1, 2, 3, 4, 105};
    const int processed[] = {9, 10, 11, 12, 205};
    const int compressed[] = {13, 14, 15, 16, 305};
    const char *names[] = {"6-FAM", "VIC", "NED", "PET", "  LIZ"};
    const int wavelengths[] = {522, 554, 575, 595, 655};
    for (int d = 0; d < 5; ++d) {
        switch (synthetic.where) {
        case layout::raw:
            w.shorts("DATA", raw[d], channels[d]);
            break;
        case layout::processed:
            // Raw channels of a different signal, so that a test sees which was read.
            w.shorts("DATA", raw[d], synthetic_channel(synthetic.scans, {}, 500));
            w.shorts("DATA", processed[d], channels[d]);
            break;
        case layout::compressed: {
            const std::string stream = gzip_bytes(int32_stream(channels[d]));
            w.add("DATA", compressed[d], 1, 1, static_cast<std::int32_t>(stream.size()), stream);
            break;
        }
        case layout::hid: {
            w.shorts("DATA", raw[d], {});
            w.shorts("DATA", processed[d], {});
            const std::string stream = gzip_bytes(int32_stream(channels[d]));
            w.add("DATA", compressed[d], 1, 1, static_cast<std::int32_t>(stream.size()), stream);
            break;
        }
        }
        w.pstring("DyeN", d + 1, names[d]);
        w.shorts("DyeW", d + 1, {wavelengths[d]});
    }
    w.pstring("SpNm", 1, synthetic.sample_name);
    if (synthetic.optional_tags) {
        w.pstring("DySN", 1, "G5");
        w.pstring("TUBE", 1, synthetic.well);
        w.date(1, 2026, 3, 14);
        w.date(2, 2026, 3, 14);
        w.time(1, 9, 26, 53, 0);
        w.time(2, 10, 1, 2, 50);
        w.cstring("HCFG", 1, "CE");
        w.cstring("HCFG", 2, "37XX");
        w.cstring("HCFG", 3, "3730xl");
        w.cstring("HCFG", 4, "UnitID=1;");
        w.chars("MODL", 1, "3730");
        w.pstring("StdF", 1, synthetic.size_standard);
    }
    return w;
}

inline std::string trace_bytes(const synthetic_trace &synthetic) {
    return trace_writer(synthetic).bytes();
}

} // namespace trace_test
