#pragma once
#include <string>
#include <string_view>

namespace veskora::server {

// Snapshots are stored as a zstd frame of the bytes received; unpacking
// gives those bytes back exactly. JSON never starts with the frame's magic
// number, so data stored uncompressed (older rows) still reads as itself.
std::string pack_snapshot(std::string_view json);
std::string unpack_snapshot(std::string_view stored);  // throws on a damaged frame

}  // namespace veskora::server
