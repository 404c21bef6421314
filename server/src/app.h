#pragma once
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "config.h"
#include "http_message.h"
#include "rate_limit.h"
#include "storage.h"

namespace veskora::server {

// What a handler throws to answer with an error: one status and one text,
// rendered as {"error": text} (or {"message": text} on the fetch proxy).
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
  struct Route;
  Response dispatch(const Request& req);
  void add_cors(const Request& req, Response& res) const;
  bool origin_allowed(std::string_view origin) const;
  User authenticate(const Request& req);

  Response auth_register(const Request& req);
  Response auth_login(const Request& req);
  Response auth_logout(const Request& req);
  Response auth_me(const Request& req);
  Response snapshot_get(const Request& req);
  Response snapshot_put(const Request& req);
  Response snapshot_delete(const Request& req);
  Response event_post(const Request& req);
  Response fetch_get(const Request& req);
  Response web_config(const Request& req);
  Response issue_session(const User& user);
  void limit_auth(const Request& req, const std::string& email);

  // The GET answer for each account's current version. Versions never
  // change, so an entry is valid exactly while the session lookup reports
  // the same current version, also with several servers on one database.
  struct CachedSnapshot {
    std::int64_t version;
    std::shared_ptr<const std::string> body;
  };
  std::shared_ptr<const std::string> cached_snapshot(std::int64_t user_id, std::int64_t version);
  void cache_snapshot(std::int64_t user_id, std::int64_t version, std::shared_ptr<const std::string> body);
  void forget_snapshot(std::int64_t user_id);
  std::mutex cache_mu_;
  std::unordered_map<std::int64_t, CachedSnapshot> cache_;
  std::size_t cache_bytes_ = 0;

  Config config_;
  std::unique_ptr<Storage> storage_;
  std::vector<std::string> origins_;
  RateLimiter auth_by_address_;
  RateLimiter auth_by_account_;
  RateLimiter fetch_limit_;
  RateLimiter event_limit_;
};

// Lower-cases ASCII and trims blanks, as accounts are keyed.
std::string normalize_email(std::string_view email);

// The body of GET /config.js: where pages of the web build find this server.
std::string web_config_script(const Config& config);
bool plausible_email(std::string_view email);

}  // namespace veskora::server
