#include "assets.h"

#include <brotli/decode.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

namespace veskora::assets {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

}  // namespace

std::optional<std::string> normalise_path(std::string_view raw) {
  raw = raw.substr(0, raw.find_first_of("?#"));
  std::string path;
  path.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    if (c == '%') {
      if (i + 2 >= raw.size()) return std::nullopt;
      int hi = hex_value(raw[i + 1]), lo = hex_value(raw[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      c = static_cast<char>(hi * 16 + lo);
      // An encoded separator would smuggle structure past the segment check.
      if (c == '/' || c == '\\' || c == '\0' || c == '%') return std::nullopt;
      i += 2;
    } else if (c == '\\' || c == '\0') {
      return std::nullopt;
    }
    path += c;
  }
  if (path.empty() || path[0] != '/') path.insert(path.begin(), '/');
  // Collapse repeated slashes, refuse dot segments.
  std::string out;
  std::size_t start = 1;
  out += '/';
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string_view seg(path.data() + start, end - start);
    if (seg == "." || seg == "..") return std::nullopt;
    if (!seg.empty()) {
      if (out.size() > 1) out += '/';
      out += seg;
    }
    if (end == path.size()) break;
    start = end + 1;
  }
  if (path.size() > 1 && path.back() == '/' && out.size() > 1) out += '/';
  return out;
}

std::string mime_type(std::string_view path) {
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},
      {".wasm", "application/wasm"},
      {".txt", "text/plain; charset=utf-8"},
      {".map", "application/json"},
      {".gz", "application/gzip"},
  };
  for (const auto& [ext, type] : kTypes)
    if (ends_with(path, ext)) return std::string(type);
  return "application/octet-stream";
}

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
  if (r != BROTLI_DECODER_RESULT_SUCCESS || out_size != expected) return std::nullopt;
  return out;
}

Response AssetSource::resolve(std::string_view raw_path) const {
  auto found = [&](const std::string& p) -> std::optional<Response> {
    if (auto body = read(p)) return Response{200, mime_type(p), std::move(*body)};
    return std::nullopt;
  };
  if (auto path = normalise_path(raw_path)) {
    std::string p = *path;
    if (p.back() == '/') p += "index.html";
    if (auto r = found(p)) return *r;
    // A route path without extension names its page.
    auto last = p.substr(p.rfind('/') + 1);
    if (last.find('.') == std::string::npos)
      if (auto r = found(p + ".html")) return *r;
  }
  Response r{404, mime_type("/404.html"), read("/404.html").value_or("404: This page could not be found.")};
  return r;
}

std::optional<std::string> TableSource::read(const std::string& path) const {
  const AssetEntry* begin = table_.entries;
  const AssetEntry* end = begin + table_.entry_count;
  auto it = std::lower_bound(begin, end, path,
                             [](const AssetEntry& e, const std::string& p) { return std::strcmp(e.path, p.c_str()) < 0; });
  if (it == end || path != it->path || it->blob >= table_.blob_count) return std::nullopt;
  const AssetBlob& blob = table_.blobs[it->blob];
  return decompress(table_.data + blob.offset, blob.size, it->size);
}

DirectorySource::DirectorySource(std::filesystem::path root) : root_(std::move(root)) {}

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
