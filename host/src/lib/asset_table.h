#pragma once
// The shape of the generated table of embedded UI files.

#include <cstddef>
#include <cstdint>

namespace veskora::assets {

struct AssetBlob {
  std::uint64_t offset;  // into AssetTable::data
  std::uint64_t size;    // compressed size
};

struct AssetEntry {
  const char* path;  // sorted ascending
  std::uint32_t blob;
  std::uint64_t size;  // uncompressed size
};

struct AssetTable {
  const AssetEntry* entries;
  std::size_t entry_count;
  const AssetBlob* blobs;
  std::size_t blob_count;
  const unsigned char* data;
};

// Defined by the generated source.
AssetTable embedded_assets();

}  // namespace veskora::assets
