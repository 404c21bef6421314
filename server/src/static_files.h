#pragma once
#include <string>

#include "http_message.h"

namespace veskora::server {

// The UI web build: "/" is index.html, a route path without extension is its
// .html page, anything unknown is 404.html with status 404. Paths that try to
// leave root are refused.
Response serve_web(const std::string& root, const std::string& raw_path);

// Files of the release folder under /updates/; the manifest is never cached.
Response serve_release(const std::string& root, const std::string& raw_subpath);

// Maps a URL path (not decoded) to a relative file path, or "" when it is
// unsafe (dot segments, NUL, backslash, bad escapes).
std::string safe_relative_path(const std::string& raw_path);

}  // namespace veskora::server
