// The CRC-32 of gzip (ISO-HDLC): zlib's crc32 in value, carried across pieces the same way
// (start from 0, hand each piece the result of the last), computed with carry-less
// multiplication on x86-64 processors that have it, which is many times faster than zlib's tables.
#pragma once

#include <cstdint>
#include <string_view>

namespace zorv::connect {

std::uint32_t Crc32(std::uint32_t crc, std::string_view data);

}  // namespace zorv::connect
