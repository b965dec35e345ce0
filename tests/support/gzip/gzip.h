// Gzip for tests: bodies as a server that compresses them sends them.
#pragma once

#include <string>
#include <string_view>

namespace zorv::testing {

// `data` as one gzip member (zlib's default level).
std::string Gzip(std::string_view data);

}  // namespace zorv::testing
