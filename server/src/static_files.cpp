/*
 * Turns request paths into file responses for the web build and the release folder. A raw path is
 * first normalised, then find() joins it to the root and inside() confirms the real location, and
 * only then does file_response() set the path, type and cache headers. serve_web tries several
 * candidates and falls back to the not-found page, while serve_release accepts one exact file.
 */
#include "static_files.h"

#include <filesystem>

#include "veskora/web_path.h"

namespace veskora::server {
namespace fs = std::filesystem;
namespace {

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
  // The separator check matters: with root /srv/web, the file /srv/web-old/a shares the prefix,
  // but the next character is '-', so it is refused.
  if (f.size() <= r.size() || f.compare(0, r.size(), r) != 0 || f[r.size()] != '/') return false;
  out = canon;
  return true;
}

// `path` is normalised (starts with "/", no dot segments), so joining stays in root.
bool find(const fs::path& root, const std::string& path, fs::path& out) {
  return inside(root, root / path.substr(1), out);
}

Response file_response(int status, const fs::path& file, const std::string& cache) {
  Response r;
  r.status = status;
  r.file = file.string();
  r.set("Content-Type", std::string(web::mime_type(file.string())));
  r.set("Cache-Control", cache);
  r.set("X-Content-Type-Options", "nosniff");
  return r;
}

}  // namespace

Response serve_web(const std::string& root_dir, const std::string& raw_path) {
  fs::path root(root_dir), found;
  if (auto path = web::normalise_path(raw_path)) {
    for (const auto& candidate : web::page_candidates(*path)) {
      if (!find(root, candidate, found)) continue;
      bool html = found.extension() == ".html";
      // Files under /assets/ may be kept for a year without asking again, so changed content there
      // needs a new name.
      bool hashed = candidate.rfind("/assets/", 0) == 0;
      return file_response(200, found,
                           html     ? "no-cache"
                           : hashed ? "public, max-age=31536000, immutable"
                                    : "public, max-age=3600");
    }
  }
  // Reached both when the path cannot be normalised and when no candidate exists; plain error text
  // is the last resort.
  if (find(root, std::string(web::kNotFoundPage), found)) return file_response(404, found, "no-cache");
  return error_response(404, "not found");
}

Response serve_release(const std::string& root_dir, const std::string& raw_subpath) {
  auto path = web::normalise_path("/" + raw_subpath);
  fs::path found;
  if (!path || path->back() == '/' || !find(root_dir, *path, found)) return error_response(404, "not found");
  bool manifest = *path == "/latest.json";
  return file_response(200, found, manifest ? "no-cache" : "public, max-age=3600");
}

}  // namespace veskora::server
