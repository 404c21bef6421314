#pragma once
// Turns a directory tree into a sorted path table over de-duplicated,
// Brotli-compressed blobs, and writes it as generated C++.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace veskora::embed {

struct Entry {
  std::string path;        // "/index.html", always with a leading slash and forward slashes
  std::size_t blob = 0;    // index into Bundle::blobs
  std::uint64_t size = 0;  // uncompressed size
};

struct Bundle {
  std::vector<Entry> entries;      // sorted by path
  std::vector<std::string> blobs;  // Brotli streams, one per distinct content
};

// Top-level folder of the UI build that only the browser needs (the in-page
// OCR engine); the host recognises natively, so it is never embedded.
inline constexpr const char* kWebOnlyDir = "web-only";

// Files above this size are compressed at a lower level (see collect).
inline constexpr std::size_t kLargeFile = 1 << 20;

// Reads every regular file under `root` except those under kWebOnlyDir. Throws std::runtime_error on I/O or
// compression failure: the build must stop rather than ship a partial table.
Bundle collect(const std::filesystem::path& root, int quality = 11);

// Writes `<name>.cpp` defining the table declared by host/src/lib/asset_table.h,
// and `<name>.bin` with the blobs back to back, pulled in with .incbin so the
// compiler never parses megabytes of array initialisers.
void write_cpp(const Bundle& bundle, const std::filesystem::path& out_cpp);

}  // namespace veskora::embed
