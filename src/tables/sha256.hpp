// SHA-256 of a byte string, as FIPS 180-4 (Secure Hash Standard, NIST 2015) defines it: the
// message is padded to a multiple of 64 bytes with a 1 bit, zeros and its length in bits, and each
// 64-byte block is compressed into the eight 32-bit words of the state by 64 rounds. Used to name
// the exact bytes of an input file in a report's provenance; it is not used for anything secret.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace mutfreq {

// The digest of `bytes`: 32 bytes.
std::array<std::uint8_t, 32> sha256(std::string_view bytes);

// The digest as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view bytes);

} // namespace mutfreq
