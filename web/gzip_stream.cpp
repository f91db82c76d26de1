// The page's gunzip: it has no zlib, so the compressed channels of re-saved trace files are
// refused with their reason (src/traces/gzip_stream.hpp).
#include "traces/gzip_stream.hpp"

namespace mutfreq::traces {

outcome<std::string> gunzip(std::string_view, std::size_t) {
    return problem{"", "the page does not read compressed channels; use the command line"};
}

} // namespace mutfreq::traces
