/*
 * Turns a raw request path into a response by trying candidate files against the AssetSource in
 * use. resolve holds the routing and calls the virtual read, which either finds and decompresses
 * an entry of the sorted table or loads a file below a root directory. Failure is nullopt in both,
 * so resolve treats a damaged blob like a missing file and moves on.
 */
#include "assets.h"

#include <brotli/decode.h>

#include "veskora/web_path.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

namespace veskora::assets {

std::optional<std::string> decompress(const unsigned char* data, std::size_t size, std::uint64_t expected) {
  std::string out(expected, '\0');
  std::size_t out_size = out.size();
  if (expected == 0) {
    // Brotli still needs a valid empty stream; decode into a scratch byte.
    uint8_t scratch = 0;
    out_size = 0;
    auto r = BrotliDecoderDecompress(size, data, &out_size, &scratch);
    if (r != BROTLI_DECODER_RESULT_SUCCESS || out_size != 0) return std::nullopt;
    return std::string();
  }
  auto r = BrotliDecoderDecompress(size, data, &out_size, reinterpret_cast<uint8_t*>(out.data()));
  // out_size went in as the buffer's capacity and came back as the bytes written. A stream shorter
  // than expected is caught by the comparison; a longer one makes the decoder itself fail.
  if (r != BROTLI_DECODER_RESULT_SUCCESS || out_size != expected) return std::nullopt;
  return out;
}

Response AssetSource::resolve(std::string_view raw_path) const {
  if (auto path = web::normalise_path(raw_path))
    for (const auto& candidate : web::page_candidates(*path))
      if (auto body = read(candidate)) return Response{200, std::string(web::mime_type(candidate)), std::move(*body)};
  std::string page(web::kNotFoundPage);
  return Response{404, std::string(web::mime_type(page)), read(page).value_or("404: This page could not be found.")};
}

std::optional<std::string> TableSource::read(const std::string& path) const {
  const AssetEntry* begin = table_.entries;
  const AssetEntry* end = begin + table_.entry_count;
  auto it = std::lower_bound(begin, end, path, [](const AssetEntry& e, const std::string& p) {
    return std::strcmp(e.path, p.c_str()) < 0;
  });
  // The search stops at a NUL byte, this comparison does not: a path of "/a", NUL, "b" lands on
  // the entry "/a" but is rejected here.
  if (it == end || path != it->path || it->blob >= table_.blob_count) return std::nullopt;
  const AssetBlob& blob = table_.blobs[it->blob];
  return decompress(table_.data + blob.offset, blob.size, it->size);
}

DirectorySource::DirectorySource(std::filesystem::path root) : root_(std::move(root)) {}

// `path` must start with '/'. The slash is dropped because joining an absolute path would replace
// root_.
std::optional<std::string> DirectorySource::read(const std::string& path) const {
  // `path` is already normalised (no dot segments), so joining stays inside root_.
  std::filesystem::path file = root_ / path.substr(1);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace veskora::assets
