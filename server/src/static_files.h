#pragma once
// The UI web build at "/" and the update feed at "/updates/", both from
// folders on disk; paths follow the shared web-build rules (veskora/web_path.h),
// and a file reached through a link out of its folder is not served.
#include <string>

#include "http_message.h"

namespace veskora::server {

// "/" is index.html, a route path without extension is its .html page,
// anything unknown is 404.html with status 404.
Response serve_web(const std::string& root, const std::string& raw_path);

// Files of the release folder under /updates/; the manifest is never cached.
Response serve_release(const std::string& root, const std::string& raw_subpath);

}  // namespace veskora::server
