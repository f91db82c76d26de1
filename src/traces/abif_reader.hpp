// Reading the trace files of capillary sequencers: the ABIF format (Applied Biosystems' "Applied
// Biosystems Genetic Analysis Data File Format", 2009, in its public description) of .fsa and
// .hid files.
//
// A file is a 128-byte header that holds the signature "ABIF", a version and one directory entry
// describing the directory; the directory is a list of 28-byte entries (name, number, element
// type, element size, element count, data size, data offset) whose data lie elsewhere in the file,
// or in the offset field itself when they take 4 bytes or fewer. All integers are big-endian.
// Every offset and size is checked against the file's length and every count against overflow;
// the directory may not overlap its own header entry nor point at itself.
//
// The reader keeps the tags that fragment analysis uses: the dye channels (raw DATA 1-4 and 105,
// processed DATA 9-12 and 205, and the gzip-compressed int32 channels DATA 13-16 and 305 that
// files re-saved by a free sizing tool hold), the dye names and wavelengths (DyeN, DyeW), the dye
// set (DySN), the sample name (SpNm, else SMPL), the plate well (TUBE), the run's dates and times
// (RUND, RUNT), the instrument (HCFG, MODL), the size standard (StdF) and the off-scale scans
// (OfSc). Every tag but the channels is optional. Nothing is printed; a file that cannot be a
// trace is refused: the outcome's problem is {FILE, message}.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/outcome.hpp"

namespace mutfreq::traces {

// The most bytes of a trace file. A 3730xl run of 10 000 scans in five channels is about 400 KB
// and the largest 3500 files with every extra channel and the instrument's records stay under
// 10 MB; a larger file is not a trace.
inline constexpr std::size_t MAX_TRACE_FILE_BYTES = std::size_t{64} << 20;

// The most directory entries: real files hold a few hundred (3500-series files about 400); a
// directory of more is not a trace's.
inline constexpr std::int32_t MAX_DIRECTORY_ENTRIES = 10000;

// The most scans of a channel: runs of the long-read instruments reach 20 000 scans; ten times
// that bounds the memory a decompressed channel may take.
inline constexpr std::size_t MAX_SCANS = 200000;

// Which stored channels are read: the processed ones where the file has them (else the raw, else
// the compressed), or only one kind.
enum class channel_choice { preferred, raw, processed };

// Where a channel's values came from.
enum class channel_source { raw, processed, compressed };

struct abif_channel {
    int dye = 0;                   // 1 to 5: the dye's number in DyeN, DyeW
    std::string dye_name;          // DyeN with the instrument's padding trimmed; may be empty
    std::optional<int> wavelength; // DyeW, nm
    channel_source source = channel_source::raw;
    std::vector<std::int32_t> values; // one fluorescence value (RFU) per scan
};

struct abif_date {
    int year = 0;
    int month = 0;
    int day = 0;
};

struct abif_time {
    int hour = 0;
    int minute = 0;
    int second = 0;
    int hundredths = 0;
};

struct abif_trace {
    int version = 0;
    std::vector<abif_channel> channels; // in dye order; at least one
    std::string dye_set;                // DySN
    std::string sample_name;            // SpNm, else SMPL where it is not the bare "Sample"
    std::string well;                   // TUBE ("A1"), as stored
    std::array<std::optional<abif_date>, 4> run_dates; // RUND 1-4
    std::array<std::optional<abif_time>, 4> run_times; // RUNT 1-4
    std::array<std::string, 4> instrument;             // HCFG 1-4: class, family, name, parameters
    std::string model;                                 // MODL
    std::string size_standard;                         // StdF 1
    std::vector<std::int32_t> off_scale;               // OfSc: saturated scans, increasing
};

// The options of reading.
struct abif_options {
    channel_choice channels = channel_choice::preferred;
};

// True if the bytes start with the ABIF signature (a trace, not a peak table).
bool is_abif(std::string_view bytes);

// Reads a trace from its bytes; `name` is the file's name in messages. Refused with the problem
// {name, message} where the bytes cannot be a trace.
outcome<abif_trace> read_abif(std::string_view bytes, const std::string &name,
                              const abif_options &options);

// Reads a file whole (at most MAX_TRACE_FILE_BYTES) and then as read_abif.
outcome<abif_trace> read_abif_file(const std::string &path, const abif_options &options);

} // namespace mutfreq::traces
