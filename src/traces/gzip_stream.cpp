/*
 * Inflates a gzip stream held in memory into a string, one 16 KiB buffer at a time. The loop ends
 * at the stream's own end marker, and each failure releases zlib's state before it returns a
 * problem.
 */
#include "traces/gzip_stream.hpp"

#include <zlib.h>

namespace mutfreq::traces {

outcome<std::string> gunzip(std::string_view stream, std::size_t max_bytes) {
    z_stream z{};
    // 15 window bits, +16: a gzip header and trailer (RFC 1952) around the deflate stream.
    constexpr int GZIP_WINDOW_BITS = 15 + 16;
    if (inflateInit2(&z, GZIP_WINDOW_BITS) != Z_OK) {
        return problem{"", "zlib could not start"};
    }
    std::string out;
    char buffer[1 << 14];
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(stream.data()));
    z.avail_in = static_cast<uInt>(stream.size());
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        z.next_out = reinterpret_cast<Bytef *>(buffer);
        z.avail_out = sizeof buffer;
        status = inflate(&z, Z_NO_FLUSH);
        // Input that runs out early shows as Z_BUF_ERROR on the call that can make no progress;
        // any other status, a request for a preset dictionary included, counts as damage.
        if (status != Z_OK && status != Z_STREAM_END) {
            inflateEnd(&z);
            return problem{"", status == Z_BUF_ERROR ? "the stream is truncated"
                                                     : "the stream is damaged"};
        }
        out.append(buffer, sizeof buffer - z.avail_out);
        // Tested after each buffer, so the output passes the cap by at most 16384 bytes before it
        // is refused.
        if (out.size() > max_bytes) {
            inflateEnd(&z);
            return problem{"",
                           "it decompresses to more than " + std::to_string(max_bytes) + " bytes"};
        }
    }
    inflateEnd(&z);
    return out;
}

} // namespace mutfreq::traces
