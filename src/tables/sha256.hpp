// SHA-256 (FIPS 180-4, Secure Hash Standard) of an input's bytes, which names the exact bytes of an
// input file in a report's provenance and tells a file given twice; it is not used for anything
// secret. The command line takes it from nettle (sha256.cpp); the page, which has no nettle, from
// the browser's Web Crypto, computed by its worker before the run (web/sha256.cpp).
#pragma once

#include <string>
#include <string_view>

namespace mutfreq {

// The digest of `bytes` as 64 lower-case hexadecimal digits; empty where it is not known (in the
// page, for bytes that are not an input file the worker was given).
std::string sha256_hex(std::string_view bytes);

} // namespace mutfreq
