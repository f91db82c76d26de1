// The SHA-256 of the inputs in the page, which has no nettle: the worker hashes every file it puts
// into the module's file system with the browser's Web Crypto (crypto.subtle.digest, which is
// asynchronous, so before the run starts) and offers the digests to the module through its
// `inputDigest` hook, which finds the file whose bytes are exactly these. The same interface as the
// command line's (tables/sha256.hpp).
#include <emscripten.h>

#include <cstdint>

#include "tables/sha256.hpp"

namespace mutfreq {
namespace {

// clang-format off
EM_JS(int, find_input_digest, (const std::uint8_t *bytes, double size, char *digest), {
    const hex = Module["inputDigest"] ? Module["inputDigest"](HEAPU8.subarray(bytes, bytes + size))
                                      : null;
    if (!hex) {
        return 0;
    }
    stringToUTF8(hex, digest, 65);
    return 1;
});
// clang-format on

} // namespace

std::string sha256_hex(std::string_view bytes) {
    char digest[65] = {};
    if (!find_input_digest(reinterpret_cast<const std::uint8_t *>(bytes.data()),
                           static_cast<double>(bytes.size()), digest)) {
        return {};
    }
    return digest;
}

} // namespace mutfreq
