// Decompressing the gzip streams (RFC 1952) of the compressed channels of re-saved trace files,
// with a cap on the size they decompress to. zlib does the inflation; the page's build, which has
// no zlib, has a version that refuses every stream.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "support/outcome.hpp"

namespace mutfreq::traces {

// The decompressed bytes, or a refusal (no place; its message says why: the stream is damaged, or
// would decompress to more than `max_bytes`).
outcome<std::string> gunzip(std::string_view stream, std::size_t max_bytes);

} // namespace mutfreq::traces
