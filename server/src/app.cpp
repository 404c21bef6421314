// The route table and the middleware around it: CORS, the error mapping and
// the web build as the fallback. Handlers live in a file per area (auth.cpp,
// snapshot.cpp, events.cpp, fetch_route.cpp, static_files.cpp).
#include "app.h"

#include <algorithm>

#include "log.h"
#include "static_files.h"

namespace veskora::server {
namespace {

// substr clamps to the length of s, so a shorter s simply compares unequal.
bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// The page fetch's client reads the host's field name for its error text.
ErrorKey error_key(const Request& req) { return req.path == "/fetch" ? ErrorKey::message : ErrorKey::error; }

}  // namespace

// dispatch matches path and method exactly, and uses the rows sharing a path to build the Allow
// header. HEAD has no row, so HEAD on one of these paths gets a 405.
const App::Route App::kRoutes[] = {
    {"POST", "/api/auth/register", &App::auth_register},
    {"POST", "/api/auth/login", &App::auth_login},
    {"POST", "/api/auth/logout", &App::auth_logout},
    {"GET", "/api/auth/me", &App::auth_me},
    {"GET", "/api/snapshot", &App::snapshot_get},
    {"PUT", "/api/snapshot", &App::snapshot_put},
    {"DELETE", "/api/snapshot", &App::snapshot_delete},
    {"POST", "/event", &App::event_post},
    {"GET", "/fetch", &App::fetch_get},
    {"GET", "/config.js", &App::web_config},
};

// The later members read config_, not the parameter, which has been moved from by then. The
// address and account limiters for auth share one setting but count separately.
App::App(Config config, std::unique_ptr<Storage> storage)
    : config_(std::move(config)),
      storage_(std::move(storage)),
      origins_(config_.effective_origins()),
      auth_by_address_(config_.auth_per_minute),
      auth_by_account_(config_.auth_per_minute),
      fetch_limit_(config_.fetch_per_minute),
      event_limit_(config_.event_per_minute) {}

// origins_ is a stored result of effective_origins, so it has to be computed again after the port
// changes.
void App::set_bound_port(std::uint16_t port) {
  config_.listen_port = port;
  origins_ = config_.effective_origins();
}

// The large snapshot limit applies to PUT alone; other methods on that path get the JSON limit.
std::size_t App::body_limit(const std::string& method, const std::string& path) const {
  if (method == "PUT" && path == "/api/snapshot") return config_.max_snapshot_bytes;
  if (path == "/event") return config_.max_event_bytes;
  return config_.max_json_bytes;
}

App::Lane App::lane(const Request& req) const { return req.path == "/fetch" ? Lane::fetch : Lane::worker; }

bool App::origin_allowed(std::string_view origin) const {
  return std::find(origins_.begin(), origins_.end(), origin) != origins_.end();
}

// The answer differs by origin, so Vary keeps a cache from reusing it for another one. A missing
// or unlisted origin gets no CORS headers.
void App::add_cors(const Request& req, Response& res) const {
  auto origin = req.header("origin");
  if (origin.empty() || !origin_allowed(origin)) return;
  res.set("Access-Control-Allow-Origin", std::string(origin));
  res.set("Access-Control-Expose-Headers", "X-Final-Url, Content-Type, Retry-After");
  res.set("Vary", "Origin");
}

// Exceptions from dispatch become responses here. CORS headers are added after that, so a page on
// an allowed origin can read error answers too.
Response App::handle(const Request& req) {
  Response res;
  try {
    res = dispatch(req);
  } catch (const HttpError& e) {
    res = error_response(e.status, e.message, error_key(req));
    if (e.status == 429) res.set("Retry-After", "60");
  } catch (const StorageError& e) {
    // Paths of 200 characters or more are not logged in full.
    log_json({{"level", "error"}, {"msg", "storage failure"}, {"path", req.path.size() < 200 ? req.path : "(long)"}});
    res = error_response(503, "storage unavailable, try again later", error_key(req));
  } catch (const std::exception& e) {
    res = error_response(500, "internal error", error_key(req));
  }
  add_cors(req, res);
  return res;
}

Response App::dispatch(const Request& req) {
  const std::string& p = req.path;
  const std::string& m = req.method;

  // Preflight comes before the route table, so it is answered the same way for every path.
  if (m == "OPTIONS") {
    auto origin = req.header("origin");
    if (origin.empty() || !origin_allowed(origin)) throw HttpError{403, "origin not allowed"};
    Response r;
    r.status = 204;
    r.set("Access-Control-Allow-Methods", "GET, HEAD, POST, PUT, DELETE, OPTIONS");
    r.set("Access-Control-Allow-Headers", "Authorization, Content-Type");
    r.set("Access-Control-Max-Age", "600");
    return r;
  }

  // Collects the methods of rows whose path matches. POST on /api/snapshot matches none of its
  // three rows and yields "GET, PUT, DELETE" for the 405.
  std::string allow;
  for (const auto& r : kRoutes) {
    if (p != r.path) continue;
    if (m == r.method) return (this->*r.handler)(req);
    allow += allow.empty() ? r.method : std::string(", ") + r.method;
  }
  if (!allow.empty()) {
    Response r = error_response(405, "method not allowed", error_key(req));
    r.set("Allow", allow);
    return r;
  }
  if (p == "/healthz" && (m == "GET" || m == "HEAD")) return Response::json(200, R"({"status":"ok"})");
  // Unknown API paths stop here, so they get an error response and never reach the web build.
  if (starts_with(p, "/api/")) throw HttpError{404, "not found"};

  bool get = m == "GET" || m == "HEAD";
  if (starts_with(p, "/updates/")) {
    if (!get) throw HttpError{405, "method not allowed"};
    if (config_.releases_dir.empty()) throw HttpError{404, "no update feed configured"};
    // The prefix is cut off: /updates/latest.json asks for latest.json.
    return serve_release(config_.releases_dir, p.substr(std::string_view("/updates/").size()));
  }
  // The web build comes last because it takes any path not claimed above.
  if (!config_.web_dir.empty()) {
    if (!get) throw HttpError{405, "method not allowed"};
    return serve_web(config_.web_dir, p);
  }
  throw HttpError{404, "not found"};
}

}  // namespace veskora::server
