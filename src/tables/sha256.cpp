/*
 * Hashes a byte string in one pass with Nettle and returns the 32-byte digest as 64 lower-case hex
 * digits.
 */
#include "tables/sha256.hpp"

#include <nettle/sha2.h>

#include <cstdint>

namespace mutfreq {

std::string sha256_hex(std::string_view bytes) {
    sha256_ctx context;
    nettle_sha256_init(&context);
    nettle_sha256_update(&context, bytes.size(),
                         reinterpret_cast<const std::uint8_t *>(bytes.data()));
    std::uint8_t digest[SHA256_DIGEST_SIZE];
    nettle_sha256_digest(&context, sizeof digest, digest);
    static constexpr char HEX[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * sizeof digest);
    for (const std::uint8_t byte : digest) {
        // High half first: the byte 0xa7 is written as "a7".
        text += HEX[byte >> 4];
        text += HEX[byte & 0xf];
    }
    return text;
}

} // namespace mutfreq
