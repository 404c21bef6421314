// GET /config.js: tells a page of the web build which server it talks to, so
// the build needs no address of its own. Without --public-url the page takes
// its own origin; behind a proxy that rewrites the address, the flag names it.
#include <nlohmann/json.hpp>

#include "app.h"

namespace veskora::server {

std::string web_config_script(const Config& config) {
  nlohmann::json served{
      {"serviceUrl", config.public_url.empty() ? nlohmann::json(nullptr) : nlohmann::json(config.public_url)}};
  return "window.__VESKORA_SERVICE__ = " + served.dump() + ";\n";
}

Response App::web_config(const Request&) {
  Response r;
  r.body = web_config_script(config_);
  r.set("Content-Type", "text/javascript; charset=utf-8");
  // A changed --public-url must reach pages at their next load.
  r.set("Cache-Control", "no-cache");
  return r;
}

}  // namespace veskora::server
