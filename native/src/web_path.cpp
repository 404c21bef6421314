/*
 * Turns a raw request path into a decoded and checked one, then into file names to look for and a
 * content type. normalise_path does the checking: it refuses encoded separators, backslashes, NULs
 * and segments that start with a dot. page_candidates adds no checks of its own, so it relies on a
 * path that has been through normalise_path. percent_decode also serves text where a plus means a
 * space, which normalise_path turns off.
 */
#include "veskora/web_path.h"

#include <algorithm>
#include <cctype>

namespace veskora::web {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Returns the extension with its dot. Without a slash, rfind gives npos and adding 1 wraps to 0,
// so the whole text is the name. Dots in folders do not count: /v1.2/page has no extension.
std::string_view extension(std::string_view path) {
  auto name = path.substr(path.rfind('/') + 1);
  auto dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : name.substr(dot);
}

}  // namespace

// After a false return, out holds whatever was decoded up to the fault and should not be used.
bool percent_decode(std::string_view in, std::string& out, bool plus_is_space) {
  out.clear();
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    char c = in[i];
    if (c == '%') {
      if (i + 2 >= in.size()) return false;
      int hi = hex_value(in[i + 1]), lo = hex_value(in[i + 2]);
      if (hi < 0 || lo < 0) return false;
      // For %41 this is 4 * 16 + 1 = 65, the letter A.
      out.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else if (c == '+' && plus_is_space) {
      out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  return true;
}

std::optional<std::string> normalise_path(std::string_view raw) {
  // The query is cut before decoding, so an encoded %3F remains part of the path.
  raw = raw.substr(0, raw.find_first_of("?#"));
  if (raw.empty()) raw = "/";
  if (raw.front() != '/') return std::nullopt;
  // Decoded characters that would change the path's structure are refused
  // before decoding; the literal ones after.
  for (std::size_t at = raw.find('%'); at != std::string_view::npos; at = raw.find('%', at + 1)) {
    if (at + 2 >= raw.size()) return std::nullopt;
    int hi = hex_value(raw[at + 1]), lo = hex_value(raw[at + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    char c = static_cast<char>(hi * 16 + lo);
    // Refusing an encoded percent sign means the result contains none, so decoding it again would
    // change nothing.
    if (c == '/' || c == '\\' || c == '\0' || c == '%') return std::nullopt;
  }
  std::string path;
  if (!percent_decode(raw, path, false)) return std::nullopt;
  // The length is given because the literal contains a NUL, which would otherwise end it early.
  if (path.find_first_of(std::string_view("\\\0", 2)) != std::string::npos) return std::nullopt;

  std::string out = "/";
  std::size_t start = 1;
  while (start < path.size()) {
    std::size_t end = std::min(path.find('/', start), path.size());
    // Segments come from the decoded path, so %2e%2e is caught here as well.
    std::string_view seg(path.data() + start, end - start);
    // Covers "." and ".." as well as hidden files and folders.
    if (!seg.empty() && seg.front() == '.') return std::nullopt;
    // Empty segments are skipped, so /a//b/ becomes /a/b/ once the final slash is put back.
    if (!seg.empty()) {
      if (out.size() > 1) out += '/';
      out += seg;
    }
    start = end + 1;
  }
  if (path.back() == '/' && out.size() > 1) out += '/';
  return out;
}

// Gives names in a fixed order: /docs yields /docs.html, /docs/index.html and then /docs itself.
std::vector<std::string> page_candidates(std::string_view normalised) {
  std::string p(normalised);
  if (p.empty() || p.back() == '/') return {p + "index.html"};
  if (extension(p).empty()) return {p + ".html", p + "/index.html", p};
  return {p};
}

std::string_view mime_type(std::string_view path) {
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".webmanifest", "application/manifest+json"},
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
      {".sig", "text/plain; charset=utf-8"},
      {".minisig", "text/plain; charset=utf-8"},
      {".gz", "application/gzip"},
  };
  std::string ext(extension(path));
  // The lambda takes unsigned char because tolower is undefined for negative values.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const auto& [known, type] : kTypes)
    if (ext == known) return type;
  return "application/octet-stream";
}

}  // namespace veskora::web
