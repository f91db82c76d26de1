// A small ABIF writer for the trace tests: the 128-byte header with the directory's own entry,
// the tags' data, and the directory at the end, big-endian throughout; and synthetic traces of
// Gaussian peaks at the scans a known mobility curve gives their sizes.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace trace_test {

inline void put16(std::string &out, int value) {
    out += static_cast<char>((value >> 8) & 0xff);
    out += static_cast<char>(value & 0xff);
}

inline void put32(std::string &out, std::int64_t value) {
    const auto v = static_cast<std::uint32_t>(value);
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += static_cast<char>((v >> shift) & 0xff);
    }
}

class abif_writer {
public:
    struct tag {
        std::string name;
        std::int32_t number;
        int type;
        int element_size;
        std::int32_t count;
        std::string data;
    };

    void add(const std::string &name, std::int32_t number, int type, int element_size,
             std::int32_t count, std::string data) {
        tags.push_back(tag{name, number, type, element_size, count, std::move(data)});
    }
    void shorts(const std::string &name, std::int32_t number, const std::vector<int> &values) {
        std::string data;
        for (const int v : values) {
            put16(data, v);
        }
        add(name, number, 4, 2, static_cast<std::int32_t>(values.size()), data);
    }
    void longs(const std::string &name, std::int32_t number, const std::vector<int> &values) {
        std::string data;
        for (const int v : values) {
            put32(data, v);
        }
        add(name, number, 5, 4, static_cast<std::int32_t>(values.size()), data);
    }
    void pstring(const std::string &name, std::int32_t number, const std::string &text) {
        add(name, number, 18, 1, static_cast<std::int32_t>(text.size() + 1),
            std::string(1, static_cast<char>(text.size())) + text);
    }
    void cstring(const std::string &name, std::int32_t number, const std::string &text) {
        add(name, number, 19, 1, static_cast<std::int32_t>(text.size() + 1),
            text + std::string(1, '\0'));
    }
    void chars(const std::string &name, std::int32_t number, const std::string &text) {
        add(name, number, 2, 1, static_cast<std::int32_t>(text.size()), text);
    }
    void date(std::int32_t number, int year, int month, int day) {
        std::string data;
        put16(data, year);
        data += static_cast<char>(month);
        data += static_cast<char>(day);
        add("RUND", number, 10, 4, 1, data);
    }
    void time(std::int32_t number, int hour, int minute, int second, int hundredths) {
        add("RUNT", number, 11, 4, 1,
            std::string{static_cast<char>(hour), static_cast<char>(minute),
                        static_cast<char>(second), static_cast<char>(hundredths)});
    }

    // The file: header, data (those over 4 bytes), directory.
    std::string bytes() const {
        std::string data_part;
        std::vector<std::int64_t> offsets;
        for (const tag &t : tags) {
            if (t.data.size() > 4) {
                offsets.push_back(128 + static_cast<std::int64_t>(data_part.size()));
                data_part += t.data;
            } else {
                offsets.push_back(-1);
            }
        }
        const std::int64_t directory_at = 128 + static_cast<std::int64_t>(data_part.size());
        std::string out = "ABIF";
        put16(out, 101);
        out += "tdir";
        put32(out, 1);
        put16(out, 1023);
        put16(out, 28);
        put32(out, static_cast<std::int64_t>(tags.size()));
        put32(out, static_cast<std::int64_t>(tags.size()) * 28);
        put32(out, directory_at);
        put32(out, 0);
        out.resize(128, '\0');
        out += data_part;
        for (std::size_t i = 0; i < tags.size(); ++i) {
            const tag &t = tags[i];
            out += t.name.substr(0, 4);
            put32(out, t.number);
            put16(out, t.type);
            put16(out, t.element_size);
            put32(out, t.count);
            put32(out, static_cast<std::int64_t>(t.data.size()));
            if (offsets[i] >= 0) {
                put32(out, offsets[i]);
            } else {
                std::string inline_data = t.data;
                inline_data.resize(4, '\0');
                out += inline_data;
            }
            put32(out, 0);
        }
        return out;
    }

    std::vector<tag> tags;
};

// The scan at which a fragment of `size` bases runs in the synthetic traces: a Southern hyperbola
// (size = L0 + c / (m0 - scan): 35 bases near scan 1500, 500 near 8000, the bases per scan
// doubling between them as in a 3130xl run) with a small quadratic term, so that the local
// Southern method is not exact on it.
inline double synthetic_size(double scan) {
    return -998 + 2.164e7 / (22444 - scan) + 2e-8 * (scan - 4000) * (scan - 4000);
}

inline double synthetic_scan(double size) {
    double scan = 22444 - 2.164e7 / (size + 998);
    for (int i = 0; i < 60; ++i) {
        const double f = synthetic_size(scan) - size;
        const double df = 2.164e7 / ((22444 - scan) * (22444 - scan)) + 4e-8 * (scan - 4000);
        scan -= f / df;
    }
    return scan;
}

struct synthetic_peak {
    double scan;
    double height;
};

// A channel of `scans` values: a flat baseline of `baseline` RFU and Gaussian peaks of width
// sigma 2.5 scans (rounded to whole RFU, clipped to the 16-bit range).
inline std::vector<int> synthetic_channel(std::size_t scans,
                                          const std::vector<synthetic_peak> &peaks,
                                          double baseline = 20) {
    std::vector<double> values(scans, baseline);
    for (const synthetic_peak &peak : peaks) {
        for (std::size_t i = 0; i < scans; ++i) {
            const double z = (static_cast<double>(i) - peak.scan) / 2.5;
            if (std::fabs(z) < 8) {
                values[i] += peak.height * std::exp(-0.5 * z * z);
            }
        }
    }
    std::vector<int> out;
    for (const double v : values) {
        out.push_back(static_cast<int>(std::lround(std::fmin(v, 32767))));
    }
    return out;
}

} // namespace trace_test
