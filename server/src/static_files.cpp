#include "static_files.h"

#include <filesystem>

namespace veskora::server {
namespace fs = std::filesystem;
namespace {

const char* mime_type(const fs::path& p) {
  static const struct {
    const char* ext;
    const char* type;
  } table[] = {
      {".html", "text/html; charset=utf-8"},  {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"}, {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},          {".map", "application/json"},
      {".svg", "image/svg+xml"},              {".png", "image/png"},
      {".jpg", "image/jpeg"},                 {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},                  {".webp", "image/webp"},
      {".ico", "image/x-icon"},               {".woff", "font/woff"},
      {".woff2", "font/woff2"},               {".ttf", "font/ttf"},
      {".wasm", "application/wasm"},          {".txt", "text/plain; charset=utf-8"},
      {".sig", "text/plain; charset=utf-8"},  {".minisig", "text/plain; charset=utf-8"},
      {".webmanifest", "application/manifest+json"}, {".gz", "application/gzip"},
      {".traineddata", "application/octet-stream"},
  };
  std::string ext = p.extension().string();
  for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const auto& e : table)
    if (ext == e.ext) return e.type;
  return "application/octet-stream";
}

// The file, when it is a regular file that really lies inside root (a
// symbolic link out of the folder does not count).
bool inside(const fs::path& root, const fs::path& file, fs::path& out) {
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return false;
  fs::path canon_root = fs::canonical(root, ec);
  if (ec) return false;
  fs::path canon = fs::canonical(file, ec);
  if (ec) return false;
  auto r = canon_root.native(), f = canon.native();
  if (f.size() <= r.size() || f.compare(0, r.size(), r) != 0 || f[r.size()] != '/') return false;
  out = canon;
  return true;
}

Response file_response(int status, const fs::path& file, const std::string& cache) {
  Response r;
  r.status = status;
  r.file = file.string();
  r.set("Content-Type", mime_type(file));
  r.set("Cache-Control", cache);
  r.set("X-Content-Type-Options", "nosniff");
  return r;
}

Response not_found_json() {
  return Response::json(404, R"({"error":"not found"})");
}

}  // namespace

std::string safe_relative_path(const std::string& raw_path) {
  std::string decoded;
  if (!percent_decode(raw_path, decoded, false)) return "";
  if (decoded.empty() || decoded[0] != '/') return "";
  if (decoded.find('\0') != std::string::npos || decoded.find('\\') != std::string::npos) return "";
  std::string out;
  std::size_t i = 1;
  while (i <= decoded.size()) {
    auto slash = decoded.find('/', i);
    if (slash == std::string::npos) slash = decoded.size();
    std::string seg = decoded.substr(i, slash - i);
    i = slash + 1;
    if (seg.empty()) continue;
    if (seg == "." || seg == ".." || seg[0] == '.') return "";  // no dot segments, no hidden files
    if (!out.empty()) out += '/';
    out += seg;
  }
  return out.empty() ? "." : out;
}

Response serve_web(const std::string& root_dir, const std::string& raw_path) {
  fs::path root(root_dir);
  std::string rel = safe_relative_path(raw_path);
  fs::path found;
  bool ok = false;
  if (rel == ".") {
    ok = inside(root, root / "index.html", found);
  } else if (!rel.empty()) {
    fs::path p = root / rel;
    if (!p.has_extension() || raw_path.back() == '/') {
      ok = inside(root, fs::path(p.string() + ".html"), found) || inside(root, p / "index.html", found);
    }
    if (!ok && raw_path.back() != '/') ok = inside(root, p, found);
  }
  if (ok) {
    bool html = found.extension() == ".html";
    bool hashed = rel.rfind("assets/", 0) == 0;
    return file_response(200, found,
                         html ? "no-cache" : hashed ? "public, max-age=31536000, immutable" : "public, max-age=3600");
  }
  if (inside(root, root / "404.html", found)) return file_response(404, found, "no-cache");
  return not_found_json();
}

Response serve_release(const std::string& root_dir, const std::string& raw_subpath) {
  std::string rel = safe_relative_path("/" + raw_subpath);
  fs::path found;
  if (rel.empty() || rel == "." || !inside(root_dir, fs::path(root_dir) / rel, found)) return not_found_json();
  bool manifest = rel == "latest.json";
  return file_response(200, found, manifest ? "no-cache" : "public, max-age=3600");
}

}  // namespace veskora::server
