#pragma once
// The server's table of contents: the routes, and which file holds each
// handler.
#include <memory>
#include <string>
#include <vector>

#include "auth.h"
#include "config.h"
#include "http_message.h"
#include "rate_limit.h"
#include "snapshot_cache.h"
#include "storage.h"

namespace veskora::server {

// What a handler throws to answer with an error: one status and one text,
// rendered by error_response (http_message.h).
struct HttpError {
  int status;
  std::string message;
};

// The route table, the middleware and the handlers. handle() blocks (it
// hashes passwords and talks to the database), so the transport calls it on a
// worker thread.
class App {
 public:
  enum class Lane { worker, fetch };

  App(Config config, std::unique_ptr<Storage> storage);

  // Largest body accepted for this request line; checked against
  // Content-Length before the body is read.
  std::size_t body_limit(const std::string& method, const std::string& path) const;
  Lane lane(const Request& req) const;
  Response handle(const Request& req);

  const Config& config() const { return config_; }
  // Once bound: the server's own web origin names the real port.
  void set_bound_port(std::uint16_t port);
  Storage& storage() { return *storage_; }

 private:
  struct Route {
    const char* method;
    const char* path;
    Response (App::*handler)(const Request&);
  };
  static const Route kRoutes[];

  // app.cpp: routing and middleware
  Response dispatch(const Request& req);
  void add_cors(const Request& req, Response& res) const;
  bool origin_allowed(std::string_view origin) const;

  // auth.cpp
  User authenticate(const Request& req);
  void limit_auth(const Request& req, const std::string& email);
  Response issue_session(const User& user);
  Response auth_register(const Request& req);
  Response auth_login(const Request& req);
  Response auth_logout(const Request& req);
  Response auth_me(const Request& req);

  // snapshot.cpp
  Response snapshot_get(const Request& req);
  Response snapshot_put(const Request& req);
  Response snapshot_delete(const Request& req);

  // events.cpp
  Response event_post(const Request& req);

  // fetch_route.cpp
  Response fetch_get(const Request& req);

  // web_config.cpp
  Response web_config(const Request& req);

  Config config_;
  std::unique_ptr<Storage> storage_;
  std::vector<std::string> origins_;
  RateLimiter auth_by_address_;
  RateLimiter auth_by_account_;
  RateLimiter fetch_limit_;
  RateLimiter event_limit_;
  SnapshotCache snapshots_;
};

// The body of GET /config.js: where pages of the web build find this server.
std::string web_config_script(const Config& config);

}  // namespace veskora::server
