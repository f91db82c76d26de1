/*
 * Turns the bytes of an ABIF trace into an abif_trace that owns its values, or into a problem
 * saying why the bytes were refused. read_abif_file loads the file and passes it to read_abif,
 * which runs read_trace inside the try block that catches refusals. read_trace first has the
 * reader class parse the directory, then asks it for tags by name and number. The entries found
 * are views into the caller's bytes, so those bytes must outlive the reader. The helpers that
 * decode numbers, text, dates and channels do no bounds checks against the file; they rely on
 * reader::find having checked the entry first.
 */
#include "traces/abif_reader.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

#include "support/outcome.hpp"
#include "traces/gzip_stream.hpp"

namespace mutfreq::traces {
namespace {

// The header: the signature, the version (int16) and the directory's own entry, which ends at
// byte 34; the rest of the 128 bytes is reserved.
constexpr std::size_t SIGNATURE_BYTES = 4;
constexpr std::size_t HEADER_ENTRY_OFFSET = 6;
constexpr std::size_t ENTRY_BYTES = 28;
constexpr std::size_t HEADER_END = HEADER_ENTRY_OFFSET + ENTRY_BYTES;
// Data of 4 bytes or fewer sit in the entry's offset field, at this offset within the entry.
constexpr std::size_t ENTRY_OFFSET_FIELD = 20;
constexpr std::size_t INLINE_DATA_BYTES = 4;

// Element types of the format.
enum element_type : int {
    TYPE_BYTE = 1,
    TYPE_CHAR = 2,
    TYPE_WORD = 3,
    TYPE_SHORT = 4,
    TYPE_LONG = 5,
    TYPE_FLOAT = 7,
    TYPE_DOUBLE = 8,
    TYPE_DATE = 10,
    TYPE_TIME = 11,
    TYPE_BOOL = 13,
    TYPE_PSTRING = 18,
    TYPE_CSTRING = 19,
    TYPE_DIRECTORY = 1023,
};

// The first bytes of a gzip stream (RFC 1952: ID1, ID2, deflate).
constexpr unsigned char GZIP_MAGIC[] = {31, 139, 8};

// The channel numbers of DATA: raw 1-4 and 105, processed 9-12 and 205, compressed 13-16 and 305,
// for dyes 1 to 5.
constexpr int RAW_CHANNELS[] = {1, 2, 3, 4, 105};
constexpr int PROCESSED_CHANNELS[] = {9, 10, 11, 12, 205};
constexpr int COMPRESSED_CHANNELS[] = {13, 14, 15, 16, 305};
// channels_of takes its list as an array of exactly this length, so a channel list with more or
// fewer numbers does not compile.
constexpr int MAX_DYES = 5;

// The one way the reader's steps refuse a file: thrown, and caught at the reader's entry points
// (read_abif, read_abif_file), which return it as the problem of their outcome.
struct trace_refused {
    problem found;
};

// Being noreturn, it lets callers use a refusal as the end of a branch: the code after a failed
// check may assume that the check held.
[[noreturn]] void refuse(const std::string &name, const std::string &message) {
    throw trace_refused{problem{name, message}};
}

// Each byte is widened to 32 unsigned bits before the shift, because a first byte of 128 or more
// shifted by 24 would not fit a signed int. Bytes 0, 0, 1, 44 give 256 + 44 = 300. The caller must
// know that four bytes are readable.
std::uint32_t be32(const unsigned char *p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

// The result is unsigned; callers that read a signed field cast it to int16. Bytes 255, 254 give
// 65534, which the cast turns into -2.
std::uint16_t be16(const unsigned char *p) {
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

// One directory entry, decoded but not yet trusted: count, sizes and type are whatever the file
// says until reader::check_data has passed it. The data view borrows the file's bytes and owns
// nothing.
struct entry {
    char name[4];
    std::int32_t number;
    int type;
    int element_size;
    std::int32_t count;
    std::int32_t data_size;
    std::size_t entry_at;  // where the entry lies in the file
    std::string_view data; // empty until checked
};

// The name comes straight from the file and may hold any byte, so those outside printable ASCII
// become '?' before they reach a message. A processed channel reads as "DATA 9".
std::string tag_text(const entry &e) {
    std::string text;
    for (const char c : e.name) {
        text += (c >= 0x20 && c < 0x7f) ? c : '?';
    }
    return text + " " + std::to_string(e.number);
}

// Keeps a view of the bytes and a reference to the name, so both must live as long as the reader.
// read_directory has to run before find; until then the entry list is empty and find reports each
// tag as absent.
class reader {
public:
    reader(std::string_view bytes, const std::string &name) : bytes_(bytes), name_(name) {}

    void read_directory();
    // The entry of a tag, its data checked against the file, or nullptr where the file has none.
    const entry *find(const char (&tag)[5], std::int32_t number);
    const std::string &name() const { return name_; }
    int version() const { return version_; }

private:
    // Does no bounds check: callers compare the offset with the size of the file beforehand.
    const unsigned char *at(std::size_t offset) const {
        return reinterpret_cast<const unsigned char *>(bytes_.data()) + offset;
    }
    void check_data(entry &e);

    std::string_view bytes_;
    const std::string &name_;
    int version_ = 0;
    // The directory occupies the bytes from directory_at_ up to but not including directory_end_;
    // check_data uses the pair to keep tag data out of it.
    std::size_t directory_at_ = 0;
    std::size_t directory_end_ = 0;
    std::vector<entry> entries_;
};

void reader::read_directory() {
    if (bytes_.size() > MAX_TRACE_FILE_BYTES) {
        refuse(name_, "is larger than " + std::to_string(MAX_TRACE_FILE_BYTES >> 20) +
                          " MB, which no trace file is");
    }
    // Tested before the header's length, so that a short file of another kind is reported as no
    // trace, and only one that begins with the signature as truncated.
    if (!is_abif(bytes_)) {
        refuse(name_, "is not a trace file (it does not start with the signature ABIF)");
    }
    if (bytes_.size() < HEADER_END) {
        refuse(name_, "is truncated: it ends inside the trace file's header");
    }
    version_ = static_cast<std::int16_t>(be16(at(SIGNATURE_BYTES)));
    // The header's entry has the same layout as those in the directory: name at 0, number at 4,
    // type at 8, element size at 10, count at 12, data size at 16, offset at 20.
    const unsigned char *header = at(HEADER_ENTRY_OFFSET);
    const int type = static_cast<std::int16_t>(be16(header + 8));
    const int element_size = static_cast<std::int16_t>(be16(header + 10));
    const auto count = static_cast<std::int32_t>(be32(header + 12));
    const std::uint32_t offset = be32(header + 20);
    if (std::memcmp(header, "tdir", 4) != 0 || type != TYPE_DIRECTORY ||
        element_size != static_cast<int>(ENTRY_BYTES)) {
        refuse(name_, "has no directory (the header's directory entry is not one)");
    }
    // Must come before the arithmetic and the reserve below: a negative count would turn into a
    // huge unsigned number, and a large one would reserve memory on the file's word alone.
    if (count < 1 || count > MAX_DIRECTORY_ENTRIES) {
        refuse(name_, "has a directory of " + std::to_string(count) +
                          " entries (a trace's holds 1 to " +
                          std::to_string(MAX_DIRECTORY_ENTRIES) + ")");
    }
    // Computed in 64 bits, where a 32-bit offset plus at most 10000 * 28 bytes cannot wrap. An
    // offset of 1000 with 3 entries ends at 1084, which may equal the file's size but not exceed
    // it.
    const std::uint64_t end = std::uint64_t{offset} + std::uint64_t(count) * ENTRY_BYTES;
    if (end > bytes_.size()) {
        refuse(name_, "is truncated or damaged: its directory lies past the end of the file");
    }
    if (offset < HEADER_END) {
        refuse(name_, "is damaged: its directory points at the file's header");
    }
    directory_at_ = offset;
    directory_end_ = static_cast<std::size_t>(end);
    entries_.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        const std::size_t entry_at = directory_at_ + static_cast<std::size_t>(i) * ENTRY_BYTES;
        const unsigned char *p = at(entry_at);
        entry e{};
        std::memcpy(e.name, p, 4);
        e.number = static_cast<std::int32_t>(be32(p + 4));
        e.type = static_cast<std::int16_t>(be16(p + 8));
        e.element_size = static_cast<std::int16_t>(be16(p + 10));
        e.count = static_cast<std::int32_t>(be32(p + 12));
        e.data_size = static_cast<std::int32_t>(be32(p + 16));
        e.entry_at = entry_at;
        if (std::memcmp(e.name, "tdir", 4) == 0) {
            refuse(name_,
                   "is damaged: its directory holds a directory entry (it points at itself)");
        }
        // Counts and sizes are stored unchecked here. find checks them when a tag is asked for, so
        // damage in a tag that nobody reads does not refuse the file.
        entries_.push_back(e);
    }
}

// Sets e.data to exactly count * element_size bytes, or refuses the file. The decoders index by
// count and element size without further checks, so this equality is what keeps them inside the
// data.
void reader::check_data(entry &e) {
    const std::string tag = tag_text(e);
    if (e.count < 0 || e.element_size <= 0 || e.data_size < 0) {
        refuse(name_, "is damaged: tag " + tag + " has a negative count or size");
    }
    // Both factors are known to be non-negative by now, and a 31-bit count times a 15-bit size
    // fits 64 bits. The stored size may be larger than needed: 3 elements of 2 bytes in 8 bytes
    // pass, and the view covers 6.
    const std::uint64_t needed = std::uint64_t(e.count) * std::uint64_t(e.element_size);
    if (needed > std::uint64_t(e.data_size)) {
        refuse(name_, "is damaged: tag " + tag + " holds " + std::to_string(e.count) +
                          " elements of " + std::to_string(e.element_size) + " bytes in " +
                          std::to_string(e.data_size) + " bytes");
    }
    const auto size = static_cast<std::size_t>(needed);
    // The stored data size, not the needed one, decides where the data lie. One short with data
    // size 2 is read from bytes 20 and 21 of its own entry, which read_directory has already shown
    // to be inside the file.
    if (static_cast<std::size_t>(e.data_size) <= INLINE_DATA_BYTES) {
        e.data = bytes_.substr(e.entry_at + ENTRY_OFFSET_FIELD, size);
        return;
    }
    const std::uint32_t offset = be32(at(e.entry_at + ENTRY_OFFSET_FIELD));
    if (std::uint64_t{offset} + size > bytes_.size()) {
        refuse(name_,
               "is truncated or damaged: the data of tag " + tag + " lie past the end of the file");
    }
    // Two ranges overlap when each starts before the other ends. With a directory at 1000 to 1056,
    // data at 990 of 10 bytes end at 1000 and pass, while 11 bytes reach into it and are refused.
    if (offset < directory_end_ && offset + size > directory_at_) {
        refuse(name_, "is damaged: the data of tag " + tag + " point into the directory");
    }
    e.data = bytes_.substr(offset, size);
}

// The first entry that matches wins, so a duplicate further on is ignored. The pointer stays valid
// because the list does not grow after read_directory. A tag that is present but damaged refuses
// the whole file, even if the trace could do without it.
const entry *reader::find(const char (&tag)[5], std::int32_t number) {
    for (entry &e : entries_) {
        if (std::memcmp(e.name, tag, 4) == 0 && e.number == number) {
            check_data(e);
            return &e;
        }
    }
    return nullptr;
}

// The integer values of an entry of type byte, word, short or long; nothing for another type.
std::optional<std::vector<std::int32_t>> integers(const entry &e) {
    const auto *p = reinterpret_cast<const unsigned char *>(e.data.data());
    const auto n = static_cast<std::size_t>(e.count);
    std::vector<std::int32_t> values(n);
    if (e.type == TYPE_BYTE && e.element_size == 1) {
        for (std::size_t i = 0; i < n; ++i) {
            values[i] = p[i];
        }
    } else if (e.type == TYPE_WORD && e.element_size == 2) {
        for (std::size_t i = 0; i < n; ++i) {
            values[i] = be16(p + 2 * i);
        }
    } else if (e.type == TYPE_SHORT && e.element_size == 2) {
        for (std::size_t i = 0; i < n; ++i) {
            values[i] = static_cast<std::int16_t>(be16(p + 2 * i));
        }
    } else if (e.type == TYPE_LONG && e.element_size == 4) {
        for (std::size_t i = 0; i < n; ++i) {
            values[i] = static_cast<std::int32_t>(be32(p + 4 * i));
        }
    } else {
        return std::nullopt;
    }
    return values;
}

// Blanks inside the text stay; a text of nothing but blanks becomes empty.
std::string trimmed(std::string text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\0'; };
    while (!text.empty() && blank(text.back())) {
        text.pop_back();
    }
    std::size_t first = 0;
    while (first < text.size() && blank(text[first])) {
        ++first;
    }
    return text.substr(first);
}

// The text of a pString, a cString or a char array, trimmed of blanks and NULs; empty for an entry
// of another type.
std::string text_of(const entry *e) {
    // An absent tag gives the same empty text as one of the wrong type, so callers can pass the
    // result of find without testing it.
    if (e == nullptr || e->element_size != 1) {
        return "";
    }
    std::string_view data = e->data;
    if (e->type == TYPE_PSTRING) {
        if (data.empty()) {
            return "";
        }
        // The first byte is the length, read as unsigned so that 128 and above stay positive. It
        // is capped by the bytes present: a length of 5 followed by only "A1" gives min(5, 2) = 2
        // characters.
        const std::size_t length = static_cast<unsigned char>(data[0]);
        data = data.substr(1, std::min(length, data.size() - 1));
    } else if (e->type == TYPE_CSTRING) {
        // Without a NUL, find returns npos and substr keeps the whole text.
        data = data.substr(0, data.find('\0'));
    } else if (e->type != TYPE_CHAR && e->type != TYPE_BYTE) {
        return "";
    }
    return trimmed(std::string(data));
}

std::optional<abif_date> date_of(const entry *e) {
    if (e == nullptr || e->type != TYPE_DATE || e->element_size != 4 || e->count < 1) {
        return std::nullopt;
    }
    // Four bytes are present, since the count is at least 1 and the element size is 4. The year
    // takes two bytes, month and day one each: 7, 232, 3, 15 is 7 * 256 + 232 = 2024, month 3, day
    // 15. The values are not range-checked.
    const auto *p = reinterpret_cast<const unsigned char *>(e->data.data());
    return abif_date{static_cast<std::int16_t>(be16(p)), p[2], p[3]};
}

std::optional<abif_time> time_of(const entry *e) {
    if (e == nullptr || e->type != TYPE_TIME || e->element_size != 4 || e->count < 1) {
        return std::nullopt;
    }
    const auto *p = reinterpret_cast<const unsigned char *>(e->data.data());
    return abif_time{p[0], p[1], p[2], p[3]};
}

// A compressed channel: a gzip stream of big-endian int32 values, one per scan.
std::vector<std::int32_t> inflate_channel(reader &file, const entry &e) {
    const outcome<std::string> bytes = gunzip(e.data, MAX_SCANS * 4);
    if (!bytes) {
        refuse(file.name(), "the compressed channel " + tag_text(e) +
                                " cannot be read: " + bytes.refused().message);
    }
    if (bytes->size() % 4 != 0) {
        refuse(file.name(),
               "the compressed channel " + tag_text(e) + " does not hold whole 4-byte values");
    }
    std::vector<std::int32_t> values(bytes->size() / 4);
    const auto *p = reinterpret_cast<const unsigned char *>(bytes->data());
    for (std::size_t i = 0; i < values.size(); ++i) {
        values[i] = static_cast<std::int32_t>(be32(p + 4 * i));
    }
    return values;
}

// The non-empty channels of one kind, in dye order.
std::vector<abif_channel> channels_of(reader &file, const int (&numbers)[MAX_DYES],
                                      channel_source source) {
    std::vector<abif_channel> channels;
    for (int d = 0; d < MAX_DYES; ++d) {
        const entry *e = file.find("DATA", numbers[d]);
        if (e == nullptr || e->count == 0) {
            continue;
        }
        // Stops an oversized channel before integers allocates for it. Elements of 1 byte are
        // exempt because their count may be that of compressed bytes, not scans; the check after
        // decoding covers them.
        if (e->element_size > 1 && static_cast<std::size_t>(e->count) > MAX_SCANS) {
            refuse(file.name(), "the channel " + tag_text(*e) + " has " + std::to_string(e->count) +
                                    " scans (a trace has at most " + std::to_string(MAX_SCANS) +
                                    ")");
        }
        abif_channel channel;
        // The dye follows from the position in the list, not from the channels found so far: if
        // the second is missing, the result holds dyes 1, 3 and so on.
        channel.dye = d + 1;
        channel.source = source;
        // Compression is recognised by content, not by channel number, so it applies to each of
        // the three lists. The length test keeps memcmp inside the data.
        const bool gzip = e->element_size == 1 && e->data.size() >= sizeof GZIP_MAGIC &&
                          std::memcmp(e->data.data(), GZIP_MAGIC, sizeof GZIP_MAGIC) == 0;
        if (gzip) {
            channel.values = inflate_channel(file, *e);
        } else if (std::optional<std::vector<std::int32_t>> values = integers(*e)) {
            channel.values = std::move(*values);
        } else {
            refuse(file.name(), "the channel " + tag_text(*e) + " has element type " +
                                    std::to_string(e->type) + ", which is not a channel's");
        }
        if (channel.values.size() > MAX_SCANS) {
            refuse(file.name(),
                   "the channel " + tag_text(*e) + " has " + std::to_string(channel.values.size()) +
                       " scans (a trace has at most " + std::to_string(MAX_SCANS) + ")");
        }
        // A gzip stream may inflate to nothing although its entry had bytes; such a channel is
        // dropped like one with a count of 0.
        if (!channel.values.empty()) {
            channels.push_back(std::move(channel));
        }
    }
    return channels;
}

} // namespace

bool is_abif(std::string_view bytes) {
    return bytes.size() >= SIGNATURE_BYTES && bytes.substr(0, SIGNATURE_BYTES) == "ABIF";
}

namespace {

abif_trace read_trace(std::string_view bytes, const std::string &name,
                      const abif_options &options) {
    reader file(bytes, name);
    file.read_directory();
    abif_trace trace;
    trace.version = file.version();

    // The three steps run in order of preference, and each later one only if the list is still
    // empty, so a trace never mixes kinds. The raw and processed choices each allow just one step.
    if (options.channels != channel_choice::raw) {
        trace.channels = channels_of(file, PROCESSED_CHANNELS, channel_source::processed);
    }
    if (trace.channels.empty() && options.channels != channel_choice::processed) {
        trace.channels = channels_of(file, RAW_CHANNELS, channel_source::raw);
    }
    if (trace.channels.empty() && options.channels == channel_choice::preferred) {
        trace.channels = channels_of(file, COMPRESSED_CHANNELS, channel_source::compressed);
    }
    if (trace.channels.empty()) {
        refuse(name, options.channels == channel_choice::raw         ? "holds no raw data channel"
                     : options.channels == channel_choice::processed ? "holds no processed data "
                                                                       "channel"
                                                                     : "holds no data channel");
    }
    // Scan i must mean the same moment in each dye, so channels of unequal length cannot be used
    // together.
    for (const abif_channel &channel : trace.channels) {
        if (channel.values.size() != trace.channels.front().values.size()) {
            refuse(name, "its data channels have different numbers of scans");
        }
    }
    for (abif_channel &channel : trace.channels) {
        // Names and wavelengths are looked up by the channel's dye number, not its index, which
        // differ when a dye has no channel.
        channel.dye_name = text_of(file.find("DyeN", channel.dye));
        if (const entry *w = file.find("DyeW", channel.dye)) {
            if (const auto values = integers(*w); values && !values->empty()) {
                channel.wavelength = values->front();
            }
        }
    }
    trace.dye_set = text_of(file.find("DySN", 1));
    trace.sample_name = text_of(file.find("SpNm", 1));
    if (trace.sample_name.empty()) {
        // 3500-series and SeqStudio files keep the sample type in SMPL ("Sample"), which names
        // nothing; older software kept the sample name there.
        const std::string smpl = text_of(file.find("SMPL", 1));
        if (smpl != "Sample") {
            trace.sample_name = smpl;
        }
    }
    trace.well = text_of(file.find("TUBE", 1));
    // The tags are numbered from 1 and the arrays from 0. A missing date or time stays nullopt in
    // its slot, so the others keep their positions.
    for (int i = 0; i < 4; ++i) {
        trace.run_dates[static_cast<std::size_t>(i)] = date_of(file.find("RUND", i + 1));
        trace.run_times[static_cast<std::size_t>(i)] = time_of(file.find("RUNT", i + 1));
        trace.instrument[static_cast<std::size_t>(i)] = text_of(file.find("HCFG", i + 1));
    }
    trace.model = text_of(file.find("MODL", 1));
    trace.size_standard = text_of(file.find("StdF", 1));
    if (const entry *e = file.find("OfSc", 1)) {
        if (std::optional<std::vector<std::int32_t>> scans = integers(*e)) {
            trace.off_scale = std::move(*scans);
            // Sorted because abif_trace promises increasing scans and the file's order is not
            // relied on. Repeated scans are kept.
            std::sort(trace.off_scale.begin(), trace.off_scale.end());
        }
    }
    return trace;
}

} // namespace

outcome<abif_trace> read_abif(std::string_view bytes, const std::string &name,
                              const abif_options &options) {
    try {
        return read_trace(bytes, name, options);
    } catch (trace_refused &refused) {
        return std::move(refused.found);
    }
}

outcome<abif_trace> read_abif_file(const std::string &path, const abif_options &options) {
    std::FILE *stream = std::fopen(path.c_str(), "rb");
    if (stream == nullptr) {
        return problem{path, std::string("cannot be read: ") + std::strerror(errno)};
    }
    std::string bytes;
    char buffer[1 << 16];
    for (;;) {
        const std::size_t got = std::fread(buffer, 1, sizeof buffer, stream);
        bytes.append(buffer, got);
        // A short read means the end of the file or an error, told apart below. Reading also stops
        // once the limit is passed, at most one 64 KB buffer beyond it, and read_directory then
        // refuses the excess by size.
        if (got < sizeof buffer || bytes.size() > MAX_TRACE_FILE_BYTES) {
            break;
        }
    }
    // The error state is saved before fclose, which ends the use of the stream and may change
    // errno.
    const bool failed = std::ferror(stream) != 0;
    const int error = errno;
    std::fclose(stream);
    if (failed) {
        return problem{path, std::string("cannot be read: ") + std::strerror(error)};
    }
    return read_abif(bytes, path, options);
}

} // namespace mutfreq::traces
